#pragma once
// SeqCompileClass: compiles a hand-written sequence source into the exact
// bytes sent to the printer (or stored as a .bin file). Only the text between
// the start marker ("seq", optional spaces, "=") and "\<end>" produces bytes;
// inside it printable characters stand for themselves, apostrophe literals are
// converted from CP1250 to Mazovia, and backslash escapes give control bytes,
// character codes, the date and time of the compilation, comment blocks and a
// checksum over a marked region. Faults become numbered messages.
//
// Source lines and messages are UTF-8 texts; the source is compiled as CP1250.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "link/Ibuffer.h"

// A growable byte string with inline appends: the compiler assembles
// millions of short tokens, and a call per appended byte would dominate.
class SeqBytes {
public:
    void clear() { m_size = 0; }
    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    const char* data() const { return m_buffer.data(); }
    char* data() { return m_buffer.data(); }
    std::string_view view() const { return std::string_view(m_buffer.data(), m_size); }
    void push(char c)
    {
        if (m_size == m_buffer.size())
            grow(1);
        m_buffer[m_size++] = c;
    }
    void append(const char* p, std::size_t n)
    {
        if (n == 0)
            return; // p may be null then (an empty source)
        if (n > m_buffer.size() - m_size)
            grow(n);
        std::memcpy(m_buffer.data() + m_size, p, n);
        m_size += n;
    }
    void append(std::string_view bytes) { append(bytes.data(), bytes.size()); }
    // Appends another buffer; short contents move as one fixed 16-byte copy
    // (both buffers hold at least that much storage then).
    void append(const SeqBytes& other)
    {
        const std::size_t n = other.m_size;
        if (n == 0)
            return;
        if (n + kShort > m_buffer.size() - m_size)
            grow(n + kShort);
        char* d = m_buffer.data() + m_size;
        if (n <= kShort && other.m_buffer.size() >= kShort)
            std::memcpy(d, other.m_buffer.data(), kShort);
        else
            std::memcpy(d, other.m_buffer.data(), n);
        m_size += n;
    }
    static constexpr std::size_t kShort = 16;
    // Room for n more bytes at data() + size(); commit them with resize.
    char* room(std::size_t n)
    {
        if (n > m_buffer.size() - m_size)
            grow(n);
        return m_buffer.data() + m_size;
    }
    void resize(std::size_t n) { m_size = n; }

private:
    void grow(std::size_t n) { m_buffer.resize(std::max(m_buffer.size() * 2, m_size + n + 64)); }
    std::vector<char> m_buffer;
    std::size_t m_size = 0;
};

class SeqCompileClass {
public:
    // Token kinds returned by NextToken.
    enum TokenKind : int {
        kTokenEnd = 0,           // input exhausted
        kTokenSequenceEnd = 1,   // \<end>
        kTokenSequenceStart = 2, // seq = outside a sequence
        kTokenCheckStart = 3,    // \<check_start>
        kTokenCheckInsert = 4,   // \<check_insert>
        kTokenCommentStart = 5,  // \<comment>, \<c>
        kTokenCommentEnd = 6,    // \<end_comment>, \<e>
        kTokenData = 10,         // the token holds bytes to emit
        kTokenLineComment = 11,  // \;
        kTokenError = -1,        // unknown escape or keyword
    };

    // Compiles the lines; messages (may be null) receive the numbered
    // messages. True only when nothing but the success message was recorded.
    // The bytes are left in Output either way.
    bool Compile(const std::vector<std::string>& source, std::vector<std::string>* messages);

    // Appends the lines of the file FileName (nothing when it is empty or
    // cannot be read).
    void LoadSourceFile(std::vector<std::string>& lines) const;
    // Replaces the file FileName with the lines in CP1250, CR LF after each.
    // False when FileName is empty or the file could not be written (the
    // previous file then stays).
    bool SaveSourceFile(const std::vector<std::string>& lines) const;
    // Appends the 36 lines of the language description.
    static void GetDescription(std::vector<std::string>& lines);

    // The reader and the lexer as Compile drives them; PrepareInput loads the
    // source as Compile does (the scan starts outside a sequence).
    void PrepareInput(const std::vector<std::string>& source);
    int NextToken();
    char NextChar();
    // terminator < 0: identifier mode (letters and digits after skipped spaces).
    void ReadWord(int terminator);
    bool MatchKeyword(std::string_view keyword) const;
    std::string_view Token() const { return m_token.view(); }
    int Line() const { return m_line; }
    int ErrorCount() const { return m_errorCount; }

    std::string FileName;
    iBuffer Output;

    // Messages of a compilation stop the scan at this count.
    static constexpr int kMessageLimit = 50;
    // Sources are compiled up to this many bytes (whole lines); the byte
    // buffer's lengths are 32-bit.
    static constexpr int kMaxInput = 1 << 30;

private:
    void resetState(std::vector<std::string>* messages);
    void takeDateTime();
    int tokenOutside();
    int tokenInside();
    int readEscape();
    int readKeyword();
    int decimalByte();
    // Skips a comment block up to its end marker; false when the input ends first.
    bool skipCommentBlock();
    // Moves past every character up to the next `stop1` or `stop2`, counting lines.
    void skipTo(char stop1, char stop2);
    bool inputRemains() const;
    void AddMessage(const char* text);
    int dataToken(std::string_view text); // the token becomes text; kTokenData

    int m_position = 0;
    int m_line = 0;
    char m_current = 0;
    int m_errorCount = 0;
    char m_year4[12] = {};
    char m_year2[12] = {};
    char m_month[12] = {};
    char m_day[12] = {};
    char m_hour[12] = {};
    char m_minute[12] = {};
    iBuffer m_input;
    std::uint8_t m_checksum = 0xFF; // of the bytes emitted since \<check_start>
    SeqBytes m_token;
    SeqBytes m_output; // becomes Output at the end of Compile
    bool m_checksumActive = false;
    bool m_inSequence = false;
    bool m_reread = false;
    bool m_inCommentBlock = false;
    std::vector<std::string>* m_messages = nullptr;
};
