#include "link/Ibuffer.h"

#include <array>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <new>
#include <sys/stat.h>

#include "platform/AtomicFile.h"
#include "platform/Clock.h"

// Results area: the formatting operations write their texts one behind the
// other into a 1024-byte area. When the next text does not fit behind the
// previous one, writing starts again at the beginning of the area, so the
// area is never overrun; callers use each result at once. A text longer than
// the whole area gets storage of its own (the "big" slot), released with the
// area.

namespace {

constexpr int kResultsSize = 1024;
constexpr int kInitialCapacity = 100;
constexpr int kMinLineRoom = 1024;

struct PolishLetter {
    std::uint8_t cp1250;
    std::uint8_t mazovia;
    char16_t unicode;
};

constexpr std::array<PolishLetter, 18> kLetters{{
    {0xA5, 0x8F, 0x0104},
    {0xB9, 0x86, 0x0105},
    {0xC6, 0x95, 0x0106},
    {0xE6, 0x8D, 0x0107},
    {0xCA, 0x90, 0x0118},
    {0xEA, 0x91, 0x0119},
    {0xA3, 0x9C, 0x0141},
    {0xB3, 0x92, 0x0142},
    {0xD1, 0xA5, 0x0143},
    {0xF1, 0xA4, 0x0144},
    {0xD3, 0xA3, 0x00D3},
    {0xF3, 0xA2, 0x00F3},
    {0x8C, 0x98, 0x015A},
    {0x9C, 0x9E, 0x015B},
    {0x8F, 0xA0, 0x0179},
    {0x9F, 0xA6, 0x017A},
    {0xAF, 0xA1, 0x017B},
    {0xBF, 0xA7, 0x017C},
}};

struct ByteMap {
    std::uint8_t to[256];
};

constexpr ByteMap makeMap(bool toMazovia)
{
    ByteMap m{};
    for (int i = 0; i < 256; ++i)
        m.to[i] = static_cast<std::uint8_t>(i);
    for (const auto& l : kLetters) {
        if (toMazovia)
            m.to[l.cp1250] = l.mazovia;
        else
            m.to[l.mazovia] = l.cp1250;
    }
    return m;
}

constexpr ByteMap kToMazovia = makeMap(true);
constexpr ByteMap kFromMazovia = makeMap(false);

// The two 256-entry tables of the Modbus reference CRC (high-byte table and
// low-byte table), generated from the reflected polynomial 0xA001 so that no
// entry can be mistyped: entry i of the high-byte table is the low byte of the
// reflected CRC of byte i, entry i of the low-byte table its high byte.
struct CrcTables {
    std::uint8_t hi[256];
    std::uint8_t lo[256];
};

constexpr CrcTables makeCrcTables()
{
    CrcTables t{};
    for (int i = 0; i < 256; ++i) {
        std::uint16_t crc = static_cast<std::uint16_t>(i);
        for (int b = 0; b < 8; ++b)
            crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001)
                            : static_cast<std::uint16_t>(crc >> 1);
        t.hi[i] = static_cast<std::uint8_t>(crc & 0xFF);
        t.lo[i] = static_cast<std::uint8_t>(crc >> 8);
    }
    return t;
}

constexpr CrcTables kCrc = makeCrcTables();
static_assert(kCrc.hi[1] == 0xC1 && kCrc.lo[1] == 0xC0 && kCrc.hi[255] == 0x40 && kCrc.lo[255] == 0x40);

// Number formatting and parsing always use the C locale: a Polish locale's
// decimal comma must never reach the printer.
locale_t cLocale()
{
    static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

class CLocaleScope {
public:
    CLocaleScope() : m_old(uselocale(cLocale())) {}
    ~CLocaleScope() { uselocale(m_old); }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    locale_t m_old;
};

char* allocZeroed(int size)
{
    char* p = new char[static_cast<std::size_t>(size)];
    std::memset(p, 0, static_cast<std::size_t>(size));
    return p;
}

int checkedInt(long long v)
{
    if (v < 0 || v > INT_MAX - 16)
        throw std::bad_alloc();
    return static_cast<int>(v);
}

thread_local char* t_bigResult = nullptr;

} // namespace

// ---------------------------------------------------------------- construction

iBuffer::iBuffer() : m_capacity(kInitialCapacity), m_data(allocZeroed(kInitialCapacity)) {}

iBuffer::iBuffer(const char* text)
{
    const long long len = text ? static_cast<long long>(std::strlen(text)) : 0;
    m_capacity = checkedInt(len * 2 < kInitialCapacity ? kInitialCapacity : len * 2);
    m_data = allocZeroed(m_capacity);
    if (len > 0) {
        std::memcpy(m_data, text, static_cast<std::size_t>(len));
        m_length = static_cast<int>(len);
    }
}

iBuffer::iBuffer(const char16_t* wide) : iBuffer()
{
    if (!wide)
        return;
    for (const char16_t* p = wide; *p; ++p) {
        if (*p < 0x2000)
            AppendByte(UnicodeToCp1250(*p));
    }
}

iBuffer::iBuffer(std::uint8_t byte) : iBuffer()
{
    AppendByte(byte);
}

iBuffer::iBuffer(const void* data, int count) : iBuffer()
{
    AppendBytes(data, count);
}

iBuffer::iBuffer(std::string_view bytes) : iBuffer()
{
    AppendBytes(bytes.data(), checkedInt(static_cast<long long>(bytes.size())));
}

iBuffer::iBuffer(const iBuffer& other)
    : m_capacity(other.m_capacity), m_length(other.m_length), m_data(allocZeroed(other.m_capacity))
{
    std::memcpy(m_data, other.m_data, static_cast<std::size_t>(m_capacity));
}

iBuffer& iBuffer::operator=(const iBuffer& other)
{
    if (this == &other)
        return *this;
    char* fresh = allocZeroed(other.m_capacity);
    std::memcpy(fresh, other.m_data, static_cast<std::size_t>(other.m_capacity));
    delete[] m_data;
    m_data = fresh;
    m_capacity = other.m_capacity;
    m_length = other.m_length;
    delete[] m_results;
    m_results = nullptr;
    m_resultsOffset = 0;
    return *this;
}

iBuffer::iBuffer(iBuffer&& other) noexcept : iBuffer(static_cast<const iBuffer&>(other)) {}

iBuffer& iBuffer::operator=(iBuffer&& other) noexcept
{
    if (this != &other) {
        std::swap(m_data, other.m_data);
        std::swap(m_capacity, other.m_capacity);
        std::swap(m_length, other.m_length);
        delete[] m_results;
        m_results = nullptr;
        m_resultsOffset = 0;
    }
    return *this;
}

iBuffer::~iBuffer()
{
    delete[] m_floatFormat;
    delete[] m_results;
    delete[] m_data;
    delete[] m_line;
}

void iBuffer::Assign(const char* text)
{
    Clear();
    Append(text);
}

// ---------------------------------------------------------------- storage

int iBuffer::TextLength() const
{
    int n = 0;
    while (n < m_length && m_data[n] != 0)
        ++n;
    return n;
}

void iBuffer::Reserve(int n)
{
    if (n < 0)
        n = 0;
    const long long need = static_cast<long long>(m_length) + n + 10;
    if (need <= m_capacity)
        return;
    const int fresh = checkedInt((static_cast<long long>(m_capacity) + n) * 2 + 10);
    char* p = allocZeroed(fresh);
    std::memcpy(p, m_data, static_cast<std::size_t>(m_capacity));
    delete[] m_data;
    m_data = p;
    m_capacity = fresh;
}

int iBuffer::ReserveSpare(int n)
{
    if (n < 0)
        n = 0;
    Reserve(checkedInt(static_cast<long long>(n) + n / 5));
    return Free();
}

std::uint8_t iBuffer::ByteAt(int i) const
{
    if (i < 0 || i > m_length)
        return 0;
    return static_cast<std::uint8_t>(m_data[i]);
}

std::uint8_t iBuffer::LastByte() const
{
    return m_length > 0 ? static_cast<std::uint8_t>(m_data[m_length - 1]) : 0;
}

const char* iBuffer::StringAt(int n) const
{
    if (n <= 0)
        return m_data;
    int seen = 0;
    for (int i = 0; i < m_length; ++i) {
        if (m_data[i] == 0 && ++seen == n)
            return m_data + i + 1;
    }
    // Fewer zeros than asked: the empty text behind the content.
    return m_data + m_length;
}

void iBuffer::SetLength(int length)
{
    if (length < 0)
        length = 0;
    if (length > m_capacity - 1)
        length = m_capacity - 1;
    m_length = length;
    m_data[m_length] = 0;
}

// ---------------------------------------------------------------- appending

void iBuffer::Append(const char* text)
{
    if (!text)
        return;
    AppendBytes(text, checkedInt(static_cast<long long>(std::strlen(text))));
}

void iBuffer::Append(const iBuffer& other)
{
    if (&other == this) {
        const iBuffer copy(other);
        AppendBytes(copy.m_data, copy.m_length);
        return;
    }
    AppendBytes(other.m_data, other.m_length);
}

void iBuffer::AppendBytes(const void* data, int count)
{
    if (!data || count <= 0)
        return;
    Reserve(count);
    std::memmove(m_data + m_length, data, static_cast<std::size_t>(count));
    m_length += count;
    m_data[m_length] = 0;
}

int iBuffer::AppendByte(std::uint8_t b)
{
    Reserve(1);
    m_data[m_length++] = static_cast<char>(b);
    m_data[m_length] = 0;
    return m_length;
}

void iBuffer::AppendWide(const char16_t* wide)
{
    if (!wide)
        return;
    for (const char16_t* p = wide; *p; ++p)
        AppendByte(UnicodeToCp1250(*p));
}

void iBuffer::Prepend(const iBuffer& other)
{
    const iBuffer front(other);
    if (front.m_length == 0)
        return;
    Reserve(front.m_length);
    std::memmove(m_data + front.m_length, m_data, static_cast<std::size_t>(m_length));
    std::memcpy(m_data, front.m_data, static_cast<std::size_t>(front.m_length));
    m_length += front.m_length;
    m_data[m_length] = 0;
}

iBuffer operator+(const iBuffer& a, const iBuffer& b)
{
    iBuffer r(a);
    r.Append(b);
    return r;
}

iBuffer operator+(const iBuffer& a, const char* text)
{
    iBuffer r(a);
    r.Append(text);
    return r;
}

iBuffer operator+(const iBuffer& a, std::uint8_t byte)
{
    iBuffer r(a);
    r.AppendByte(byte);
    return r;
}

void iBuffer::Clear()
{
    std::memset(m_data, 0, static_cast<std::size_t>(m_capacity));
    m_length = 0;
    delete[] m_results;
    m_results = nullptr;
    m_resultsOffset = 0;
}

bool iBuffer::Delete(int pos, int count)
{
    if (count <= 0 || m_length == 0)
        return true;
    if (pos < 0 || pos > m_length)
        return false;
    long long end = static_cast<long long>(pos) + count;
    if (end >= m_length) {
        count = m_length - pos;
        end = m_length;
    }
    if (count == 0)
        return true;
    std::memmove(m_data + pos, m_data + end, static_cast<std::size_t>(m_length - end));
    m_length -= count;
    std::memset(m_data + m_length, 0, static_cast<std::size_t>(count));
    return true;
}

int iBuffer::ReplaceByte(std::uint8_t a, std::uint8_t b)
{
    int n = 0;
    for (int i = 0; i < m_length; ++i) {
        if (static_cast<std::uint8_t>(m_data[i]) == a) {
            m_data[i] = static_cast<char>(b);
            ++n;
        }
    }
    return n;
}

int iBuffer::CountByte(std::uint8_t b) const
{
    int n = 0;
    for (int i = 0; i < m_length; ++i)
        n += static_cast<std::uint8_t>(m_data[i]) == b;
    return n;
}

void iBuffer::TrimZeros()
{
    while (m_length > 0 && m_data[m_length - 1] == 0)
        --m_length;
}

void iBuffer::ToUpper()
{
    for (int i = 0; i < m_length; ++i) {
        if (m_data[i] >= 'a' && m_data[i] <= 'z')
            m_data[i] = static_cast<char>(m_data[i] - 'a' + 'A');
    }
}

int iBuffer::Find(const char* text, int from) const
{
    if (!text)
        return -1;
    if (from < 0 || from > m_length)
        from = 0;
    const std::size_t n = std::strlen(text);
    if (n == 0)
        return from;
    if (n > static_cast<std::size_t>(m_length - from))
        return -1;
    const std::string_view hay(m_data + from, static_cast<std::size_t>(m_length - from));
    const auto p = hay.find(std::string_view(text, n));
    return p == std::string_view::npos ? -1 : from + static_cast<int>(p);
}

// ---------------------------------------------------------------- parsing

namespace {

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

int iBuffer::ParseInt(const char* text, std::int64_t& value) const
{
    const char* s = text ? text : m_data;
    return leadingInt(std::string_view(s, std::strlen(s)), value);
}

std::int64_t LeadingInt(std::string_view text)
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
    if (!marker || !*marker)
        return 0;
    const int p = Find(marker, 0);
    if (p < 0)
        return 0;
    Delete(0, p + static_cast<int>(std::strlen(marker)));
    return TakeInt();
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
        HexDigitValue(static_cast<char>(s[i + 2])) >= 0)
        i += 2;
    std::uint64_t v = 0;
    int digits = 0;
    while (HexDigitValue(static_cast<char>(s[i])) >= 0) {
        v = (v << 4) | static_cast<std::uint64_t>(HexDigitValue(static_cast<char>(s[i])));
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
    if (!marker || !*marker)
        return 0;
    const int p = Find(marker, 0);
    if (p < 0)
        return 0;
    Delete(0, p + static_cast<int>(std::strlen(marker)));
    return TakeHex();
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
    const double v = strtod_l(copy, &end, cLocale());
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
        delete[] t_bigResult;
        t_bigResult = allocZeroed(size);
        return t_bigResult;
    }
    if (!m_results) {
        m_results = allocZeroed(kResultsSize);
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
    if (n < 0)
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
    char tmp[512];
    int n = 0;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    switch (kind) {
    case Kind::Double: {
        double d = 0;
        std::memcpy(&d, &both, sizeof d);
        n = std::snprintf(tmp, sizeof tmp, format, d);
        break;
    }
    case Kind::Int64:
        n = std::snprintf(tmp, sizeof tmp, format, static_cast<long long>(both));
        break;
    case Kind::Words:
        n = std::snprintf(tmp, sizeof tmp, format, low, high);
        break;
    }
#pragma GCC diagnostic pop
    if (n < 0)
        n = 0;
    if (n >= static_cast<int>(sizeof tmp))
        n = static_cast<int>(sizeof tmp) - 1;
    return storeResult(tmp, n);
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

// ---------------------------------------------------------------- hex, escapes, code pages

void iBuffer::ToHexText()
{
    static const char digits[] = "0123456789ABCDEF";
    iBuffer out;
    out.Reserve(checkedInt(static_cast<long long>(m_length) * 2));
    for (int i = 0; i < m_length; ++i) {
        const auto b = static_cast<std::uint8_t>(m_data[i]);
        out.AppendByte(static_cast<std::uint8_t>(digits[b >> 4]));
        out.AppendByte(static_cast<std::uint8_t>(digits[b & 15]));
    }
    *this = out;
}

bool iBuffer::FromHexText()
{
    bool ok = true;
    iBuffer out;
    for (int i = 0; i < m_length; i += 2) {
        const int hi = HexDigitValue(static_cast<char>(m_data[i]));
        const int lo =
            HexDigitValue(static_cast<char>(m_data[i + 1])); // the terminating zero for odd lengths
        if (hi < 0 || lo < 0)
            ok = false;
        out.AppendByte(static_cast<std::uint8_t>(((hi < 0 ? 0 : hi) << 4) | (lo < 0 ? 0 : lo)));
    }
    *this = out;
    return ok;
}

void iBuffer::Escape()
{
    static const char digits[] = "0123456789ABCDEF";
    iBuffer out;
    for (int i = 0; i < m_length; ++i) {
        const auto b = static_cast<std::uint8_t>(m_data[i]);
        if (b >= 0x20 && b <= 0x7E) {
            out.AppendByte(b);
        } else {
            const char group[5] = {'[', 'x', digits[b >> 4], digits[b & 15], ']'};
            out.AppendBytes(group, 5);
        }
    }
    *this = out;
}

void iBuffer::Unescape()
{
    iBuffer out;
    for (int i = 0; i < m_length;) {
        if (i + 4 < m_length && m_data[i] == '[' && m_data[i + 1] == 'x' && m_data[i + 4] == ']') {
            const int hi = HexDigitValue(static_cast<char>(m_data[i + 2]));
            const int lo = HexDigitValue(static_cast<char>(m_data[i + 3]));
            if (hi >= 0 && lo >= 0) {
                out.AppendByte(static_cast<std::uint8_t>((hi << 4) | lo));
                i += 5;
                continue;
            }
        }
        out.AppendByte(static_cast<std::uint8_t>(m_data[i]));
        ++i;
    }
    *this = out;
}

void iBuffer::ToMazovia()
{
    for (int i = 0; i < m_length; ++i)
        m_data[i] = static_cast<char>(kToMazovia.to[static_cast<std::uint8_t>(m_data[i])]);
}

void iBuffer::FromMazovia()
{
    for (int i = 0; i < m_length; ++i)
        m_data[i] = static_cast<char>(kFromMazovia.to[static_cast<std::uint8_t>(m_data[i])]);
}

std::uint8_t iBuffer::Xor(int count, std::uint8_t init) const
{
    if (count <= 0 || count > m_length)
        count = m_length;
    std::uint8_t c = init;
    for (int i = 0; i < count; ++i)
        c ^= static_cast<std::uint8_t>(m_data[i]);
    return c;
}

std::uint16_t iBuffer::Crc16(const std::uint8_t* data, int count)
{
    std::uint8_t hi = 0xFF;
    std::uint8_t lo = 0xFF;
    if (!data)
        count = 0;
    for (int i = 0; i < count; ++i) {
        const std::uint8_t index = hi ^ data[i];
        hi = lo ^ kCrc.hi[index];
        lo = kCrc.lo[index];
    }
    return static_cast<std::uint16_t>((hi << 8) | lo);
}

void iBuffer::AppendCrc()
{
    const std::uint16_t crc = Crc16(reinterpret_cast<const std::uint8_t*>(m_data), m_length);
    AppendByte(static_cast<std::uint8_t>(crc & 0xFF));
    AppendByte(static_cast<std::uint8_t>(crc >> 8));
}

bool iBuffer::CheckCrc() const
{
    if (m_length < 2)
        return false;
    const std::uint16_t crc = Crc16(reinterpret_cast<const std::uint8_t*>(m_data), m_length - 2);
    return static_cast<std::uint8_t>(m_data[m_length - 2]) == (crc & 0xFF) &&
           static_cast<std::uint8_t>(m_data[m_length - 1]) == (crc >> 8);
}

const char* iBuffer::NextLine()
{
    auto keepLine = [this](const char* from, int n) -> const char* {
        const int room = n + 10 < kMinLineRoom ? kMinLineRoom : n + 10;
        if (room > m_lineCapacity) {
            delete[] m_line;
            m_line = allocZeroed(room);
            m_lineCapacity = room;
        }
        std::memcpy(m_line, from, static_cast<std::size_t>(n));
        m_line[n] = 0;
        return m_line;
    };
    if (m_length > 1 && m_data[0] == '\r') {
        // CR LF is one line break; a lone CR counts as a break of its own.
        Delete(0, m_data[1] == '\n' ? 2 : 1);
        return keepLine("", 0);
    }
    if (m_length > 1 && m_data[0] == '\n') {
        Delete(0, 1);
        return keepLine("", 0);
    }
    if (m_length == 0 || (m_length == 1 && m_data[0] == '\n'))
        return nullptr;
    int lineLen = 0;
    while (lineLen < m_length && m_data[lineLen] != '\n')
        ++lineLen;
    const bool lf = lineLen < m_length;
    int keep = lineLen;
    if (keep > 0 && m_data[keep - 1] == '\r')
        --keep;
    const char* line = keepLine(m_data, keep);
    Delete(0, lf ? lineLen + 1 : lineLen);
    return line;
}

// ---------------------------------------------------------------- time

void iBuffer::AppendTimestamp()
{
    const korvel::LocalTime t = korvel::clock().localNow();
    char tmp[64];
    std::snprintf(tmp, sizeof tmp, "%04d.%02d.%02d %02d:%02d:%02d.%03d", t.year, t.month, t.day, t.hour,
                  t.minute, t.second, t.millisecond);
    Append(tmp);
}

void iBuffer::AppendDate()
{
    const korvel::LocalTime t = korvel::clock().localNow();
    char tmp[32];
    std::snprintf(tmp, sizeof tmp, "%04d.%02d.%02d", t.year, t.month, t.day);
    Append(tmp);
}

int iBuffer::MsOfDay()
{
    const korvel::LocalTime t = korvel::clock().localNow();
    return t.hour * 3600000 + t.minute * 60000 + t.second * 1000 + t.millisecond;
}

int iBuffer::MsSince(int start)
{
    int d = MsOfDay() - start;
    if (d < 0)
        d += 86400000;
    return d;
}

// ---------------------------------------------------------------- files

bool iBuffer::LoadFromFile(const char* path)
{
    Clear();
    if (!path || !*path)
        return false;
    const int size = FileSize(path);
    if (size <= 0)
        return false;
    ReserveSpare(size);
    std::FILE* f = std::fopen(path, "rb");
    if (!f)
        return false;
    const std::size_t got = std::fread(m_data, 1, static_cast<std::size_t>(size), f);
    std::fclose(f);
    m_length = static_cast<int>(got);
    m_data[m_length] = 0;
    return m_length > 0;
}

bool iBuffer::SaveToFile(const char* path) const
{
    if (!path || !*path)
        return false;
    return korvel::writeFileAtomically(path, m_data, static_cast<std::size_t>(m_length));
}

// ---------------------------------------------------------------- free functions

int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::uint8_t UnicodeToCp1250(char16_t unit)
{
    if (unit < 0x80)
        return static_cast<std::uint8_t>(unit);
    for (const auto& l : kLetters) {
        if (l.unicode == unit)
            return l.cp1250;
    }
    return static_cast<std::uint8_t>(unit & 0xFF);
}

bool IsLetter(char c)
{
    const auto b = static_cast<std::uint8_t>(c);
    if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'))
        return true;
    for (const auto& l : kLetters) {
        if (l.cp1250 == b)
            return true;
    }
    return false;
}

int FileSize(const char* path)
{
    if (!path || !*path)
        return 0;
    struct stat st {};
    if (::stat(path, &st) != 0 || !S_ISREG(st.st_mode))
        return 0;
    // A file too large to hold in a buffer reads as unreadable.
    if (st.st_size > INT_MAX / 3)
        return 0;
    return static_cast<int>(st.st_size);
}
