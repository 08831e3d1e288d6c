// The floor under the windowed program's start-up: a bare Qt Widgets program
// that shows one main window and prints the monotonic time (nanoseconds) at
// its event loop's first turn, then ends. bench/run_perf.py runs it offscreen
// beside korvel-serwis.

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QTimer>

#include <cstdio>
#include <ctime>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setCentralWidget(new QLabel(QStringLiteral("Program serwisowy drukarek.")));
    window.show();
    QTimer::singleShot(0, &app, [&app] {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        std::printf("%lld\n", static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec);
        app.quit();
    });
    return QApplication::exec();
}
