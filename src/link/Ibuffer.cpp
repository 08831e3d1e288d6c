/*
 * Keeps a growable run of bytes, which may include zeros, with one more zero behind the content so
 * that it can also be read as C text. Appending and prepending go through Reserve, which may swap
 * in a larger block, so pointers into the data do not outlive growth. The hex and escape
 * conversions build a second buffer and move it in, while Delete, ReplaceByte and ToUpper edit in
 * place. NextLine consumes the content from the front and keeps the line it returns in a separate
 * store. The CRC and file functions work on the counted length, not on the text up to the first
 * zero.
 */
#include "link/Ibuffer.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/stat.h>
#include <utility>

#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/FileReader.h"

// The byte buffer's storage, editing, code forms, lines, time stamps and
// files. Its number parsing and formatting are in IbufferNumbers.cpp.

namespace {

// Also the floor for the text constructor, which otherwise takes twice the text length: 30
// characters get 100 bytes, 60 get 120.
constexpr int kInitialCapacity = 100;
// The largest file a buffer takes: its growth arithmetic stays in range.
constexpr int kLargestFile = INT_MAX / 3;
// Smallest block for the line NextLine returns, so that a run of ordinary lines reuses one
// allocation.
constexpr int kMinLineRoom = 1024;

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
    // Each byte goes through eight shift steps, one per bit. Byte 1 becomes 0xA001 after the first
    // step and 0xC0C1 after the eighth, so hi[1] is 0xC1 and lo[1] is 0xC0.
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
// Checks sample entries while compiling, so a slip in the generator or a swap of the two tables
// stops the build.
static_assert(kCrc.hi[1] == 0xC1 && kCrc.lo[1] == 0xC0 && kCrc.hi[255] == 0x40 && kCrc.lo[255] == 0x40);

// The caller owns the block and frees it with delete[]. Zero filling means that bytes behind the
// content start out as terminators.
char* allocZeroed(int size)
{
    char* p = new char[static_cast<std::size_t>(size)];
    std::memset(p, 0, static_cast<std::size_t>(size));
    return p;
}

// Sizes are computed in long long and narrowed here, so an overflow shows up as bad_alloc instead
// of a negative or wrapped capacity. The margin of 16 leaves room for small additions afterwards.
int checkedInt(long long v)
{
    if (v < 0 || v > INT_MAX - 16)
        throw std::bad_alloc();
    return static_cast<int>(v);
}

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

// Units from 0x2000 up are dropped here, whereas AppendWide hands every unit to the converter.
// Because the default constructor has already finished, the destructor frees the storage if an
// append throws.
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

// Copies the full capacity, not just the content. The line store, the number results and the float
// format of the other buffer are not taken over.
iBuffer::iBuffer(const iBuffer& other)
    : m_capacity(other.m_capacity), m_length(other.m_length), m_data(allocZeroed(other.m_capacity))
{
    std::memcpy(m_data, other.m_data, static_cast<std::size_t>(m_capacity));
}

iBuffer& iBuffer::operator=(const iBuffer& other)
{
    if (this == &other)
        return *this;
    // The new block is allocated before the old one is released, so a failed allocation leaves
    // this buffer unchanged.
    char* fresh = allocZeroed(other.m_capacity);
    std::memcpy(fresh, other.m_data, static_cast<std::size_t>(other.m_capacity));
    releaseData();
    m_data = fresh;
    m_capacity = other.m_capacity;
    m_length = other.m_length;
    releaseResults();
    return *this;
}

iBuffer::iBuffer(iBuffer&& other) noexcept
    : m_capacity(other.m_capacity), m_length(other.m_length), m_data(other.m_data)
{
    // A moved-from source points at a byte inside itself. Taking that pointer over would tie this
    // object to the other one's lifetime, so it switches to its own byte instead.
    if (m_data == &other.m_movedFrom)
        becomeMovedFrom();
    other.becomeMovedFrom();
}

iBuffer& iBuffer::operator=(iBuffer&& other) noexcept
{
    if (this == &other)
        return *this;
    releaseData();
    if (other.m_data == &other.m_movedFrom) {
        becomeMovedFrom();
    } else {
        m_data = other.m_data;
        m_capacity = other.m_capacity;
        m_length = other.m_length;
    }
    // The block now belongs to this object, so the source only drops its pointer and must not free
    // it.
    other.becomeMovedFrom();
    releaseResults();
    return *this;
}

iBuffer::~iBuffer()
{
    delete[] m_floatFormat;
    releaseResults();
    releaseData();
    delete[] m_line;
}

// The one-byte stand-by storage lies inside the object and must not reach delete[]. m_data is null
// afterwards, so the caller has to set it before the buffer is used again.
void iBuffer::releaseData()
{
    if (m_data != &m_movedFrom)
        delete[] m_data;
    m_data = nullptr;
}

// Gives an empty, terminated buffer without allocating, which lets the move operations be
// noexcept. It frees nothing: the old block must already be released or handed over. The buffer
// stays usable, since the next AppendByte finds capacity 1 too small and Reserve allocates 14
// bytes.
void iBuffer::becomeMovedFrom()
{
    m_movedFrom = 0;
    m_data = &m_movedFrom;
    m_capacity = 1;
    m_length = 0;
}

// Ends the life of pointers into the result blocks. Clear and the assignments call it; appending
// and Delete do not.
void iBuffer::releaseResults()
{
    delete[] m_results;
    m_results = nullptr;
    m_resultsOffset = 0;
    delete[] m_bigResult;
    m_bigResult = nullptr;
}

// The text must not lie in this buffer, because Clear zeroes the bytes before Append reads them. A
// null text leaves the buffer empty.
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

// Makes room for n more bytes plus at least 10 spare, which covers the terminator that callers
// write after the content. At capacity 100 and length 89, one more byte needs exactly 100 and
// nothing happens; at length 90 it needs 101 and the block grows to (100 + 1) * 2 + 10 = 212. The
// old block is freed on growth, so pointers into it become invalid.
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
    releaseData();
    m_data = p;
    m_capacity = fresh;
}

// Asks for a fifth more than requested, so 1000 reserves room for 1200, and then reports the free
// space. It suits callers that fill the storage directly and set the length afterwards.
int iBuffer::ReserveSpare(int n)
{
    if (n < 0)
        n = 0;
    Reserve(checkedInt(static_cast<long long>(n) + n / 5));
    return Free();
}

// The index equal to the length is allowed and reads the terminating zero; anything further out
// gives 0 without touching the storage.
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

// Treats the content as zero-separated strings and skips n of them. With "ab", a zero and "cd", n
// = 1 finds the zero at index 2 and returns the text at index 3.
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

// Never grows the block: the length is clamped so that the terminator still fits. When
// lengthening, the bytes already in the storage become content as they are.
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
        // Growth would free the very bytes being appended, so appending a buffer to itself works
        // from a copy.
        const iBuffer copy(other);
        AppendBytes(copy.m_data, copy.m_length);
        return;
    }
    AppendBytes(other.m_data, other.m_length);
}

// Data inside this buffer is valid only if no growth is needed, since Reserve frees the old block
// before the move. Null data or a count of zero or less changes nothing.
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
    // The copy makes prepending a buffer to itself work, as the shift below overwrites the start
    // of the content.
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

// Wipes the whole block, not just the content, and keeps the capacity for reuse.
void iBuffer::Clear()
{
    std::memset(m_data, 0, static_cast<std::size_t>(m_capacity));
    m_length = 0;
    releaseResults();
}

// Having nothing to delete counts as success, even with a bad position; otherwise a position
// outside the content gives false. A count past the end is cut: with length 10, position 7 and
// count 5, three bytes go. The sum is taken in long long so that a huge count cannot overflow.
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
    // Zeroes the freed tail, which also puts the terminator right behind the shortened content.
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

// No terminator needs writing, because the first byte dropped off the end is itself zero.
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

// Searches the counted length, so zeros in the content do not stop it, though the searched text
// ends at its own first zero. A start outside the content falls back to 0, and an empty text is
// found at the start position.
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
    *this = std::move(out);
}

// Invalid digits count as 0 and make the result false, but the content is replaced all the same.
// "ABC" becomes the bytes AB and C0 with false, because the last digit pairs with the terminator.
bool iBuffer::FromHexText()
{
    bool ok = true;
    iBuffer out;
    for (int i = 0; i < m_length; i += 2) {
        const int hi = korvel::HexDigitValue(static_cast<char>(m_data[i]));
        const int lo =
            korvel::HexDigitValue(static_cast<char>(m_data[i + 1])); // the terminating zero for odd lengths
        if (hi < 0 || lo < 0)
            ok = false;
        out.AppendByte(static_cast<std::uint8_t>(((hi < 0 ? 0 : hi) << 4) | (lo < 0 ? 0 : lo)));
    }
    *this = std::move(out);
    return ok;
}

// Bytes outside 0x20 to 0x7E become five-character groups, so a line feed turns into [x0A].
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
    *this = std::move(out);
}

void iBuffer::Unescape()
{
    iBuffer out;
    for (int i = 0; i < m_length;) {
        // The length test keeps all five characters of a group inside the content. A group that is
        // cut short or has a bad digit is copied through byte by byte.
        if (i + 4 < m_length && m_data[i] == '[' && m_data[i + 1] == 'x' && m_data[i + 4] == ']') {
            const int hi = korvel::HexDigitValue(static_cast<char>(m_data[i + 2]));
            const int lo = korvel::HexDigitValue(static_cast<char>(m_data[i + 3]));
            if (hi >= 0 && lo >= 0) {
                out.AppendByte(static_cast<std::uint8_t>((hi << 4) | lo));
                i += 5;
                continue;
            }
        }
        out.AppendByte(static_cast<std::uint8_t>(m_data[i]));
        ++i;
    }
    *this = std::move(out);
}

void iBuffer::ToMazovia()
{
    korvel::ToMazovia(m_data, static_cast<std::size_t>(m_length));
}

void iBuffer::FromMazovia()
{
    korvel::FromMazovia(m_data, static_cast<std::size_t>(m_length));
}

// A count that is zero, negative or beyond the content means the whole content.
std::uint8_t iBuffer::Xor(int count, std::uint8_t init) const
{
    if (count <= 0 || count > m_length)
        count = m_length;
    std::uint8_t c = init;
    for (int i = 0; i < count; ++i)
        c ^= static_cast<std::uint8_t>(m_data[i]);
    return c;
}

// Here hi carries the low byte of the reflected CRC, so the returned value has its bytes swapped
// against the plain 16-bit form. For the single byte 0x00 the index is 0xFF, hi becomes 0xFF ^
// 0x40 = 0xBF and lo 0x40, giving 0xBF40. Null data or no bytes gives the start value 0xFFFF.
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

// The low byte of Crc16's result goes first, and CheckCrc expects the same order; change both
// together. A single 0x00 is followed by 0x40 and 0xBF.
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

// Takes the first line off the buffer and returns it without its line break. The pointer stays
// valid until the next call, which overwrites or replaces the store. Null means no line is left; a
// single remaining line feed also gives null and stays in the buffer.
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
    // Removes the CR of a CR LF pair: "A", CR, LF gives lineLen 2 and keep 1. A CR in the middle
    // of a line does not split it and is returned as part of the text.
    if (keep > 0 && m_data[keep - 1] == '\r')
        --keep;
    // The line has to be copied before Delete shifts the content over it.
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

// A negative difference means midnight has passed, so one day is added: from 86399000 to 500 gives
// 1500. Spans of a day or more cannot be told from shorter ones.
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
    // Clearing first means that every failure leaves an empty buffer. An empty file also counts as
    // a failure.
    Clear();
    if (!path || !*path)
        return false;
    // A file too large to hold in a buffer reads as unreadable (FileSize's bound).
    std::string bytes;
    if (korvel::ReadRegularFile(path, bytes, kLargestFile) != korvel::FileReadStatus::Ok || bytes.empty())
        return false;
    const int size = static_cast<int>(bytes.size());
    ReserveSpare(size);
    std::memcpy(m_data, bytes.data(), bytes.size());
    m_length = size;
    m_data[m_length] = 0;
    return true;
}

// Writes the counted length, including zeros inside the content but not the terminator.
bool iBuffer::SaveToFile(const char* path) const
{
    if (!path || !*path)
        return false;
    return korvel::writeFileAtomically(path, m_data, static_cast<std::size_t>(m_length));
}

// ---------------------------------------------------------------- free functions

int FileSize(const char* path)
{
    if (!path || !*path)
        return 0;
    struct stat st {};
    if (::stat(path, &st) != 0 || !S_ISREG(st.st_mode))
        return 0;
    // A file too large to hold in a buffer reads as unreadable.
    if (st.st_size > kLargestFile)
        return 0;
    return static_cast<int>(st.st_size);
}

namespace korvel {

// Accepts both letter cases. The -1 for other characters, the zero terminator included, is what
// FromHexText and Unescape test for.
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

} // namespace korvel
