/*
 * Keeps the program's settings in one shared object and moves them to and from a text of key=value
 * lines. A single table ties each key to a member of ConfigType, and both LoadConfig and
 * ConfigText walk it, so a setting added there is read and written without further code. Texts are
 * UTF-8 in memory and CP1250 in the file, converted at that border. Reading prefers the file in
 * the settings folder and falls back to the one in the program folder; the write path is in the
 * settings folder.
 */
#include "app/Config.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/AtomicFile.h"
#include "platform/ProgramFolder.h"

namespace {

constexpr const char* kConfigFileName = "config.kvl";

// The member's name is also the key in the file, so renaming a member changes the key, and a value
// saved under the old one is then skipped on load. Each macro fills just the member pointer that
// fits its kind.
#define KV_TEXT(name) {#name, ConfigKind::Text, &ConfigType::name, nullptr, nullptr}
#define KV_INT(name) {#name, ConfigKind::Int, nullptr, &ConfigType::name, nullptr}
#define KV_FLAG(name) {#name, ConfigKind::Flag, nullptr, nullptr, &ConfigType::name}

// The order of the rows is the order of the lines in the written file. The End row stops the
// loops, which test the kind before they touch a key or a member pointer.
const ConfigRow kTable[] = {
    KV_TEXT(ListPath),     KV_INT(ListTop),        KV_INT(ListLeft),       KV_INT(ListWidth),
    KV_INT(ListHeight),    KV_FLAG(ListShowing),   KV_INT(MainTop),        KV_INT(MainLeft),
    KV_INT(MainWidth),     KV_INT(MainHeight),     KV_TEXT(PodPath),       KV_TEXT(PodFile),
    KV_INT(PodTop),        KV_INT(PodLeft),        KV_INT(PodWidth),       KV_INT(PodHeight),
    KV_FLAG(PodShowing),   KV_TEXT(EditPath),      KV_TEXT(EditFile),      KV_INT(EditTop),
    KV_INT(EditLeft),      KV_INT(EditWidth),      KV_INT(EditHeight),     KV_FLAG(EditShowing),
    KV_TEXT(EditSeqPath),  KV_TEXT(EditSeqFile),   KV_INT(EditSeqTop),     KV_INT(EditSeqLeft),
    KV_INT(EditSeqWidth),  KV_INT(EditSeqHeight),  KV_FLAG(EditSeqShowing), KV_TEXT(SenderPath),
    KV_TEXT(SenderFile),   KV_INT(SenderTop),      KV_INT(SenderLeft),     KV_INT(SenderWidth),
    KV_INT(SenderHeight),  KV_FLAG(SenderShowing), KV_TEXT(FontInfoSet),   KV_INT(FontInfoCol),
    KV_INT(FontInfoSize),  KV_INT(FontInfoStyle),  KV_TEXT(FontEditSet),   KV_INT(FontEditCol),
    KV_INT(FontEditSize),  KV_INT(FontEditStyle),  KV_TEXT(FontWindSet),   KV_INT(FontWindCol),
    KV_INT(FontWindSize),  KV_INT(FontWindStyle),
    {nullptr, ConfigKind::End, nullptr, nullptr, nullptr},
};

#undef KV_TEXT
#undef KV_INT
#undef KV_FLAG

// The extra one is the End row. A row added or removed without changing kConfigFieldCount stops
// the build here.
static_assert(sizeof(kTable) / sizeof(kTable[0]) == kConfigFieldCount + 1);

// Unicode of CP1250 bytes 0x80..0xFF; 0 marks the five unassigned bytes.
constexpr char16_t kCp1250High[128] = {
    0x20AC, 0,      0x201A, 0,      0x201E, 0x2026, 0x2020, 0x2021, 0,      0x2030, 0x0160,
    0x2039, 0x015A, 0x0164, 0x017D, 0x0179, 0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0,      0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A, 0x00A0,
    0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7, 0x00A8, 0x00A9, 0x015E, 0x00AB,
    0x00AC, 0x00AD, 0x00AE, 0x017B, 0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6,
    0x00B7, 0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C, 0x0154, 0x00C1,
    0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7, 0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A,
    0x00CD, 0x00CE, 0x010E, 0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7,
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF, 0x0155, 0x00E1, 0x00E2,
    0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7, 0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED,
    0x00EE, 0x010F, 0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7, 0x0159,
    0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,
};

// Looks the character up in the table and turns its index into the byte: U+0141 stands at index
// 35, so it becomes 0x80 + 35 = 0xA3. A character that CP1250 lacks becomes '?'.
char toCp1250(char32_t cp)
{
    if (cp < 0x80)
        return static_cast<char>(cp);
    for (int i = 0; i < 128; ++i)
        if (kCp1250High[i] != 0 && kCp1250High[i] == cp)
            return static_cast<char>(0x80 + i);
    return '?';
}

// Writes at most three bytes, which reaches U+FFFF and so covers the 16-bit table values passed
// in. U+0142 gives 0xC5 0x82, and U+20AC gives 0xE2 0x82 0xAC.
void appendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// The integer reading of the settings: spaces skipped, one optional sign,
// decimal digits accumulated in 64 bits (wrapping), low 32 bits kept.
std::int32_t readInt(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    std::uint64_t value = 0;
    // Stops at the first character that is not a digit, so "12px" reads as 12, and a text without
    // digits reads as 0.
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        value = value * 10u + static_cast<std::uint64_t>(text[i] - '0');
        ++i;
    }
    // Negates in unsigned arithmetic, which cannot overflow: for "-5" the low 32 bits become
    // 0xFFFFFFFB, which is -5 as a signed number.
    if (negative)
        value = ~value + 1u;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value & 0xFFFFFFFFu));
}

// Takes the next line off the front of the text: the bytes before the next
// LF without a CR just before it. An empty line at the front (CR LF, a lone
// CR or LF) is an empty line. False at the end of the text.
bool nextLine(std::string_view& rest, std::string& line)
{
    // A single LF left at the end counts as the end of the text, not as one more empty line.
    if (rest.empty() || rest == "\n")
        return false;
    if (rest.size() > 1 && rest[0] == '\r') {
        line.clear();
        rest.remove_prefix(rest[1] == '\n' ? 2 : 1);
        return true;
    }
    if (rest.size() > 1 && rest[0] == '\n') {
        line.clear();
        rest.remove_prefix(1);
        return true;
    }
    const std::size_t lf = rest.find('\n');
    std::string_view l = rest.substr(0, lf);
    // This moves only the start of rest; l still points into the caller's text and stays valid
    // until it is copied into line.
    rest.remove_prefix(lf == std::string_view::npos ? rest.size() : lf + 1);
    if (!l.empty() && l.back() == '\r')
        l.remove_suffix(1);
    line.assign(l);
    // The line is a C text in the file's original readers: it ends at a zero byte.
    const std::size_t zero = line.find('\0');
    if (zero != std::string::npos)
        line.resize(zero);
    return true;
}

}  // namespace

ConfigType& Config()
{
    // Built on the first call and shared from then on: a change made through the returned
    // reference is seen by each later caller. Access to it is not locked.
    static ConfigType config;
    return config;
}

const ConfigRow* ConfigTable()
{
    // No length is returned, so a caller has to stop at the row whose kind is End.
    return kTable;
}

std::string Utf8ToCp1250(const std::string& utf8)
{
    std::string out;
    // Enough for any input, since each byte read yields at most one byte of output.
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        char32_t cp = 0;
        int extra = 0;
        // The lead byte tells how many continuation bytes follow and holds the top bits. For 0xC5
        // 0x82 cp starts as 5, then becomes 5 * 64 + 2 = 0x142, which is byte 0xB3 in CP1250. A
        // well-formed four-byte character has no CP1250 byte and ends as one '?'.
        if (b < 0x80) {
            cp = b;
        } else if ((b & 0xE0) == 0xC0) {
            cp = b & 0x1F;
            extra = 1;
        } else if ((b & 0xF0) == 0xE0) {
            cp = b & 0x0F;
            extra = 2;
        } else if ((b & 0xF8) == 0xF0) {
            cp = b & 0x07;
            extra = 3;
        } else {
            // A stray continuation byte or an impossible lead byte costs one '?' and is stepped
            // over, so the loop always advances.
            out.push_back('?');
            ++i;
            continue;
        }
        ++i;
        bool ok = true;
        for (int k = 0; k < extra; ++k, ++i) {
            if (i >= utf8.size() || (static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80) {
                // The byte that broke the sequence is not consumed; the outer loop reads it as a
                // new character. 0xC5 followed by 'A' gives "?A".
                ok = false;
                break;
            }
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i]) & 0x3F);
        }
        out.push_back(ok ? toCp1250(cp) : '?');
    }
    return out;
}

std::string Cp1250ToUtf8(const std::string& bytes)
{
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 4);
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            out.push_back(c);
        } else {
            // The unassigned bytes become '?', so a text holding one does not come back the same
            // after a load and a save.
            const char16_t u = kCp1250High[b - 0x80];
            appendUtf8(out, u != 0 ? u : U'?');
        }
    }
    return out;
}

// Fills config from the file line by line. Values are stored as they are met: when a later line
// makes it return false, the earlier ones stay changed. Keys absent from the file leave their
// members as they were, and of a repeated key the last line wins.
bool LoadConfig(const std::string& path, ConfigType& config)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened is no error: config keeps the values the caller gave it.
    if (!in)
        return true;
    const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return true;

    std::string_view rest(content);
    std::string line;
    while (nextLine(rest, line)) {
        // A line of fewer than three characters, such as an empty one, ends the reading as a
        // success; lines after it are not read.
        if (line.size() < 3)
            return true;
        const std::size_t start = line.find_first_not_of(' ');
        if (start == std::string::npos)
            return false;
        // The first '=' divides the line, so a value may contain more of them. Spaces before the
        // key are dropped, but those between the key and '=' stay in the key, which then matches
        // no row.
        const std::size_t eq = line.find('=', start);
        if (eq == std::string::npos)
            return false;
        const std::string key = line.substr(start, eq - start);
        const std::string value = line.substr(eq + 1);
        for (const ConfigRow* row = kTable; row->kind != ConfigKind::End; ++row) {
            if (key != row->key)
                continue;
            switch (row->kind) {
            case ConfigKind::Text: config.*(row->text) = Cp1250ToUtf8(value); break;
            case ConfigKind::Int: config.*(row->number) = readInt(value); break;
            // Any positive number sets the flag; 0, a negative number or a text without digits
            // clears it.
            case ConfigKind::Flag: config.*(row->flag) = readInt(value) > 0; break;
            case ConfigKind::End: break;
            }
            // The breaks above leave only the switch; this one ends the search, as the key has
            // found its row.
            break;
        }
    }
    return true;
}

std::string ConfigText(const ConfigType& config)
{
    // An empty text still writes its key and '=', which is longer than the short line at which
    // LoadConfig would stop.
    std::string out;
    for (const ConfigRow* row = kTable; row->kind != ConfigKind::End; ++row) {
        out += row->key;
        out += '=';
        switch (row->kind) {
        case ConfigKind::Text: out += Utf8ToCp1250(config.*(row->text)); break;
        case ConfigKind::Int: out += std::to_string(config.*(row->number)); break;
        case ConfigKind::Flag: out += (config.*(row->flag)) ? '1' : '0'; break;
        case ConfigKind::End: break;
        }
        out += "\r\n";
    }
    return out;
}

bool SaveConfig(const std::string& path, const ConfigType& config)
{
    const std::string text = ConfigText(config);
    return korvel::writeFileAtomically(path, text.data(), text.size());
}

std::string ConfigReadPath()
{
    const std::string own = korvel::joinPath(korvel::programFolder(), kConfigFileName);
    const std::string written = korvel::joinPath(korvel::settingsFolder(), kConfigFileName);
    // When both folders are the same there is nothing to choose. Otherwise the file in the
    // settings folder wins if it can be opened, so the program folder's file serves until a first
    // save has created the other.
    if (written != own) {
        std::ifstream probe(written, std::ios::binary);
        if (probe)
            return written;
    }
    return own;
}

std::string ConfigWritePath()
{
    return korvel::joinPath(korvel::settingsFolder(), kConfigFileName);
}
