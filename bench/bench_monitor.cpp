// Resident memory of the program's windows before and after the log monitor
// took a number of exchange lines (default 100,000), in-process and offscreen:
// the windows are created as at program start, the monitor is shown and
// connected to the main printer object's log, and the lines go through that
// log as an exchange would send them. The program folder is a temporary one.
// Prints "lines N", "rss_start_mb X", "rss_lines_mb Y" and "seconds S".
//
//   QT_QPA_PLATFORM=offscreen bench_monitor [LINES]

#include <QApplication>
#include <QPlainTextEdit>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "app/Korvelmain.h"
#include "logs/Listing.h"
#include "platform/ProgramFolder.h"
#include "platform/QtDialogs.h"

namespace {

double rssMb()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            double kb = 0;
            status >> kb;
            return kb / 1024;
        }
        status.ignore(1 << 16, '\n');
    }
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    const long lines = argc > 1 ? std::atol(argv[1]) : 100000;
    QApplication app(argc, argv);
    std::error_code ec;
    const auto folder =
        std::filesystem::temp_directory_path() / ("korvel-bench-monitor-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder, ec);
    korvel::setProgramFolder(folder.string());
    int rc = 0;
    {
        auto windows = CreateApplicationWindows(korvel::appDialogs());
        windows->ListingForm->show();
        windows->KorvelForm->ConnectLog();
        QCoreApplication::processEvents();
        const double start = rssMb();
        LoggingClass& log = windows->KorvelForm->Printer().Log();
        const auto t0 = std::chrono::steady_clock::now();
        for (long i = 0; i < lines; ++i) {
            log.Add("<COM1><,> Zapytanie: [x1B]P1$lTowar testowy 1gr[x0D]1[x0D]A/0.01/0.01/C5[x1B]\\ nr " +
                    std::to_string(i));
            if (i % 1000 == 0)
                QCoreApplication::processEvents();
        }
        QCoreApplication::processEvents();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        const double after = rssMb();
        auto* screen = windows->ListingForm->findChild<QPlainTextEdit*>(QStringLiteral("EEkran"));
        if (!screen || screen->blockCount() < lines)
            rc = 1; // the monitor did not take the lines
        std::printf("lines %ld\nrss_start_mb %.1f\nrss_lines_mb %.1f\nseconds %.2f\n", lines, start, after,
                    seconds);
        // The windows go without a close: nothing is saved.
        std::fflush(stdout);
        std::filesystem::remove_all(folder, ec);
        std::_Exit(rc);
    }
}
