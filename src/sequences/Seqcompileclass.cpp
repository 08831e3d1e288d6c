#include "sequences/Seqcompileclass.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "link/CodePage.h"
#include "platform/Clock.h"

namespace {

constexpr char kCR = 0x0D;
constexpr char kLF = 0x0A;
constexpr char kSpace = 0x20;
constexpr char kEsc = 0x1B;

constexpr const char* kMsgUnknown = "Nierozpoznany znak lub sekwencja.";
constexpr const char* kMsgDoubleCheckStart = "Podwójne rozpoczęcie badania sumy kontrolnej";
constexpr const char* kMsgCheckInsertWithoutStart = "Zamknięcie sekwencji sumy bez jej rozpoczęcia.";
constexpr const char* kMsgCommentUnterminated = "Niespodziewany koniec przed końcem bloku komentarza.";
constexpr const char* kMsgNoEndMarker = "Brak znacznika końca.";
constexpr const char* kMsgEmpty = "Input file is empty.";
constexpr const char* kMsgSuccess = "Koniec przetwarzania. Brak błędów.";

const char* const kDescription[] = {
    "Wszystkie znaki o kodach mniejszych bądź równych spacji są ignorowane.",
    "Znaki tabulacji po wczytaniu i zapisie mogą (ale nie muszą) ulec zamianie",
    "spacje. Kompilator bierze pod uwagę tylko to, co znajduje sie pomiędzy seg =,",
    "która rozpoczyna sekwencję, a komendą <end>, która ją kończy. Wszystko poza",
    "tym jest ignorowane.",
    "Jeśli w wysyłanym ciagu należy umieścić spację, to muszą być ujete w znaki '",
    "W opisie rozkazów kompilator nie rozróżnia małych i dużych liter. Nieistotne",
    "jest czy umieści się napis <esc> <Esc> <ESC> <esC>. Każdy z powyższych ciągów",
    "jest tożsamy. Informacje o aktualnej dacie są pobierane w momencie rozpoczęcia",
    "kompilacji. Kompilator dokonuje automatycznej konwersji polskich znaków",
    "Windows CP1250 na kod Mazovii. Dotyczy to tylko tekstu ujętego w apostrofy.",
    "Inny tekst nie podlega konwersji.",
    "Wewnątrz opisu sekwencji mogą pojawić się niżej opisane ciągi.",
    "",
    "\\; - komentarz do końca linii",
    "\\<ESC> \\E  - wstawienie kod ESC",
    "\\<CR> \\r  - kod CR",
    "\\<LF> \\n  - kod LF",
    "\\<FF> \\f  - kod FF",
    "\\<SPC>  - spacja pojedyńcza.",
    "\\<Y>  - wstawia rok w formacie 2 znakowym",
    "\\<lY> - wstawia rok w formacie 4 znakowym",
    "\\<M>  - wstawia miesiąc",
    "\\<D>  - wstawia dzień",
    "\\<H>  - wstawia godzinę",
    "\\<Min>  - wstawia minutę",
    "\\<123>  - kod dziesiętny dowolnego znaku",
    "\\xHH  - kod hex HH dowolnego znaku",
    "\\\\  - znak \\",
    "'ab '  - ciąg znaków mogący zawierać spację.",
    "         Tylko to jest konwertowane na Mazovię",
    "\\<check_start>  - rozpoczęcie naliczania sumy kontrolnej",
    "\\<check_insert>  - wstawienie sumy kontrolnej",
    "\\<comment>  - rozpoczęcie bloku komentarza",
    "\\<end_comment>  - zakończenie bloku komentarza",
    "\\<end> - koniec sekwencji.",
};

bool isAsciiLetterOrDigit(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Whitespace as the C library's %x conversion skips it.
bool isBlank(char c)
{
    return c == ' ' || (c >= 0x09 && c <= 0x0D);
}

char upper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Byte classes inside a sequence: plain bytes (0x21..0x7F but the apostrophe
// and the backslash) are appended as they stand, spaces are skipped; every
// other byte needs a decision of its own.
enum : std::uint8_t { kOther = 0, kPlain = 1, kSkip = 2 };
struct ClassTable {
    std::uint8_t kind[256] = {};
    constexpr ClassTable()
    {
        for (int b = 0x21; b <= 0x7F; ++b)
            kind[b] = (b == '\'' || b == '\\') ? kOther : kPlain;
        kind[0x20] = kSkip;
    }
};
constexpr ClassTable kClass;

// CP1250 -> Mazovia for the 18 Polish letters, every other byte unchanged:
// the code page module's map, as bytes of the compiler's output.
struct MazoviaTable {
    char to[256] = {};
    constexpr MazoviaTable()
    {
        for (int b = 0; b < 256; ++b)
            to[b] = static_cast<char>(korvel::MazoviaFromCp1250(static_cast<std::uint8_t>(b)));
    }
};
constexpr MazoviaTable kMazovia;

// Word-at-a-time byte tests for the sweeps over long stretches of input.
constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;

std::uint64_t load8(const char* p)
{
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// 0x80 in every byte of w that equals b, 0 elsewhere (exact, no carries).
std::uint64_t bytesEqual(std::uint64_t w, char b)
{
    const std::uint64_t t = w ^ (kOnes * static_cast<std::uint8_t>(b));
    return ~(((t & kLow7) + kLow7) | t | kLow7);
}

// Number of marked bytes in a bytesEqual result (without a popcount
// instruction, which the baseline x86-64 target lacks).
int countMarked(std::uint64_t marks)
{
    return static_cast<int>(((marks >> 7) * kOnes) >> 56);
}

// Advances p over bytes other than stop1 and stop2 (stop2 may equal stop1)
// up to end, adding the CR bytes passed to lines.
int sweep(const char* data, int p, int end, char stop1, char stop2, int& lines)
{
    while (p + 8 <= end) {
        const std::uint64_t w = load8(data + p);
        if (bytesEqual(w, stop1) | bytesEqual(w, stop2))
            break;
        lines += countMarked(bytesEqual(w, kCR));
        p += 8;
    }
    while (p < end && data[p] != stop1 && data[p] != stop2) {
        lines += data[p] == kCR;
        ++p;
    }
    return p;
}

} // namespace

// ---------------------------------------------------------------- reader

char SeqCompileClass::NextChar()
{
    if (m_reread) {
        m_reread = false;
        return m_current;
    }
    if (m_position >= m_input.Length()) {
        m_current = 0;
        return m_current;
    }
    m_current = m_input.Data()[m_position++];
    if (m_current == kCR)
        ++m_line;
    return m_current;
}

bool SeqCompileClass::inputRemains() const
{
    return m_reread || m_position < m_input.Length();
}

void SeqCompileClass::ReadWord(int terminator)
{
    m_token.clear();
    if (terminator >= 0) {
        const char term = static_cast<char>(terminator);
        if (m_reread) {
            const char c = NextChar();
            if (c == 0 || c == term)
                return;
            m_token.push(c);
        }
        // The input holds no zero byte, so the word runs to the terminator or
        // to the end of the input. Short words (keywords) are copied byte by
        // byte, long ones (literals, comments) swept a word at a time.
        const char* data = m_input.Data();
        const int length = m_input.Length();
        if (std::endian::native == std::endian::little && m_position + 16 <= length) {
            // A keyword usually ends within 16 bytes: find its terminator and
            // line ends in two 8-byte words.
            const std::uint64_t w0 = load8(data + m_position);
            const std::uint64_t w1 = load8(data + m_position + 8);
            const std::uint64_t t0 = bytesEqual(w0, term);
            const std::uint64_t t1 = bytesEqual(w1, term);
            if (t0 | t1) {
                const int count = t0 ? std::countr_zero(t0) / 8 : 8 + std::countr_zero(t1) / 8;
                const auto below = [](int bytes) { return bytes >= 8 ? ~0ull : (1ull << (8 * bytes)) - 1; };
                const int lines = countMarked(bytesEqual(w0, kCR) & below(count)) +
                                  (count > 8 ? countMarked(bytesEqual(w1, kCR) & below(count - 8)) : 0);
                if (count > 0) {
                    // 16 bytes are readable at the position: copy them whole.
                    std::memcpy(m_token.room(16), data + m_position, 16);
                    m_token.resize(m_token.size() + static_cast<std::size_t>(count));
                    m_line += lines;
                    m_position += count;
                    m_current = data[m_position - 1];
                }
                NextChar(); // the terminator
                return;
            }
        }
        int stop = m_position;
        int lines = 0;
        const int shortEnd = std::min(length, m_position + 16);
        char* const start = m_token.room(16);
        char* d = start;
        while (stop < shortEnd && data[stop] != term) {
            lines += data[stop] == kCR;
            *d++ = data[stop++];
        }
        m_token.resize(m_token.size() + static_cast<std::size_t>(d - start));
        if (stop == shortEnd && stop < length) {
            const int from = stop;
            stop = sweep(data, stop, length, term, term, lines);
            m_token.append(data + from, static_cast<std::size_t>(stop - from));
        }
        if (stop > m_position) {
            m_line += lines;
            m_position = stop;
            m_current = data[stop - 1];
        }
        NextChar(); // the terminator, or 0 at the end of the input
        return;
    }
    char c = NextChar();
    while (c == kSpace)
        c = NextChar();
    while (isAsciiLetterOrDigit(c)) {
        m_token.push(c);
        c = NextChar();
    }
    if (c != kSpace)
        m_reread = true;
}

bool SeqCompileClass::MatchKeyword(std::string_view keyword) const
{
    const std::size_t n = keyword.size();
    if (m_token.size() != n)
        return false;
    const char* t = m_token.data();
    for (std::size_t i = 0; i < n; ++i)
        if (upper(t[i]) != upper(keyword[i]))
            return false;
    return true;
}

int SeqCompileClass::dataToken(std::string_view text)
{
    m_token.clear();
    m_token.append(text);
    return kTokenData;
}

// ---------------------------------------------------------------- lexer

void SeqCompileClass::skipTo(char stop1, char stop2)
{
    if (m_reread)
        return;
    const char* data = m_input.Data();
    int lines = 0;
    const int p = sweep(data, m_position, m_input.Length(), stop1, stop2, lines);
    if (p > m_position) {
        m_line += lines;
        m_current = data[p - 1];
        m_position = p;
    }
}

bool SeqCompileClass::skipCommentBlock()
{
    for (;;) {
        skipTo('\\', '\\');
        char c = NextChar();
        if (c == 0)
            return false;
        if (c != '\\')
            continue;
        c = NextChar();
        if (c == '<') {
            ReadWord('>');
            if (MatchKeyword("end_comment") || MatchKeyword("e"))
                return true;
        } else if (c == 0) {
            return false;
        }
    }
}

int SeqCompileClass::NextToken()
{
    m_token.clear();
    return m_inSequence ? tokenInside() : tokenOutside();
}

int SeqCompileClass::tokenOutside()
{
    for (;;) {
        // Everything but a backslash and a lower-case 's' is ignored; skip it in one sweep.
        skipTo('\\', 's');
        char c = NextChar();
        if (c == 0)
            return kTokenEnd;
        if (c == '\\') {
            c = NextChar();
            if (c == '<') {
                ReadWord('>');
                if (MatchKeyword("comment") || MatchKeyword("c"))
                    skipCommentBlock(); // an unterminated block outside a sequence ends silently
            }
            // Any other character after the backslash is consumed with it.
            continue;
        }
        if (c == 's') {
            m_reread = true;
            ReadWord(-1);
            if (!MatchKeyword("seq"))
                continue;
            c = NextChar();
            while (c == kSpace)
                c = NextChar();
            if (c == '=')
                return kTokenSequenceStart;
            // Not the marker: the character after it is looked at again.
            m_reread = true;
        }
    }
}

int SeqCompileClass::tokenInside()
{
    const char* data = m_input.Data();
    const int length = m_input.Length();
    for (;;) {
        // Runs of plain characters and spaces go into the token in one
        // sweep, the spaces left out.
        if (!m_reread) {
            constexpr int kChunk = 64;
            int p = m_position;
            for (;;) {
                const int limit = std::min(length, p + kChunk);
                char* const start = m_token.room(kChunk);
                char* d = start;
                while (p < limit) {
                    const char ch = data[p];
                    const std::uint8_t kind = kClass.kind[static_cast<std::uint8_t>(ch)];
                    if (kind == kOther)
                        break;
                    *d = ch;
                    d += kind == kPlain;
                    ++p;
                }
                m_token.resize(m_token.size() + static_cast<std::size_t>(d - start));
                if (p < limit || p == length)
                    break;
            }
            if (p > m_position) {
                m_current = data[p - 1];
                m_position = p;
            }
        }
        const char c = NextChar();
        const auto b = static_cast<std::uint8_t>(c);
        if (kClass.kind[b] == kSkip)
            continue;
        if (kClass.kind[b] == kPlain) {
            m_token.push(c); // a re-read plain character
            continue;
        }
        if (c == kCR || c == kLF) {
            if (!m_token.empty())
                return kTokenData;
            continue;
        }
        if (c == 0)
            return m_token.empty() ? kTokenEnd : kTokenData;
        if (c == '\'') {
            if (!m_token.empty()) {
                m_reread = true;
                return kTokenData;
            }
            ReadWord('\'');
            char* t = m_token.data();
            for (std::size_t i = 0; i < m_token.size(); ++i)
                t[i] = kMazovia.to[static_cast<std::uint8_t>(t[i])];
            return kTokenData;
        }
        if (c == '\\') {
            if (!m_token.empty()) {
                m_reread = true;
                return kTokenData;
            }
            const int kind = readEscape();
            if (kind != kTokenData)
                return kind;
            continue;
        }
        // Other bytes below 0x20 and the bytes 0x80..0xFF are dropped.
        if (!m_token.empty())
            return kTokenData;
    }
}

// Reads the escape after a backslash. kTokenData means bytes went into the
// token and the scan goes on; any other kind ends the token.
int SeqCompileClass::readEscape()
{
    const char c = NextChar();
    switch (c) {
    case ';':
        ReadWord(kCR);
        m_token.clear();
        return kTokenLineComment;
    case 'E':
    case 'e':
        m_token.push(kEsc);
        return kTokenData;
    case 'F':
    case 'f':
        m_token.push(static_cast<char>(0xFF));
        return kTokenData;
    case 'N':
    case 'n':
        m_token.push(kLF);
        return kTokenData;
    case 'R':
    case 'r':
        m_token.push(kCR);
        return kTokenData;
    case 'X':
    case 'x': {
        // Two characters are taken whatever they are. A leading blank is
        // skipped, then hex digits count up to the first other character.
        // Without any hex digit ("\xZZ", "\x" before a line end and a
        // non-hex character) the byte is 0x00.
        char text[2];
        text[0] = NextChar();
        text[1] = NextChar();
        int i = isBlank(text[0]) ? 1 : 0;
        int value = 0;
        for (; i < 2 && korvel::HexDigitValue(text[i]) >= 0; ++i)
            value = value * 16 + korvel::HexDigitValue(text[i]);
        m_token.clear();
        m_token.push(static_cast<char>(value));
        return kTokenData;
    }
    case '\\':
        m_token.push('\\');
        return kTokenData;
    case '<':
        return readKeyword();
    default:
        return kTokenError; // the character (or the end of the input) is consumed
    }
}

int SeqCompileClass::readKeyword()
{
    ReadWord('>');
    // Every keyword has 12 characters or fewer. Keywords are distinct, so
    // looking them up by length gives what testing them in turn gives.
    const std::size_t n = m_token.size();
    if (n >= 1 && n <= 12) {
        char word[12];
        for (std::size_t i = 0; i < n; ++i)
            word[i] = upper(m_token.data()[i]);
        const std::string_view w(word, n);
        switch (n) {
        case 1:
            switch (word[0]) {
            case 'C':
                return kTokenCommentStart;
            case 'E':
                return kTokenCommentEnd;
            case 'Y':
                return dataToken(m_year2);
            case 'M':
                return dataToken(m_month);
            case 'D':
                return dataToken(m_day);
            case 'H':
                return dataToken(m_hour);
            default:
                break;
            }
            break;
        case 2:
            if (w == "LY")
                return dataToken(m_year4);
            if (w == "CR")
                return dataToken("\r");
            if (w == "LF")
                return dataToken("\n");
            if (w == "FF")
                return dataToken("\xFF");
            break;
        case 3:
            if (w == "END")
                return kTokenSequenceEnd;
            if (w == "ESC")
                return dataToken("\x1B");
            if (w == "MIN")
                return dataToken(m_minute);
            if (w == "SPC")
                return dataToken(" ");
            break;
        case 7:
            if (w == "COMMENT")
                return kTokenCommentStart;
            break;
        case 11:
            if (w == "CHECK_START")
                return kTokenCheckStart;
            if (w == "END_COMMENT")
                return kTokenCommentEnd;
            break;
        case 12:
            if (w == "CHECK_INSERT")
                return kTokenCheckInsert;
            break;
        default:
            break;
        }
    }
    if (n > 0 && isDigit(m_token.data()[0]))
        return decimalByte();
    return kTokenError;
}

// The keyword word begins with a digit: decimal digits up to the first other
// character, modulo 256, become one byte.
int SeqCompileClass::decimalByte()
{
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < m_token.size() && isDigit(m_token.data()[i]); ++i)
        value = value * 10 + static_cast<std::uint64_t>(m_token.data()[i] - '0');
    m_token.clear();
    m_token.push(static_cast<char>(value & 0xFF));
    return kTokenData;
}

// ---------------------------------------------------------------- compiler

void SeqCompileClass::takeDateTime()
{
    const korvel::LocalTime t = korvel::clock().localNow();
    std::snprintf(m_year4, sizeof m_year4, "%d", t.year);
    std::snprintf(m_year2, sizeof m_year2, "%d", t.year - 2000);
    std::snprintf(m_month, sizeof m_month, "%d", t.month);
    std::snprintf(m_day, sizeof m_day, "%d", t.day);
    std::snprintf(m_hour, sizeof m_hour, "%d", t.hour);
    std::snprintf(m_minute, sizeof m_minute, "%d", t.minute);
}

void SeqCompileClass::resetState(std::vector<std::string>* messages)
{
    m_position = 0;
    m_line = 0;
    m_current = 0;
    m_errorCount = 0;
    m_checksumActive = false;
    m_inSequence = false;
    m_reread = false;
    m_inCommentBlock = false;
    m_checksum = 0xFF;
    m_token.clear();
    m_output.clear();
    if (Output.Length() > 0)
        Output.SetLength(0);
    takeDateTime();
    m_messages = messages;
}

void SeqCompileClass::PrepareInput(const std::vector<std::string>& source)
{
    m_position = 0;
    m_line = 0;
    m_current = 0;
    m_reread = false;
    // CP1250 never needs more bytes than UTF-8: the sizes of the lines plus
    // one CR each bound the input.
    std::size_t total = 0;
    for (const std::string& line : source)
        total += line.size() + 1;
    if (total > static_cast<std::size_t>(kMaxInput))
        total = static_cast<std::size_t>(kMaxInput);
    if (m_input.Length() > 0)
        m_input.SetLength(0);
    m_input.ReserveSpare(static_cast<int>(total));
    char* const begin = m_input.Data();
    char* d = begin;
    std::size_t used = 0;
    for (const std::string& line : source) {
        if (used + line.size() + 1 > total)
            break; // a source beyond kMaxInput is cut at a whole line
        // A line is a text: it ends at its first zero byte.
        const char* p = line.data();
        const std::size_t size = line.size();
        std::size_t i = 0;
        while (i + 8 <= size) {
            const std::uint64_t w = load8(p + i);
            if ((w & ~kLow7) | bytesEqual(w, 0))
                break; // a byte of 0x80 or above, or a zero byte
            std::memcpy(d, p + i, 8);
            d += 8;
            i += 8;
        }
        while (i < size && p[i] != 0 && static_cast<std::uint8_t>(p[i]) < 0x80)
            *d++ = p[i++];
        if (i < size && p[i] != 0) {
            std::string_view rest(p + i, size - i);
            const std::size_t nul = rest.find('\0');
            if (nul != std::string_view::npos)
                rest = rest.substr(0, nul);
            d = korvel::WriteAnsiFromUtf8(d, rest);
        }
        *d++ = kCR;
        used += size + 1;
    }
    m_input.SetLength(static_cast<int>(d - begin));
}

void SeqCompileClass::AddMessage(const char* text)
{
    ++m_errorCount;
    if (m_messages)
        m_messages->push_back(std::to_string(m_line) + ": " + text);
}

bool SeqCompileClass::Compile(const std::vector<std::string>& source, std::vector<std::string>* messages)
{
    resetState(messages);
    PrepareInput(source);

    while (inputRemains() && m_errorCount < kMessageLimit) {
        if (m_inCommentBlock) {
            if (!skipCommentBlock())
                AddMessage(kMsgCommentUnterminated);
            m_inCommentBlock = false;
        }
        switch (NextToken()) {
        case kTokenEnd:
        case kTokenLineComment:
            break;
        case kTokenSequenceStart:
            m_inSequence = true;
            break;
        case kTokenSequenceEnd:
            m_inSequence = false;
            break;
        case kTokenCheckStart:
            if (m_checksumActive) {
                AddMessage(kMsgDoubleCheckStart);
            } else {
                m_checksumActive = true;
                m_checksum = 0xFF;
            }
            break;
        case kTokenCheckInsert:
            if (!m_checksumActive) {
                AddMessage(kMsgCheckInsertWithoutStart);
            } else {
                // Two upper-case hex characters; they belong to no region.
                static constexpr char kHex[] = "0123456789ABCDEF";
                m_checksumActive = false;
                m_output.push(kHex[m_checksum >> 4]);
                m_output.push(kHex[m_checksum & 0x0F]);
            }
            break;
        case kTokenCommentStart:
            m_inCommentBlock = true;
            break;
        case kTokenCommentEnd:
            m_inCommentBlock = false;
            break;
        case kTokenData:
            m_output.append(m_token);
            if (m_checksumActive) {
                for (const char ch : m_token.view())
                    m_checksum = static_cast<std::uint8_t>(m_checksum ^ static_cast<std::uint8_t>(ch));
            }
            break;
        default:
            AddMessage(kMsgUnknown);
            break;
        }
    }
    Output.AppendBytes(m_output.data(), static_cast<int>(m_output.size()));

    if (m_inSequence) {
        AddMessage(kMsgNoEndMarker);
    } else if (m_errorCount == 0) {
        if (Output.Length() > 0) {
            AddMessage(kMsgSuccess);
            return true;
        }
        AddMessage(kMsgEmpty);
    }
    const std::string closing = "Wykryto: " + std::to_string(m_errorCount) + " błędów.";
    AddMessage(closing.c_str());
    return false;
}

// ---------------------------------------------------------------- files and description

void SeqCompileClass::LoadSourceFile(std::vector<std::string>& lines) const
{
    if (FileName.empty())
        return;
    iBuffer file;
    if (!file.LoadFromFile(FileName.c_str()))
        return;
    // CR and NUL end a line; the LF of a CR LF pair is dropped. A LF that
    // follows no CR also ends a line, so files with bare LF line ends keep
    // their lines (and a line comment does not swallow the rest of the file).
    const char* data = file.Data();
    const int length = file.Length();
    std::string current;
    char previous = 0;
    for (int i = 0; i < length; ++i) {
        const char c = data[i];
        if (c == kCR || c == 0 || (c == kLF && previous != kCR)) {
            lines.push_back(korvel::Utf8FromAnsi(current));
            current.clear();
        } else if (c != kLF) {
            current.push_back(c);
        }
        previous = c;
    }
    if (!current.empty())
        lines.push_back(korvel::Utf8FromAnsi(current));
}

bool SeqCompileClass::SaveSourceFile(const std::vector<std::string>& lines) const
{
    if (FileName.empty())
        return false;
    iBuffer file;
    for (const std::string& line : lines) {
        const std::string ansi = korvel::AnsiFromUtf8(line);
        file.AppendBytes(ansi.data(), static_cast<int>(ansi.size()));
        file.Append("\r\n");
    }
    return file.SaveToFile(FileName.c_str());
}

void SeqCompileClass::GetDescription(std::vector<std::string>& lines)
{
    for (const char* line : kDescription)
        lines.emplace_back(line);
}
