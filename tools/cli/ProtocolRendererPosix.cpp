// Painting the protocol on POSIX: korvel-protocol (beside korvel-cli, or in
// ../lib/korvel/ of an installed program) is started without a shell on a
// private temporary copy of the filled HTML, and stopped when it does not end.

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

#include "ProtocolRenderer.h"
#include "platform/ProgramFolder.h"

extern char** environ;

namespace {

constexpr const char* kRenderer = "korvel-protocol";
constexpr int kRendererPollMs = 10;
constexpr int kRendererBudgetMs = 60000;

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

bool RenderProtocolPdf(const std::string& html, const std::string& base, const std::string& pdf,
                       std::string& why)
{
    const std::string renderer = rendererPath();
    if (renderer.empty()) {
        why = std::string("brak programu ") + kRenderer + " obok korvel-cli";
        return false;
    }
    TempHtml temp;
    if (!temp.write(html)) {
        why = std::string("nie można zapisać pliku tymczasowego: ") + std::strerror(errno);
        return false;
    }
    if (!render(renderer, temp.path(), base, pdf)) {
        why = "nie udało się utworzyć protokołu " + pdf;
        return false;
    }
    return true;
}
