// The service protocol of a visit: a history with one device whose visit
// holds 50 operations (a readout, header, VAT, clock, a fiscalization with
// all its steps and frames, reports and test receipts) and an earlier visit.
// Times (median of repeats) the protocol in the window's way (read the
// device's operations, fill the template, paint the PDF in-process) and the
// whole korvel-cli history --protocol process (with its korvel-protocol
// child), and prints the PDF sizes. Exits 1 when a protocol takes 1 s or
// more or a PDF is 200 KB or larger.
// Run: build/bench/bench_protocol [HTML] (HTML: where to keep the filled template)

#include <QGuiApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "history/HistoryStore.h"
#include "history/Protocol.h"
#include "history/ProtocolRender.h"
#include "link/CodePage.h"
#include "link/Ibuffer.h"
#include "platform/ProgramFolder.h"

namespace {

namespace fs = std::filesystem;
using korvel::history::Operation;
using korvel::history::Readout;

// Counts the opening readout as one of the 50, so the loop in fillVisit runs from 1 to 49.
constexpr int kOperations = 50;
constexpr int kRepeats = 15;
constexpr double kMaxSeconds = 1.0;
constexpr std::uintmax_t kMaxBytes = 200 * 1024;
// Shared by all readouts and operations, which ties both visits to one device. It also goes
// unquoted into the shell command in main, so it must stay free of spaces and shell characters.
const std::string kNumber = "KRV00012345";

double msSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Takes a copy, so sorting leaves the caller's samples in run order. The vector must not be empty;
// 15 samples give index 7, the true middle, while an even count would give the upper of the two
// middle values.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// A question line of a frame as the printer object logs it.
std::string question(const std::string& cp1250)
{
    std::string payload = cp1250;
    // Converted before the checksum is taken, so the sum covers the bytes the frame carries and
    // not their CP1250 form.
    korvel::ToMazovia(payload.data(), payload.size());
    // XOR of the payload bytes starting from 0xFF. For "#v": 0xFF ^ 0x23 = 0xDC, then 0xDC ^ 0x76
    // = 0xAA, so "AA" follows the payload.
    std::uint8_t sum = 0xFF;
    for (const char c : payload)
        sum = static_cast<std::uint8_t>(sum ^ static_cast<std::uint8_t>(c));
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", sum);
    iBuffer frame("\x1BP");
    frame.AppendBytes(payload.data(), static_cast<int>(payload.size()));
    frame.Append(hex);
    frame.Append("\x1B\\");
    // Comes last: escaping earlier would put the escaped text, not the raw bytes, under the later
    // steps.
    frame.Escape();
    return "<com3><,> Zapytanie: " + frame.ToString() + "\n<com3><,> Odpowiedź: [x1B]P1#E0[x1B]\\\n";
}

// Only the mode and the time vary between readouts; the clock is the time without its seconds,
// "2026-12-18 09:25:00" becoming "2026-12-18 09:25".
Readout readout(const char* mode, const std::string& time)
{
    Readout r;
    r.time = time;
    r.port = "com3";
    r.speed = 9600;
    r.type = "KORVEL STRADA";
    r.firmware = "3.10";
    r.mode = mode;
    r.uniqueNumber = kNumber;
    r.clock = time.substr(0, 16);
    r.vat = {"23.00", "8.00", "5.00", "0.00", "zw", "nakt", "nakt"};
    return r;
}

// Minutes count from 09:00 on the day of the visit: at(25) is 09:25:00 and at(75) would be
// 10:15:00. Values from 0 to 899 stay within that day.
std::string at(int minute)
{
    char t[32];
    std::snprintf(t, sizeof t, "2026-12-18 %02d:%02d:00", 9 + minute / 60, minute % 60);
    return t;
}

void fillVisit(const std::string& path)
{
    korvel::history::HistoryStore store;
    store.Open(path);
    store.BeginBatch();
    // Id of the latest readout. Later operations name it as the state they started from, and the
    // fiscalization replaces it.
    std::int64_t last = store.RecordReadout(readout("Tryb szkoleniowy.", at(0)));
    store.RecordOperation({"readout", at(0), "com3", 9600, "ok", kNumber, 0, last, "", ""});
    // One exchange text for the whole fiscalization: each step opens with a "-- name" line and
    // closes with "-- name: ok", with its frames between. Polish letters are written as CP1250
    // bytes because question() converts from that code page; typed directly they would be UTF-8
    // pairs.
    const std::string fiscal = "-- daily-report " + at(0).substr(0, 16) + "\n" + question("1;26;12;18#r") +
                               "-- daily-report: ok\n" + "-- header\n" +
                               question("0$f\x0E"
                                        "SKLEP \xAF\xF3\xB3w\x14\r  ul. D\xB3uga 5\r\xFF") +
                               "-- header: ok\n" + "-- clock czas komputera\n" +
                               question("2026;12;18;9;30;0$c") + "-- clock: ok\n" + "-- nip 123-45-67-890\n" +
                               question("1$fNIP 123-45-67-890\xFF") + "-- nip: ok\n" + "-- vat\n" +
                               question("7$p23/8/5/0/101/100/100/") + "-- vat: ok\n" + "-- readout\n" +
                               question("#v") + question("#s") + "-- readout: ok\n";
    const char* kinds[] = {"test-receipt", "daily-report", "header", "vat", "clock", "periodic-report"};
    for (int i = 1; i < kOperations; ++i) {
        Operation op{
            kinds[i % 6], at(i), "com3", 9600, "ok", kNumber, last, 0, question("1$h") + question("1$e"), ""};
        // At i = 25 the kind from the table (25 % 6 = 1, "daily-report") is overwritten. The
        // operation keeps the old readout as its before state, since it was built before last
        // changes here; operations 26 to 49 then start from the new one.
        if (i == kOperations / 2) {
            op.kind = "fiscalization";
            op.detail = "generacja 1";
            op.exchange = fiscal;
            op.afterReadout = last = store.RecordReadout(readout("Tryb fiskalny.", at(i)));
        } else if (op.kind == "header") {
            // The number makes every header text different, so no header repeats the one before
            // it.
            op.exchange = question("0$fSKLEP " + std::to_string(i) + "\r\xFF");
        }
        store.RecordOperation(op);
    }
    store.EndBatch();
}

} // namespace

int main(int argc, char** argv)
{
    // Must precede the QGuiApplication, which picks its platform plugin when constructed; this
    // lets the run work without a display.
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    QGuiApplication app(argc, argv);
    const fs::path dir = fs::temp_directory_path() / ("korvel-bench-protocol-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string db = (dir / korvel::history::HistoryStore::kFileName).string();
    {
        // An earlier visit: the header before this one.
        korvel::history::HistoryStore store;
        // This store goes out of scope before fillVisit opens the same file.
        store.Open(db);
        const std::int64_t r = store.RecordReadout(readout("Tryb szkoleniowy.", "2026-12-01 09:00:00"));
        store.RecordOperation({"header", "2026-12-01 09:01:00", "com3", 9600, "ok", kNumber, r, 0,
                               question("0$fSTARY SKLEP\r\xFF"), ""});
    }
    fillVisit(db);
    // Saved into the folder that both ways use: the loop below loads it from there, and korvel-cli
    // gets the folder through --folder.
    korvel::protocol::SaveProtocolSettings(
        dir.string(), {"Serwis Kas Fiskalnych", "ul. Źródlana 7, Łódź", "Łukasz Gęślak", ""});
    const std::string templatePath = std::string(KORVEL_SOURCE_DIR) + "/templates/protocol/protokol.html";

    std::vector<double> inProcess;
    std::uintmax_t size = 0;
    int pages = 0;
    for (int i = 0; i < kRepeats; ++i) {
        // The sample covers opening the store, reading, filling and writing the PDF, so each
        // repeat pays the full cost of one protocol.
        const auto start = std::chrono::steady_clock::now();
        korvel::history::HistoryStore store;
        store.Open(db);
        const auto ops = store.Operations(kNumber);
        const auto device = store.Device(kNumber);
        korvel::protocol::TemplateFields fields;
        std::string html;
        std::string error;
        const fs::path pdf = dir / "wizyta.pdf";
        // The device test stands first because the next call dereferences it; the chain stops at
        // the first step that fails.
        if (!device ||
            !korvel::protocol::ProtocolFields(*device, ops, {false, ops.back().visit},
                                              korvel::protocol::LoadProtocolSettings(dir.string()),
                                              "2026-12-18 11:00:00", fields) ||
            !korvel::protocol::MakeProtocolHtml(templatePath, fields, html, error) ||
            !korvel::protocol::WriteProtocolPdf(html, fs::path(templatePath).parent_path().string(),
                                                pdf.string(), error)) {
            std::fprintf(stderr, "bench_protocol: %s\n", error.c_str());
            return 1;
        }
        // Taken before the template is kept and the file size read, so neither counts in the time.
        inProcess.push_back(msSince(start));
        if (argc > 1)
            if (std::FILE* keep = std::fopen(argv[1], "wb")) {
                std::fwrite(html.data(), 1, html.size(), keep);
                std::fclose(keep);
            }
        size = fs::file_size(pdf);
        // Entries in the "zmiany" list, printed below as programming sections; not the page count
        // of the PDF.
        pages = static_cast<int>(fields.lists["zmiany"].size());
    }

    const std::string cli = std::string(KORVEL_BINARY_DIR) + "/tools/cli/korvel-cli";
    const std::string command = cli + " history " + kNumber + " --folder '" + dir.string() +
                                "' --protocol '" + (dir / "cli.pdf").string() + "'";
    std::vector<double> whole;
    for (int i = 0; i < kRepeats; ++i) {
        // Includes the shell, process start and exit, which the in-process figure leaves out.
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) {
            std::fprintf(stderr, "bench_protocol: korvel-cli failed\n");
            return 1;
        }
        whole.push_back(msSince(start));
    }
    const std::uintmax_t cliSize = fs::file_size(dir / "cli.pdf");

    std::printf("protocol of a visit of %d operations (%d programming sections), median of %d:\n",
                kOperations, pages, kRepeats);
    std::printf("  in-process (window): %.1f ms, PDF %.1f KB\n", median(inProcess),
                static_cast<double>(size) / 1024.0);
    std::printf("  korvel-cli history --protocol (whole process): %.1f ms, PDF %.1f KB\n", median(whole),
                static_cast<double>(cliSize) / 1024.0);
    fs::remove_all(dir);
    // Times are judged by median, so a single slow run does not fail the bench; sizes come from
    // the last repeat. The limits are strict: a PDF of exactly 204800 bytes fails.
    const bool held = median(inProcess) < kMaxSeconds * 1000 && median(whole) < kMaxSeconds * 1000 &&
                      size < kMaxBytes && cliSize < kMaxBytes;
    std::printf("  must hold (under 1 s, under 200 KB): %s\n", held ? "held" : "NOT HELD");
    return held ? 0 : 1;
}
