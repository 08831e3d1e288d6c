#include "link/Ibuffer.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "link/CLocale.h"

// Results area: the formatting operations write their texts one behind the
// other into a 1024-byte area. When the next text does not fit behind the
// previous one, writing starts again at the beginning of the area, so the
// area is never overrun; callers use each result at once. A text longer than
// the whole area gets storage of its own, owned by its buffer and kept until
// the buffer's next such text, Clear, assignment or destruction.

namespace {

constexpr int kResultsSize = 1024;

// Deletes everything up to and including the first `marker`; false (the
// buffer left as it is) for an empty marker or one that is not there.
bool dropThrough(iBuffer& b, const char* marker)
{
    if (!marker || !*marker)
        return false;
    const int p = b.Find(marker, 0);
    if (p < 0)
        return false;
    b.Delete(0, p + static_cast<int>(std::strlen(marker)));
    return true;
}

// Number formatting and parsing always use the C locale (link/CLocale.h).
using korvel::CLocaleScope;

// The count of characters ParseInt's rule uses from the front of `s`.
int leadingInt(std::string_view s, std::int64_t& value)
{
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ')
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    std::uint64_t v = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        v = v * 10u + static_cast<std::uint64_t>(s[i] - '0');
        ++i;
    }
    if (negative)
        v = 0u - v;
    value = static_cast<std::int64_t>(v);
    return static_cast<int>(i);
}

} // namespace

// ---------------------------------------------------------------- parsing

int iBuffer::ParseInt(const char* text, std::int64_t& value) const
{
    const char* s = text ? text : m_data;
    return leadingInt(std::string_view(s, std::strlen(s)), value);
}

std::int64_t korvel::LeadingInt(std::string_view text)
{
    std::int64_t v = 0;
    leadingInt(text, v);
    return v;
}

std::int64_t iBuffer::TakeInt()
{
    std::int64_t v = 0;
    const int used = ParseInt(nullptr, v);
    Delete(0, used + 1);
    return v;
}

std::int64_t iBuffer::TakeIntAfter(const char* marker)
{
    return dropThrough(*this, marker) ? TakeInt() : 0;
}

std::int64_t iBuffer::TakeHex()
{
    const char* s = m_data;
    int i = 0;
    while (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))
        ++i;
    bool negative = false;
    if (s[i] == '+' || s[i] == '-') {
        negative = s[i] == '-';
        ++i;
    }
    if (s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X') &&
        korvel::HexDigitValue(static_cast<char>(s[i + 2])) >= 0)
        i += 2;
    std::uint64_t v = 0;
    int digits = 0;
    while (korvel::HexDigitValue(static_cast<char>(s[i])) >= 0) {
        v = (v << 4) | static_cast<std::uint64_t>(korvel::HexDigitValue(static_cast<char>(s[i])));
        ++i;
        ++digits;
    }
    if (digits == 0) {
        Delete(0, 1);
        return 0;
    }
    if (negative)
        v = 0u - v;
    Delete(0, i + 1);
    return static_cast<std::int64_t>(v);
}

std::int64_t iBuffer::TakeHexAfter(const char* marker)
{
    return dropThrough(*this, marker) ? TakeHex() : 0;
}

double iBuffer::TakeFloat()
{
    char copy[104];
    int n = 0;
    bool point = false;
    while (n < 100 && n < m_length) {
        const char c = m_data[n];
        if (c == '.' || c == ',') {
            if (point)
                break;
            point = true;
            copy[n++] = '.';
            continue;
        }
        if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == 'e' || c == 'E') {
            copy[n++] = c;
            continue;
        }
        break;
    }
    copy[n] = 0;
    if (n == 0)
        return 0;
    char* end = nullptr;
    const double v = korvel::strtodC(copy, &end);
    if (end == copy)
        return 0;
    Delete(0, n + 1);
    return v;
}

bool iBuffer::HasDecimalPoint() const
{
    const int len = TextLength();
    int p = -1;
    for (int i = 0; i < len; ++i) {
        if (m_data[i] == '.') {
            p = i;
            break;
        }
    }
    if (p < 0)
        return false;
    for (int i = 1; i < len; ++i) {
        const char c = m_data[i];
        if (c == '/' || c == ';' || c == ' ' || c == ',')
            return p < i;
    }
    return true;
}

// ---------------------------------------------------------------- formatting

char* iBuffer::resultSlot(int size)
{
    if (size > kResultsSize) {
        delete[] m_bigResult;
        m_bigResult = nullptr; // released first, in case the allocation throws
        m_bigResult = new char[static_cast<std::size_t>(size)]();
        return m_bigResult;
    }
    if (!m_results) {
        m_results = new char[kResultsSize]();
        m_resultsOffset = 0;
    }
    if (m_resultsOffset + size > kResultsSize)
        m_resultsOffset = 0;
    char* slot = m_results + m_resultsOffset;
    m_resultsOffset += size;
    return slot;
}

const char* iBuffer::storeResult(const char* text, int length)
{
    char* slot = resultSlot(length + 1);
    std::memcpy(slot, text, static_cast<std::size_t>(length));
    slot[length] = 0;
    return slot;
}

const char* iBuffer::FormatInt(std::int32_t value)
{
    return FormatInt64(static_cast<std::int64_t>(value));
}

const char* iBuffer::FormatInt64(std::int64_t value)
{
    char tmp[32];
    const int n = std::snprintf(tmp, sizeof tmp, "%lld", static_cast<long long>(value));
    return storeResult(tmp, n);
}

const char* iBuffer::FormatHex(std::int64_t value, int n)
{
    char tmp[32];
    std::snprintf(tmp, sizeof tmp, "%016llX", static_cast<unsigned long long>(value));
    if (n < 0 || n >= 8)
        return storeResult(tmp, 16);
    return storeResult(tmp + 16 - 2 * n, 2 * n);
}

const char* iBuffer::FormatByteHex(std::uint8_t b)
{
    return FormatHex(b, 1);
}

const char* iBuffer::FormatHexShort(std::int32_t value)
{
    return FormatHexShort(static_cast<std::int64_t>(value));
}

const char* iBuffer::FormatHexShort(std::uint32_t value)
{
    return FormatHexShort(static_cast<std::int64_t>(static_cast<std::uint64_t>(value)));
}

const char* iBuffer::FormatHexShort(std::int64_t value)
{
    char tmp[32];
    const int n = std::snprintf(tmp, sizeof tmp, "%llX", static_cast<unsigned long long>(value));
    return storeResult(tmp, n);
}

void iBuffer::SetFloatFormat(const char* format)
{
    delete[] m_floatFormat;
    m_floatFormat = nullptr;
    if (!format)
        return;
    const std::size_t n = std::strlen(format);
    m_floatFormat = new char[n + 1];
    std::memcpy(m_floatFormat, format, n + 1);
}

const char* iBuffer::FormatFloat(double value)
{
    const CLocaleScope c;
    const char* fmt = m_floatFormat ? m_floatFormat : "%f";
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const int n = std::snprintf(nullptr, 0, fmt, value);
    if (n < 0 || n >= INT_MAX - 16)
        return storeResult("", 0);
    char* slot = resultSlot(n + 1);
    std::snprintf(slot, static_cast<std::size_t>(n) + 1, fmt, value);
#pragma GCC diagnostic pop
    return slot;
}

const char* iBuffer::Format(const char* format, std::uint32_t low, std::uint32_t high)
{
    if (!format)
        return storeResult("", 0);
    const CLocaleScope c;
    // Find the first conversion to learn how the two words are meant: as a
    // double, as a 64-bit integer, or as two 32-bit values.
    enum class Kind { Words, Int64, Double } kind = Kind::Words;
    for (const char* p = format; *p; ++p) {
        if (*p != '%')
            continue;
        if (p[1] == '%') {
            ++p;
            continue;
        }
        const char* q = p + 1;
        while (*q && std::strchr("-+ #0123456789.*", *q))
            ++q;
        bool wide = false;
        while (*q && std::strchr("hlLqjzt", *q)) {
            if (*q == 'L' || *q == 'q' || *q == 'j' || (q[0] == 'l' && q[1] == 'l'))
                wide = true;
            ++q;
        }
        if (*q && std::strchr("fFeEgGaA", *q))
            kind = Kind::Double;
        else if (wide)
            kind = Kind::Int64;
        break;
    }
    const std::uint64_t both = (static_cast<std::uint64_t>(high) << 32) | low;
    double asDouble = 0;
    std::memcpy(&asDouble, &both, sizeof asDouble);
    // Measured first, then written into a slot of its size: the whole result.
    const auto print = [&](char* out, std::size_t room) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        switch (kind) {
        case Kind::Double:
            return std::snprintf(out, room, format, asDouble);
        case Kind::Int64:
            return std::snprintf(out, room, format, static_cast<long long>(both));
        case Kind::Words:
            break;
        }
        return std::snprintf(out, room, format, low, high);
#pragma GCC diagnostic pop
    };
    const int n = print(nullptr, 0);
    if (n < 0 || n >= INT_MAX - 16)
        return storeResult("", 0);
    char* slot = resultSlot(n + 1);
    print(slot, static_cast<std::size_t>(n) + 1);
    return slot;
}

double iBuffer::RoundTo(double value, int n)
{
    const double m = std::pow(10.0, n);
    const double x = value * m;
    std::int64_t i = 0;
    if (std::isfinite(x) && std::fabs(x) < 9.2e18)
        i = static_cast<std::int64_t>(x);
    else
        return value;
    if ((x - static_cast<double>(i)) * 10 >= 4.999999)
        ++i;
    return static_cast<double>(i) / m;
}
