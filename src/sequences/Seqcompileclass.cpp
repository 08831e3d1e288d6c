#include "sequences/Seqcompileclass.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/Clock.h"
#include "sequences/Conversion.h"

namespace {

constexpr char kCR = 0x0D;
constexpr char kLF = 0x0A;
constexpr char kSpace = 0x20;
constexpr std::uint8_t kEsc = 0x1B;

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

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Whitespace as the C library's %x conversion skips it.
bool isBlank(char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// A plain byte inside a sequence: appended to the token as it stands.
bool isPlain(char c)
{
    const auto b = static_cast<std::uint8_t>(c);
    return b >= 0x21 && b <= 0x7F && c != '\'' && c != '\\';
}

// Empties a buffer without zero-filling its whole storage (a token that was
// once large must not make every later token cost its capacity).
void empty(iBuffer& b)
{
    if (b.Length() > 0)
        b.SetLength(0);
}

}  // namespace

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
    empty(m_token);
    if (terminator >= 0) {
        const char term = static_cast<char>(terminator);
        if (m_reread) {
            const char c = NextChar();
            if (c == 0 || c == term)
                return;
            m_token.AppendByte(static_cast<std::uint8_t>(c));
        }
        // The input holds no zero byte, so the word runs to the terminator or
        // to the end of the input; copy it in one piece and count its line ends.
        const char* data = m_input.Data();
        const int length = m_input.Length();
        const void* hit = m_position < length
                              ? std::memchr(data + m_position, term, static_cast<std::size_t>(length - m_position))
                              : nullptr;
        const int stop = hit ? static_cast<int>(static_cast<const char*>(hit) - data) : length;
        const int count = stop - m_position;
        if (count > 0) {
            m_token.AppendBytes(data + m_position, count);
            if (term != kCR) {
                const char* p = data + m_position;
                const char* end = data + stop;
                while ((p = static_cast<const char*>(std::memchr(p, kCR, static_cast<std::size_t>(end - p))))) {
                    ++m_line;
                    ++p;
                }
            }
            m_position = stop;
            m_current = data[stop - 1];
        }
        NextChar();  // the terminator, or 0 at the end of the input
        return;
    }
    char c = NextChar();
    while (c == kSpace)
        c = NextChar();
    while (isAsciiLetterOrDigit(c)) {
        m_token.AppendByte(static_cast<std::uint8_t>(c));
        c = NextChar();
    }
    if (c != kSpace)
        m_reread = true;
}

bool SeqCompileClass::MatchKeyword(const char* keyword) const
{
    const std::size_t n = std::strlen(keyword);
    if (static_cast<std::size_t>(m_token.Length()) != n)
        return false;
    const char* t = m_token.Data();
    for (std::size_t i = 0; i < n; ++i)
        if (upper(t[i]) != upper(keyword[i]))
            return false;
    return true;
}

void SeqCompileClass::setToken(const char* text)
{
    empty(m_token);
    m_token.Append(text);
}

// ---------------------------------------------------------------- lexer

bool SeqCompileClass::skipCommentBlock()
{
    for (;;) {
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
    empty(m_token);
    return m_inSequence ? tokenInside() : tokenOutside();
}

int SeqCompileClass::tokenOutside()
{
    const char* data = m_input.Data();
    const int length = m_input.Length();
    for (;;) {
        // Everything but a backslash and a lower-case 's' is ignored; skip it in one sweep.
        if (!m_reread) {
            int p = m_position;
            while (p < length && data[p] != '\\' && data[p] != 's') {
                if (data[p] == kCR)
                    ++m_line;
                ++p;
            }
            if (p > m_position) {
                m_current = data[p - 1];
                m_position = p;
            }
        }
        char c = NextChar();
        if (c == 0)
            return kTokenEnd;
        if (c == '\\') {
            c = NextChar();
            if (c == '<') {
                ReadWord('>');
                if (MatchKeyword("comment") || MatchKeyword("c"))
                    skipCommentBlock();  // an unterminated block outside a sequence ends silently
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
        // Runs of plain characters go into the token in one piece.
        if (!m_reread) {
            int p = m_position;
            while (p < length && isPlain(data[p]))
                ++p;
            if (p > m_position) {
                m_token.AppendBytes(data + m_position, p - m_position);
                m_current = data[p - 1];
                m_position = p;
            }
        }
        const char c = NextChar();
        const auto b = static_cast<std::uint8_t>(c);
        if (c == kSpace)
            continue;
        if (c == kCR || c == kLF) {
            if (m_token.Length() > 0)
                return kTokenData;
            continue;
        }
        if (c == 0)
            return m_token.Length() > 0 ? kTokenData : kTokenEnd;
        if (b < 0x20 || b >= 0x80) {
            if (m_token.Length() > 0)
                return kTokenData;
            continue;
        }
        if (c == '\'') {
            if (m_token.Length() > 0) {
                m_reread = true;
                return kTokenData;
            }
            ReadWord('\'');
            m_token.ToMazovia();
            return kTokenData;
        }
        if (c == '\\') {
            if (m_token.Length() > 0) {
                m_reread = true;
                return kTokenData;
            }
            const int kind = readEscape();
            if (kind != kTokenData)
                return kind;
            continue;
        }
        m_token.AppendByte(b);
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
        empty(m_token);
        return kTokenLineComment;
    case 'E':
    case 'e':
        m_token.AppendByte(kEsc);
        return kTokenData;
    case 'F':
    case 'f':
        m_token.AppendByte(0xFF);
        return kTokenData;
    case 'N':
    case 'n':
        m_token.AppendByte(0x0A);
        return kTokenData;
    case 'R':
    case 'r':
        m_token.AppendByte(0x0D);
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
        for (; i < 2 && hexValue(text[i]) >= 0; ++i)
            value = value * 16 + hexValue(text[i]);
        empty(m_token);
        m_token.AppendByte(static_cast<std::uint8_t>(value));
        return kTokenData;
    }
    case '\\':
        m_token.AppendByte(0x5C);
        return kTokenData;
    case '<':
        return readKeyword();
    default:
        return kTokenError;  // the character (or the end of the input) is consumed
    }
}

int SeqCompileClass::readKeyword()
{
    ReadWord('>');
    if (MatchKeyword("check_start"))
        return kTokenCheckStart;
    if (MatchKeyword("check_insert"))
        return kTokenCheckInsert;
    if (MatchKeyword("end"))
        return kTokenSequenceEnd;
    if (MatchKeyword("comment") || MatchKeyword("c"))
        return kTokenCommentStart;
    if (MatchKeyword("end_comment") || MatchKeyword("e"))
        return kTokenCommentEnd;

    struct Text {
        const char* keyword;
        const char* value;
    };
    const char esc[] = {static_cast<char>(kEsc), 0};
    const char cr[] = {kCR, 0};
    const char lf[] = {kLF, 0};
    const char ff[] = {static_cast<char>(0xFF), 0};
    const char spc[] = {kSpace, 0};
    const Text texts[] = {
        {"esc", esc},    {"y", m_year2}, {"ly", m_year4}, {"m", m_month}, {"d", m_day},  {"h", m_hour},
        {"min", m_minute}, {"cr", cr},   {"lf", lf},      {"ff", ff},     {"spc", spc},
    };
    for (const Text& t : texts) {
        if (MatchKeyword(t.keyword)) {
            setToken(t.value);
            return kTokenData;
        }
    }
    if (m_token.Length() > 0 && isDigit(m_token.Data()[0])) {
        // Decimal digits up to the first other character, modulo 256.
        std::uint64_t value = 0;
        for (int i = 0; i < m_token.Length() && isDigit(m_token.Data()[i]); ++i)
            value = value * 10 + static_cast<std::uint64_t>(m_token.Data()[i] - '0');
        empty(m_token);
        m_token.AppendByte(static_cast<std::uint8_t>(value & 0xFF));
        return kTokenData;
    }
    return kTokenError;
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
    m_checksumRegion.Clear();
    m_token.Clear();
    Output.Clear();
    takeDateTime();
    m_messages = messages;
}

void SeqCompileClass::PrepareInput(const std::vector<std::string>& source)
{
    m_input.Clear();
    m_position = 0;
    m_line = 0;
    m_current = 0;
    m_reread = false;
    std::size_t total = 0;
    for (const std::string& line : source)
        total += line.size() + 1;
    if (total < static_cast<std::size_t>(1) << 30)
        m_input.ReserveSpare(static_cast<int>(total));
    for (const std::string& line : source) {
        // A line is a text: it ends at its first zero byte.
        std::string_view text(line);
        const std::size_t nul = text.find('\0');
        if (nul != std::string_view::npos)
            text = text.substr(0, nul);
        bool ascii = true;
        for (const char ch : text) {
            if (static_cast<std::uint8_t>(ch) >= 0x80) {
                ascii = false;
                break;
            }
        }
        if (ascii) {
            m_input.AppendBytes(text.data(), static_cast<int>(text.size()));
        } else {
            const std::string ansi = korvel::AnsiFromUtf8(text);
            m_input.AppendBytes(ansi.data(), static_cast<int>(ansi.size()));
        }
        m_input.AppendByte(static_cast<std::uint8_t>(kCR));
    }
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
                m_checksumRegion.Clear();
            }
            break;
        case kTokenCheckInsert:
            if (!m_checksumActive) {
                AddMessage(kMsgCheckInsertWithoutStart);
            } else {
                m_checksumActive = false;
                iBuffer hex;
                Output.Append(hex.FormatByteHex(m_checksumRegion.Xor(0, 0xFF)));
            }
            break;
        case kTokenCommentStart:
            m_inCommentBlock = true;
            break;
        case kTokenCommentEnd:
            m_inCommentBlock = false;
            break;
        case kTokenData:
            Output.Append(m_token);
            if (m_checksumActive)
                m_checksumRegion.Append(m_token);
            break;
        default:
            AddMessage(kMsgUnknown);
            break;
        }
    }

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
