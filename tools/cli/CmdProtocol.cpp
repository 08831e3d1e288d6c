#include "CmdProtocol.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "history/HistoryRecorder.h"
#include "history/Protocol.h"
#include "platform/ProgramFolder.h"

extern char** environ;

namespace {

constexpr const char* kName = "history";
constexpr const char* kRenderer = "korvel-protocol";
constexpr int kRendererPollMs = 10;
constexpr int kRendererBudgetMs = 60000;

// A positive decimal number, as the listing counts visits and operations (1 = first).
bool ordinal(const std::string& text, std::size_t& n)
{
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    n = static_cast<std::size_t>(std::stoul(text));
    return n > 0;
}

std::string rendererPath()
{
    const std::string exe = korvel::executableFolder();
    for (const std::string& p : {exe + kRenderer, exe + "../lib/korvel/" + kRenderer})
        if (::access(p.c_str(), X_OK) == 0)
            return p;
    return {};
}

// Holds the filled HTML in a file of its own for the renderer; removed at the end.
class TempHtml {
public:
    bool write(const std::string& html)
    {
        std::error_code ec;
        std::string pattern = (std::filesystem::temp_directory_path(ec) / "korvel-protokol-XXXXXX").string();
        if (ec)
            pattern = "/tmp/korvel-protokol-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        const int fd = ::mkstemp(name.data());
        if (fd < 0)
            return false;
        m_path = name.data();
        std::size_t done = 0;
        while (done < html.size()) {
            const ssize_t n = ::write(fd, html.data() + done, html.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                ::close(fd);
                return false;
            }
            done += static_cast<std::size_t>(n);
        }
        return ::close(fd) == 0;
    }
    const std::string& path() const { return m_path; }
    ~TempHtml()
    {
        if (!m_path.empty())
            ::unlink(m_path.c_str());
    }

private:
    std::string m_path;
};

// Runs the renderer (no shell: the paths go as they are); its own messages reach stderr.
bool render(const std::string& renderer, const std::string& html, const std::string& base,
            const std::string& pdf)
{
    std::vector<std::string> args{renderer, "--base", base, html, pdf};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, renderer.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    // A document of a few pages paints in well under a second; a renderer
    // that has not ended by then is stuck and is stopped, so the CLI never hangs.
    int status = 0;
    for (int waited = 0;; waited += kRendererPollMs) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        if (done < 0 && errno != EINTR)
            return false;
        if (waited >= kRendererBudgetMs) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            std::fprintf(stderr, "korvel-cli history: %s nie skończył w %d s\n", kRenderer,
                         kRendererBudgetMs / 1000);
            return false;
        }
        ::usleep(kRendererPollMs * 1000);
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

std::string HistoryProtocolOptionsError(const CliOptions& options)
{
    const bool protocol = options.values.count(kProtocolOption) != 0;
    const bool visit = options.values.count(kVisitOption) != 0;
    const bool operation = options.values.count(kOperationOption) != 0;
    if ((visit || operation) && !protocol)
        return "--visit i --operation działają tylko z --protocol";
    if (visit && operation)
        return "podaj --visit albo --operation, nie oba";
    if (protocol && options.values.at(kProtocolOption).empty())
        return "pusta nazwa pliku protokołu";
    if (protocol && options.flags.count("--csv"))
        return "--csv i --protocol wykluczają się";
    return {};
}

int RunHistoryProtocol(korvel::history::HistoryStore& store, const std::string& number,
                       const CliOptions& options)
{
    const std::optional<korvel::history::DeviceRow> device = store.Device(number);
    const std::vector<korvel::history::OperationRow> ops = store.Operations(number);
    if (!device || ops.empty()) {
        CliError(kName, "brak operacji urządzenia " + number + " w historii");
        return kCliNoAnswer;
    }
    korvel::protocol::ProtocolSubject subject;
    const std::vector<std::int64_t> visits = korvel::protocol::VisitsOf(ops);
    subject.id = visits.back();
    std::size_t n = 0;
    if (auto v = options.values.find(kVisitOption); v != options.values.end()) {
        if (!ordinal(v->second, n))
            return CliUsageError(kName, "--visit wymaga numeru wizyty od 1");
        if (n > visits.size()) {
            CliError(kName, "liczba wizyt urządzenia " + number + ": " + std::to_string(visits.size()));
            return kCliRefused;
        }
        subject.id = visits[n - 1];
    }
    if (auto o = options.values.find(kOperationOption); o != options.values.end()) {
        if (!ordinal(o->second, n))
            return CliUsageError(kName, "--operation wymaga numeru operacji od 1");
        if (n > ops.size()) {
            CliError(kName, "liczba operacji urządzenia " + number + ": " + std::to_string(ops.size()));
            return kCliRefused;
        }
        subject.operation = true;
        subject.id = ops[n - 1].id;
    }

    const korvel::protocol::ProtocolSettings settings = korvel::protocol::LoadProtocolSettings();
    std::string error;
    const std::string templatePath = korvel::protocol::FindProtocolTemplate(settings, error);
    korvel::protocol::TemplateFields fields;
    std::string html;
    if (templatePath.empty() ||
        !korvel::protocol::ProtocolFields(*device, ops, subject, settings, korvel::history::HistoryTimeNow(),
                                          fields) ||
        !korvel::protocol::MakeProtocolHtml(templatePath, fields, html, error)) {
        CliError(kName, error.empty() ? "nie można utworzyć protokołu" : error);
        return kCliRefused;
    }
    const std::string renderer = rendererPath();
    if (renderer.empty()) {
        CliError(kName, std::string("brak programu ") + kRenderer + " obok korvel-cli");
        return kCliNoAnswer;
    }
    TempHtml temp;
    if (!temp.write(html)) {
        CliError(kName, std::string("nie można zapisać pliku tymczasowego: ") + std::strerror(errno));
        return kCliNoAnswer;
    }
    const std::string base = std::filesystem::path(templatePath).parent_path().string();
    const std::string& pdf = options.values.at(kProtocolOption);
    if (!render(renderer, temp.path(), base, pdf)) {
        CliError(kName, "nie udało się utworzyć protokołu " + pdf);
        return kCliNoAnswer;
    }
    return kCliOk;
}
