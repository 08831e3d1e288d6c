#include "shell/Config.h"

#include "link/CodePage.h"
#include "link/Ibuffer.h"
#include "platform/AtomicFile.h"
#include "platform/FileReader.h"
#include "platform/ProgramFolder.h"

namespace {

constexpr const char* kConfigFileName = "config.kvl";

// clang-format off
#define KV_TEXT(name) {#name, ConfigKind::Text, &ConfigType::name, nullptr, nullptr}
#define KV_INT(name) {#name, ConfigKind::Int, nullptr, &ConfigType::name, nullptr}
#define KV_FLAG(name) {#name, ConfigKind::Flag, nullptr, nullptr, &ConfigType::name}
// clang-format on

const ConfigRow kTable[] = {
    KV_TEXT(ListPath),       KV_INT(ListTop),        KV_INT(ListLeft),
    KV_INT(ListWidth),       KV_INT(ListHeight),     KV_FLAG(ListShowing),
    KV_INT(MainTop),         KV_INT(MainLeft),       KV_INT(MainWidth),
    KV_INT(MainHeight),      KV_TEXT(PodPath),       KV_TEXT(PodFile),
    KV_INT(PodTop),          KV_INT(PodLeft),        KV_INT(PodWidth),
    KV_INT(PodHeight),       KV_FLAG(PodShowing),    KV_TEXT(EditPath),
    KV_TEXT(EditFile),       KV_INT(EditTop),        KV_INT(EditLeft),
    KV_INT(EditWidth),       KV_INT(EditHeight),     KV_FLAG(EditShowing),
    KV_TEXT(EditSeqPath),    KV_TEXT(EditSeqFile),   KV_INT(EditSeqTop),
    KV_INT(EditSeqLeft),     KV_INT(EditSeqWidth),   KV_INT(EditSeqHeight),
    KV_FLAG(EditSeqShowing), KV_TEXT(SenderPath),    KV_TEXT(SenderFile),
    KV_INT(SenderTop),       KV_INT(SenderLeft),     KV_INT(SenderWidth),
    KV_INT(SenderHeight),    KV_FLAG(SenderShowing), KV_TEXT(FontInfoSet),
    KV_INT(FontInfoCol),     KV_INT(FontInfoSize),   KV_INT(FontInfoStyle),
    KV_TEXT(FontEditSet),    KV_INT(FontEditCol),    KV_INT(FontEditSize),
    KV_INT(FontEditStyle),   KV_TEXT(FontWindSet),   KV_INT(FontWindCol),
    KV_INT(FontWindSize),    KV_INT(FontWindStyle),  {nullptr, ConfigKind::End, nullptr, nullptr, nullptr},
};

#undef KV_TEXT
#undef KV_INT
#undef KV_FLAG

static_assert(sizeof(kTable) / sizeof(kTable[0]) == kConfigFieldCount + 1);

// The integer reading of the settings: spaces skipped, one optional sign,
// decimal digits accumulated in 64 bits (wrapping), low 32 bits kept.
std::int32_t readInt(const std::string& text)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(korvel::LeadingInt(text) & 0xFFFFFFFF));
}

// Takes the next line off the front of the text: the bytes before the next
// LF without a CR just before it. An empty line at the front (CR LF, a lone
// CR or LF) is an empty line. False at the end of the text.
bool nextLine(std::string_view& rest, std::string& line)
{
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

// Far larger than any settings file (a few kilobytes): a file above it is
// not read at all, never a part of it.
constexpr std::size_t kMaxSettingsFileBytes = std::size_t{16} << 20;

} // namespace

ConfigType& Config()
{
    static ConfigType config;
    return config;
}

const ConfigRow* ConfigTable()
{
    return kTable;
}

bool LoadConfig(const std::string& path, ConfigType& config)
{
    // A missing or unreadable file changes nothing.
    std::string content;
    if (korvel::ReadRegularFile(path, content, kMaxSettingsFileBytes) != korvel::FileReadStatus::Ok)
        return true;

    std::string_view rest(content);
    std::string line;
    while (nextLine(rest, line)) {
        if (line.size() < 3)
            return true;
        const std::size_t start = line.find_first_not_of(' ');
        if (start == std::string::npos)
            return false;
        const std::size_t eq = line.find('=', start);
        if (eq == std::string::npos)
            return false;
        const std::string key = line.substr(start, eq - start);
        const std::string value = line.substr(eq + 1);
        for (const ConfigRow* row = kTable; row->kind != ConfigKind::End; ++row) {
            if (key != row->key)
                continue;
            switch (row->kind) {
            case ConfigKind::Text:
                config.*(row->text) = korvel::Utf8FromAnsi(value);
                break;
            case ConfigKind::Int:
                config.*(row->number) = readInt(value);
                break;
            case ConfigKind::Flag:
                config.*(row->flag) = readInt(value) > 0;
                break;
            case ConfigKind::End:
                break;
            }
            break;
        }
    }
    return true;
}

std::string ConfigText(const ConfigType& config)
{
    std::string out;
    for (const ConfigRow* row = kTable; row->kind != ConfigKind::End; ++row) {
        out += row->key;
        out += '=';
        switch (row->kind) {
        case ConfigKind::Text:
            out += korvel::AnsiFromUtf8(config.*(row->text));
            break;
        case ConfigKind::Int:
            out += std::to_string(config.*(row->number));
            break;
        case ConfigKind::Flag:
            out += (config.*(row->flag)) ? '1' : '0';
            break;
        case ConfigKind::End:
            break;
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
    return korvel::settingsReadPath(kConfigFileName);
}

std::string ConfigWritePath()
{
    return korvel::settingsWritePath(kConfigFileName);
}
