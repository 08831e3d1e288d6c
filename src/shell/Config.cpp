#include "shell/Config.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <new>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "link/CodePage.h"
#include "link/Ibuffer.h"
#include "platform/AtomicFile.h"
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

// Everything an open file holds, or nothing on a read error (an I/O error,
// a file that turns out not to be readable) or when it is far too large for
// a settings file: never a part.
std::optional<std::string> readAll(int fd)
{
    std::string bytes;
    char chunk[4096];
    try {
        for (;;) {
            const ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n > 0) {
                bytes.append(chunk, static_cast<std::size_t>(n));
            } else if (n == 0) {
                return bytes;
            } else if (errno != EINTR) {
                return std::nullopt;
            }
        }
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

// The whole settings file, or nothing when it cannot be read. Only a regular
// file counts: a folder, a named pipe or a device is not read (a pipe without
// a writer would block the start for ever), and the file is opened without
// blocking, in case it was replaced by one in between.
std::optional<std::string> readSettingsFile(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    std::optional<std::string> content;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        content = readAll(fd);
    ::close(fd);
    return content;
}

bool isReadableRegularFile(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), R_OK) == 0;
}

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
    const std::optional<std::string> file = readSettingsFile(path);
    if (!file)
        return true;
    const std::string& content = *file;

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
    std::string own = korvel::joinPath(korvel::programFolder(), kConfigFileName);
    std::string written = korvel::joinPath(korvel::settingsFolder(), kConfigFileName);
    // Only looked at, never opened: a named pipe there must not block.
    if (written != own && isReadableRegularFile(written))
        return written;
    return own;
}

std::string ConfigWritePath()
{
    return korvel::joinPath(korvel::settingsFolder(), kConfigFileName);
}
