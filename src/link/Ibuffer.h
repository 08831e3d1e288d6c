#pragma once
// iBuffer: the growable byte string used for printer requests and answers,
// file contents and formatted numbers. It holds arbitrary bytes and always
// keeps a zero byte behind its content, so Data() is also a C text.

#include <cstdint>
#include <string>
#include <string_view>

#include "link/CodePage.h" // UnicodeToCp1250, IsLetter

class iBuffer {
public:
    iBuffer();
    iBuffer(const char* text);              // NOLINT: texts convert freely, as in the callers
    explicit iBuffer(const char16_t* wide); // UTF-16 units below 0x2000 through UnicodeToCp1250
    explicit iBuffer(std::uint8_t byte);
    iBuffer(const void* data, int count);     // arbitrary bytes
    explicit iBuffer(std::string_view bytes); // arbitrary bytes
    // Copies and moves carry the content only: the float format, the results
    // and NextLine's line stay with their buffer. A move hands the storage
    // over without allocating; the source is left empty and usable.
    iBuffer(const iBuffer& other);
    iBuffer& operator=(const iBuffer& other);
    iBuffer(iBuffer&& other) noexcept;
    iBuffer& operator=(iBuffer&& other) noexcept;
    virtual ~iBuffer();

    void Assign(const char* text);

    // Storage and access.
    char* Data() { return m_data; }
    const char* Data() const { return m_data; }
    int Length() const { return m_length; }
    int TextLength() const;
    int Free() const { return m_capacity - m_length; }
    int Capacity() const { return m_capacity; }
    void Reserve(int n);
    int ReserveSpare(int n);
    std::uint8_t ByteAt(int i) const;
    std::uint8_t LastByte() const;
    const char* StringAt(int n) const;
    // The content as bytes (zero bytes included).
    std::string ToString() const { return std::string(m_data, static_cast<std::size_t>(m_length)); }
    std::string_view View() const { return std::string_view(m_data, static_cast<std::size_t>(m_length)); }
    // Sets the length after bytes were written into the free room behind the
    // content (at most Free() - 1); writes the terminating zero.
    void SetLength(int length);

    // Appending and editing.
    void Append(const char* text);
    void Append(const iBuffer& other);
    void AppendBytes(const void* data, int count);
    int AppendByte(std::uint8_t b);
    void AppendWide(const char16_t* wide);
    void Prepend(const iBuffer& other);
    friend iBuffer operator+(const iBuffer& a, const iBuffer& b);
    friend iBuffer operator+(const iBuffer& a, const char* text);
    friend iBuffer operator+(const iBuffer& a, std::uint8_t byte);
    void Clear();
    bool Delete(int pos, int count);
    int ReplaceByte(std::uint8_t a, std::uint8_t b);
    int CountByte(std::uint8_t b) const;
    void TrimZeros();
    void ToUpper();
    int Find(const char* text, int from = 0) const;

    // Number parsing; all but ParseInt and HasDecimalPoint consume what they read.
    int ParseInt(const char* text, std::int64_t& value) const;
    std::int64_t TakeInt();
    std::int64_t TakeIntAfter(const char* marker);
    std::int64_t TakeHex();
    std::int64_t TakeHexAfter(const char* marker);
    double TakeFloat();
    bool HasDecimalPoint() const;

    // Formatting: each result is a text owned by this buffer, never by another
    // one; callers use it at once (the results area, IbufferNumbers.cpp).
    const char* FormatInt(std::int32_t value);
    const char* FormatInt64(std::int64_t value);
    const char* FormatHex(std::int64_t value, int n);
    const char* FormatByteHex(std::uint8_t b);
    const char* FormatHexShort(std::int32_t value);  // sign-extended
    const char* FormatHexShort(std::uint32_t value); // zero-extended
    const char* FormatHexShort(std::int64_t value);
    void SetFloatFormat(const char* format);
    const char* FormatFloat(double value);
    const char* Format(const char* format, std::uint32_t low, std::uint32_t high);
    static double RoundTo(double value, int n);

    // Hexadecimal, escapes, code pages and checks.
    void ToHexText();
    bool FromHexText();
    void Escape();
    void Unescape();
    void ToMazovia();
    void FromMazovia();
    std::uint8_t Xor(int count, std::uint8_t init) const;
    static std::uint16_t Crc16(const std::uint8_t* data, int count);
    void AppendCrc();
    bool CheckCrc() const;
    // First line of the content, removed from it; nullptr when there is none.
    const char* NextLine();

    // Local time of the computer (through the Clock seam).
    void AppendTimestamp();
    void AppendDate();
    static int MsOfDay();
    static int MsSince(int start);

    // Whole files. SaveToFile replaces the file atomically.
    bool LoadFromFile(const char* path);
    bool SaveToFile(const char* path) const;

private:
    char* resultSlot(int size);
    const char* storeResult(const char* text, int length);
    void releaseResults();
    void releaseData();
    void becomeMovedFrom();

    char* m_floatFormat = nullptr;
    char* m_results = nullptr;
    int m_capacity = 0;
    int m_resultsOffset = 0;
    int m_length = 0;
    char* m_data = nullptr;
    char* m_line = nullptr; // NextLine's copy
    int m_lineCapacity = 0;
    // A result longer than the results area, until the next such result.
    char* m_bigResult = nullptr;
    // The storage of a moved-from buffer (capacity 1: just the terminating
    // zero), so a move never allocates and Data() is always a text.
    char m_movedFrom = 0;
};

int FileSize(const char* path);

namespace korvel {

// ParseInt's reading of a text: spaces skipped, one optional sign, decimal
// digits up to the first other character, 64 bits wrapping; 0 without digits.
std::int64_t LeadingInt(std::string_view text);

// Value of a hexadecimal digit of either case, -1 for any other character.
int HexDigitValue(char c);

} // namespace korvel
