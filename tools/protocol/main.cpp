// korvel-protocol: paints a filled service protocol (HTML) into a PDF file.
// korvel-cli runs it, so that korvel-cli itself needs no Qt; it never shows
// a window (offscreen platform) and reads nothing but the file it is given.

#include <QByteArray>
#include <QFile>
#include <QGuiApplication>
#include <cstdio>
#include <string>

#include "history/ProtocolRender.h"

namespace {

constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

int usage()
{
    std::fputs("użycie: korvel-protocol [--base KATALOG] PROTOKÓŁ.html WYNIK.pdf\n", stderr);
    return kUsage;
}

// Qt's own notes (a missing runtime folder, font fall-backs) are no concern of
// the caller; only real faults reach standard error.
void quietMessages(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "korvel-protocol: %s\n", message.toLocal8Bit().constData());
}

} // namespace

int main(int argc, char** argv)
{
    std::string base;
    std::string in;
    std::string out;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--base" && i + 1 < argc)
            base = argv[++i];
        else if (a.rfind("--base=", 0) == 0)
            base = a.substr(7);
        else if (a == "--help" || a == "-h") {
            usage();
            return kOk;
        } else if (!a.empty() && a[0] == '-')
            return usage();
        else if (in.empty())
            in = a;
        else if (out.empty())
            out = a;
        else
            return usage();
    }
    if (in.empty() || out.empty())
        return usage();

    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    qInstallMessageHandler(quietMessages);
    int qtArgc = 1;
    QGuiApplication app(qtArgc, argv);

    QFile file(QString::fromStdString(in));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "korvel-protocol: nie można odczytać %s\n", in.c_str());
        return kFailed;
    }
    const QByteArray html = file.readAll();
    std::string error;
    if (!korvel::protocol::WriteProtocolPdf(html.toStdString(), base, out, error)) {
        std::fprintf(stderr, "korvel-protocol: %s\n", error.c_str());
        return kFailed;
    }
    return kOk;
}
