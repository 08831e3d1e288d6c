// Soak run: many printer readouts and many .bin file sends against one
// korvel-sim, in one process, as a technician's long day would be. Resident
// memory and open descriptors are sampled along the way; growth after the
// warm-up and every failed operation are reported.
//   bench_soak [--readouts N] [--sends N]   (defaults 10000 each)
// Exit status 0 when nothing failed, 1 when an operation failed, 2 when the
// simulator could not be started.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "connection/Fiscalbiblio.h"
#include "link/Drukarka.h"
#include "platform/MapForm.h"
#include "ports/ComMap.h"

namespace {

// Used both for the simulator's command line and for opening the port, so the two ends keep the
// same speed.
constexpr int kSpeed = 38400;

// The second field of statm is the resident size in pages; 2500 pages of 4096 bytes give 2500 * 4
// = 10000 kB. If the file can't be read, the result is 0.
long residentKb()
{
    std::ifstream in("/proc/self/statm");
    long size = 0;
    long resident = 0;
    in >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// The count includes the descriptor the directory iterator itself holds; as each sample has it, it
// cancels out when samples are compared. An error ends the walk instead of throwing.
int openDescriptors()
{
    int n = 0;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator("/proc/self/fd", ec);
         it != std::filesystem::directory_iterator(); it.increment(ec))
        ++n;
    return n;
}

// Owns the simulator process: the destructor ends and reaps it, so keep one object per child, as a
// copy would signal the same pid again.
struct Sim {
    pid_t pid = -1;
    std::string device;
    bool start()
    {
        int out[2];
        // Close-on-exec drops both pipe ends in the simulator; the copy dup2 puts on descriptor 1
        // lacks that flag and stays open as its standard output.
        if (::pipe2(out, O_CLOEXEC) != 0)
            return false;
        pid = ::fork();
        // When exec fails the child exits with 127, which closes the pipe, so the parent reads end
        // of file and start() returns false.
        if (pid == 0) {
            ::dup2(out[1], 1);
            const std::string program = std::string(KORVEL_BINARY_DIR) + "/sim/korvel-sim";
            const std::string speed = std::to_string(kSpeed);
            ::execl(program.c_str(), program.c_str(), "--predkosc", speed.c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        char c = 0;
        pollfd p{out[0], POLLIN, 0};
        // Takes the first output line as the device path. The 5 s limit applies to each wait for a
        // byte, not to the whole line.
        while (::poll(&p, 1, 5000) > 0 && ::read(out[0], &c, 1) == 1 && c != '\n')
            device += c;
        ::close(out[0]);
        return device.rfind("/dev/", 0) == 0;
    }
    ~Sim()
    {
        // pid is still -1 if no child was made, and kill(-1) would signal every process the user
        // may signal.
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
    }
};

struct Sample {
    int done;
    long rssKb;
    int fds;
};

void report(const char* what, const std::vector<Sample>& samples, int failures, double seconds)
{
    if (samples.empty())
        return;
    // samples[0] is taken before any work, so the second sample, after about a tenth of the run,
    // is the baseline for growth.
    const Sample& warm = samples.size() > 1 ? samples[1] : samples[0];
    const Sample& last = samples.back();
    std::printf(
        "%s: %d done, %d failed, %.1f s (%.2f ms each); resident %ld kB after warm-up (%d), %ld kB at "
        "the end: growth %ld kB; descriptors %d -> %d\n",
        what, last.done, failures, seconds, last.done > 0 ? seconds * 1000.0 / last.done : 0.0, warm.rssKb,
        warm.done, last.rssKb, last.rssKb - warm.rssKb, warm.fds, last.fds);
}

} // namespace

int main(int argc, char** argv)
{
    korvel::InstallComMapResolver(); // "comN" names resolve through the COM map
    int readouts = 10000;
    int sends = 10000;
    // Options are read in name and value pairs; an unknown pair or a last name without a value is
    // ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--readouts") == 0)
            readouts = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--sends") == 0)
            sends = std::atoi(argv[i + 1]);
    }
    Sim sim;
    if (!sim.start()) {
        std::fprintf(stderr, "bench_soak: korvel-sim did not start\n");
        return 2;
    }
    const std::string name = "com" + std::to_string(korvel::ComMap::registerTransient(sim.device));
    std::printf("korvel-sim on %s (%s), %d baud\n", sim.device.c_str(), name.c_str(), kSpeed);
    int failed = 0;

    // Readouts, each opening and closing the port as the main window does.
    {
        std::vector<Sample> samples{{0, residentKb(), openDescriptors()}};
        int failures = 0;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 1; i <= readouts; ++i) {
            korvel::MapForm fields(korvel::MapForm::Names::Any);
            if (ReadPrinterIntoWindow(fields, name, kSpeed) != 1)
                ++failures;
            // The max avoids a modulo by zero below 10 readouts. With 25 the step is 2, and the
            // second condition adds the final sample at 25.
            if (i % std::max(1, readouts / 10) == 0 || i == readouts)
                samples.push_back({i, residentKb(), openDescriptors()});
        }
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        report("readouts", samples, failures, s);
        failed += failures;
    }

    // File sends of a .bin file of four frames on one open port.
    {
        iBuffer file;
        for (const char* payload : {"0#v", "0#c", "0#e", "0#s"}) {
            // The checksum is the XOR of the payload bytes, starting from 0xFF: "0#v" gives
            // FF^30^23^76 = 9A, sent as two hex digits after the payload.
            unsigned sum = 0xFF;
            for (const char* p = payload; *p; ++p)
                sum ^= static_cast<unsigned char>(*p);
            char frame[32];
            std::snprintf(frame, sizeof frame, "\x1bP%s%02X\x1b\\", payload, sum & 0xFF);
            file.AppendBytes(frame, static_cast<int>(std::strlen(frame)));
        }
        DrukarkaClass printer;
        printer.SetPort(name.c_str(), kSpeed);
        printer.SetQuestionAnswer(true);
        if (!printer.OpenPort()) {
            std::fprintf(stderr, "bench_soak: the port did not open\n");
            return 1;
        }
        std::vector<Sample> samples{{0, residentKb(), openDescriptors()}};
        int failures = 0;
        std::vector<char> answer(4096);
        const auto start = std::chrono::steady_clock::now();
        for (int i = 1; i <= sends; ++i) {
            if (!printer.SendSequence(file, 1))
                ++failures;
            // The answer is read after each send, even a failed one; only SendSequence's result
            // counts towards failures.
            printer.ReadAnswer(answer.data(), static_cast<int>(answer.size()));
            if (i % std::max(1, sends / 10) == 0 || i == sends)
                samples.push_back({i, residentKb(), openDescriptors()});
        }
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        printer.ClosePort();
        report("file sends", samples, failures, s);
        failed += failures;
    }
    return failed == 0 ? 0 : 1;
}
