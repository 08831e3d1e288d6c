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

#include <string>
#include <vector>

#include "link/Ibuffer.h"

class SeqCompileClass {
public:
    // Token kinds returned by NextToken.
    enum TokenKind : int {
        kTokenEnd = 0,             // input exhausted
        kTokenSequenceEnd = 1,     // \<end>
        kTokenSequenceStart = 2,   // seq = outside a sequence
        kTokenCheckStart = 3,      // \<check_start>
        kTokenCheckInsert = 4,     // \<check_insert>
        kTokenCommentStart = 5,    // \<comment>, \<c>
        kTokenCommentEnd = 6,      // \<end_comment>, \<e>
        kTokenData = 10,           // the token holds bytes to emit
        kTokenLineComment = 11,    // \;
        kTokenError = -1,          // unknown escape or keyword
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

    // The lexer, usable on its own after PrepareInput.
    void PrepareInput(const std::vector<std::string>& source);
    int NextToken();
    char NextChar();
    // terminator < 0: identifier mode (letters and digits after skipped spaces).
    void ReadWord(int terminator);
    bool MatchKeyword(const char* keyword) const;
    const iBuffer& Token() const { return m_token; }
    int Line() const { return m_line; }
    int ErrorCount() const { return m_errorCount; }

    std::string FileName;
    iBuffer Output;

    // Messages of a compilation stop the scan at this count.
    static constexpr int kMessageLimit = 50;

private:
    void resetState(std::vector<std::string>* messages);
    void takeDateTime();
    int tokenOutside();
    int tokenInside();
    int readEscape();
    int readKeyword();
    // Skips a comment block up to its end marker; false when the input ends first.
    bool skipCommentBlock();
    bool inputRemains() const;
    void AddMessage(const char* text);
    void setToken(const char* text);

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
    iBuffer m_checksumRegion;
    iBuffer m_token;
    bool m_checksumActive = false;
    bool m_inSequence = false;
    bool m_reread = false;
    bool m_inCommentBlock = false;
    std::vector<std::string>* m_messages = nullptr;
};
