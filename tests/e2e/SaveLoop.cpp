// korvel-e2e-saver: makes one of the tool's saves over and over, so that a
// test can kill it at any moment and look at what is left.
//   korvel-e2e-saver KIND FOLDER prepare   writes FOLDER/expect<g>/<file> for
//                                          every generation g (what a whole save leaves)
//   korvel-e2e-saver KIND FOLDER loop      saves generation 0, 1, 2, ... to
//                                          FOLDER/target/<file> until killed
//   korvel-e2e-saver KIND FOLDER once      one save to FOLDER/target/<file>
// KIND: config, commap, sek, bin, roll, history, entity, source, compiled,
// monitor. Exit status 0 when every save succeeded, 1 when one failed, 2 on
// bad arguments.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "SaveKinds.h"
#include "entities/Parampod.h"
#include "history/HistoryStore.h"
#include "lib/VirtualPrinter.h"
#include "link/Ibuffer.h"
#include "logs/MonitorLines.h"
#include "platform/Clock.h"
#include "platform/MapForm.h"
#include "ports/ComMap.h"
#include "sequences/CommandFiles.h"
#include "sequences/Seqcompileclass.h"
#include "shell/Config.h"

namespace {

constexpr int kGenerations = 3;

// A text of about `bytes` bytes that differs per generation, so that a torn
// file never equals a whole one.
std::string filler(int g, std::size_t bytes)
{
    std::string s;
    s.reserve(bytes);
    while (s.size() < bytes)
        s += "g" + std::to_string(g) + "-" + std::to_string(s.size()) + ";";
    return s;
}

std::vector<std::string> commandLines(int g)
{
    std::vector<std::string> lines;
    for (int i = 0; i < 2000 + 500 * g; ++i)
        lines.push_back("$d" + std::to_string(i) + ";" + filler(g, 40));
    return lines;
}

korvel::sim::VirtualPrinter& printer(int g)
{
    static std::vector<korvel::sim::VirtualPrinter> printers = [] {
        // A fixed clock: the documents print the printer's date and time, and
        // every run of the helper must write the same generations.
        korvel::sim::PrinterOptions options;
        options.wallClock = [] {
            korvel::LocalTime t;
            t.year = 2026;
            t.month = 12;
            t.day = 18;
            t.hour = 10;
            return t;
        };
        std::vector<korvel::sim::VirtualPrinter> all;
        for (int k = 0; k < kGenerations; ++k)
            all.emplace_back(options);
        for (int k = 0; k < kGenerations; ++k) {
            all[static_cast<std::size_t>(k)].setLineSpeed(9600);
            for (int i = 0; i < 200 * (k + 1); ++i) {
                // A daily report of number 0 with its checksum: one document each.
                const std::string payload = "0#r";
                unsigned sum = 0xFF;
                for (const char c : payload)
                    sum ^= static_cast<unsigned char>(c);
                char hex[3];
                std::snprintf(hex, sizeof hex, "%02X", sum & 0xFF);
                all[static_cast<std::size_t>(k)].input("\x1bP" + payload + hex + "\x1b\\", 1000 + i * 100);
            }
        }
        return all;
    }();
    return printers[static_cast<std::size_t>(g)];
}

// A fixed time for the monitor's stamps, so that every run writes the same bytes.
class FixedClock : public korvel::Clock {
public:
    std::int64_t nowMs() override { return 0; }
    void sleepMs(int) override {}
    korvel::LocalTime localNow() override { return {2026, 12, 18, 21, 0, 0, 0}; }
};

bool save(const std::string& kind, const std::filesystem::path& folder, int g)
{
    std::filesystem::create_directories(folder);
    const std::string path = (folder / korvel::test::SaveFileOf(kind)).string();
    if (kind == "config") {
        ConfigType c;
        c.ListPath = filler(g, 100000);
        c.ListTop = g;
        c.FontWindSet = filler(g, 100000);
        c.FontWindStyle = g;
        return SaveConfig(path, c);
    }
    if (kind == "commap") {
        korvel::ComMap map(folder.string());
        for (int n = 3; n < 3 + 1000 + 200 * g; ++n)
            map.set({n, "/dev/ttyUSB" + std::to_string(n), filler(g, 60), "USB\\VID_F15C&PID_0102", ""});
        return map.save();
    }
    if (kind == "sek")
        return korvel::SaveTextFile(path, commandLines(g));
    if (kind == "bin")
        return korvel::SaveBinaryFile(path, commandLines(g));
    if (kind == "roll")
        return printer(g).writePaperRoll(path);
    if (kind == "entity") {
        korvel::MapForm fields(korvel::MapForm::Names::Any);
        for (int i = 1; i <= 8; ++i)
            fields.setFieldText("Linia" + std::to_string(i), filler(g, 2000));
        fields.setFieldText("NIP", std::to_string(g));
        ParamPodClass pod(EntityDescriptors, fields);
        return pod.Save(path.c_str());
    }
    if (kind == "source" || kind == "compiled") {
        std::vector<std::string> lines{" seq ="};
        for (int i = 0; i < 2000 + 500 * g; ++i)
            lines.push_back("'" + filler(g, 40) + "'");
        lines.push_back("\\<end>");
        SeqCompileClass compiler;
        compiler.FileName = path;
        if (kind == "source")
            return compiler.SaveSourceFile(lines);
        // The compiled output, saved as the source editor saves its .bin.
        return compiler.Compile(lines, nullptr) && compiler.Output.SaveToFile(path.c_str());
    }
    if (kind == "monitor") {
        static FixedClock fixed;
        korvel::setClock(&fixed);
        korvel::MonitorLines lines;
        for (int i = 0; i < 3000 + 500 * g; ++i)
            lines.add("com3, Pytanie: " + filler(g, 40));
        const std::string bytes = lines.SaveBytes();
        korvel::setClock(nullptr);
        return iBuffer(std::string_view(bytes)).SaveToFile(path.c_str());
    }
    if (kind == "history") {
        korvel::history::HistoryStore store;
        if (!store.Open(path))
            return false;
        korvel::history::Readout r;
        r.time = "2026-12-18 21:00:00";
        r.port = "com3";
        r.speed = 9600;
        r.type = "KORVEL STRADA";
        r.uniqueNumber = "ABC" + std::to_string(g % 7);
        const std::int64_t before = store.RecordReadout(r);
        korvel::history::Operation op;
        op.kind = "clock";
        op.time = r.time;
        op.port = r.port;
        op.speed = r.speed;
        op.result = "ok";
        op.beforeReadout = before;
        op.exchange = filler(g, 20000);
        return before != 0 && store.RecordOperation(op) != 0;
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    const std::string kind = argv[1];
    const std::filesystem::path folder = argv[2];
    const std::string mode = argv[3];
    if (mode == "prepare") {
        for (int g = 0; g < kGenerations; ++g) {
            if (!save(kind, folder / ("expect" + std::to_string(g)), g))
                return 1;
        }
        return 0;
    }
    if (mode == "once")
        return save(kind, folder / "target", 0) ? 0 : 1;
    if (mode != "loop")
        return 2;
    for (int i = 0;; ++i) {
        if (!save(kind, folder / "target", i % kGenerations))
            return 1;
    }
}
