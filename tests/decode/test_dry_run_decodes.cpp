// Every frame that korvel-cli --dry-run of a service command prints decodes
// to the command it is, with a matching checksum and no remark.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Processes.h"
#include "decode/FrameDecoder.h"

namespace {

// "[xHH]" back to the byte; the rest as it stands.
std::string unescaped(const std::string& line)
{
    // "[x1B]P0" becomes the ESC byte followed by "P0". A "[x" with no "]" four places after the
    // "[" is copied character by character like ordinary text.
    std::string out;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line.compare(i, 2, "[x") == 0 && i + 4 < line.size() && line[i + 4] == ']') {
            out += static_cast<char>(std::stoi(line.substr(i + 2, 2), nullptr, 16));
            // An escape is five characters long: four are skipped here and the loop's own ++i
            // takes the fifth.
            i += 4;
        } else {
            out += line[i];
        }
    }
    return out;
}

// The title and command letters of every frame line the run printed.
std::vector<std::string> decodedFrames(const std::vector<std::string>& args)
{
    const korvel::test::ProcessResult r = korvel::test::runCli(args);
    EXPECT_EQ(r.status, 0) << args[0] << "\n" << r.err;
    std::vector<std::string> names;
    std::istringstream in(r.out);
    std::string line;
    while (std::getline(in, line)) {
        // rfind at position 0 is a prefix test. It runs on the escaped text, since the program
        // prints ESC as "[x1B]"; lines that start otherwise are passed over.
        if (line.rfind("[x1B]P", 0) != 0)
            continue;
        // Each line is decoded by itself, so a frame that came out as two records, or as none,
        // fails the count below.
        const auto records =
            korvel::decode::DecodeBytes(korvel::decode::Direction::ToPrinter, unescaped(line));
        EXPECT_EQ(records.size(), 1u) << line;
        // EXPECT_EQ records a failure but does not stop the function, so this keeps records[0]
        // from reading an empty vector.
        if (records.empty())
            continue;
        const korvel::decode::Record& rec = records[0];
        EXPECT_EQ(rec.kind, korvel::decode::RecordKind::Frame) << line;
        for (const korvel::decode::Field& f : rec.fields) {
            EXPECT_NE(f.name, "Uwaga") << line << ": " << f.value;
            if (f.name == "Suma kontrolna") {
                EXPECT_NE(f.value.find("zgodna"), std::string::npos) << line;
            }
        }
        // Title "Raport dobowy" and command "#r" give "Raport dobowy #r", the form the table in
        // the test uses.
        names.push_back(rec.title + " " + rec.command);
    }
    return names;
}

} // namespace

TEST(DryRunFrames, EveryServiceCommandsFramesDecodeToThatCommand)
{
    korvel::test::TempDir dir;
    const std::string pod = (dir.path / "firma.pod").string();
    // The unnamed stream is closed at the end of this statement, so the file is complete before a
    // run reads it. Binary mode keeps the line ends as written. \xB3 is ł as one byte in
    // Windows-1250, unlike the UTF-8 in the arguments below; the escape stops at "u", which is no
    // hex digit.
    std::ofstream(pod, std::ios::binary)
        << "Linia1=FIRMA\r\nLinia2=ul. D\xB3uga 5\r\nNIP=123-45-67-890\r\nPTUA=23\r\n"
           "PTUB=8\r\nPTUC=5\r\nPTUD=0\r\nPTUE=zw\r\nPTUF=nak\r\nPTUG=nak\r\n";
    const std::string header = "Programowanie nagłówka $f", nip = "Programowanie NIP $f",
                      clock = "Ustawienie zegara $c", rates = "Programowanie stawek PTU $p",
                      daily = "Raport dobowy #r";
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> frames;
    };
    // Order and repeats count. Generation 1 expects the clock frame on both sides of the NIP and a
    // second daily report at the end, generation 2 one clock frame and the NIP last. Field values
    // are left out of the comparison, which is why --set-system can be listed although its time
    // changes with every run.
    const Case cases[] = {
        {{"header", "--dry-run", "--bold", "1", "--center", "1,2", "FIRMA", "ul. Długa 5"}, {header}},
        {{"vat", "--dry-run", "23", "8", "5", "0", "zw", "nak", "nak"}, {rates}},
        {{"vat", "--dry-run", "--variant", "3", "23", "8", "5", "0", "zw", "nak", "nak"}, {rates}},
        {{"clock", "--set", "2024-05-17 14:30", "--dry-run"}, {clock}},
        {{"clock", "--set-system", "--dry-run"}, {clock}},
        {{"report", "daily", "--dry-run"}, {daily}},
        {{"report", "periodic", "2024-05-01", "2024-05-31", "--dry-run"}, {"Raport okresowy #o"}},
        {{"receipt-test", "--dry-run"},
         {"Początek paragonu $h", "Linia paragonu $l", "Zakończenie paragonu $e"}},
        {{"fiscalize", "--pod", pod, "--generation", "1", "--dry-run"},
         {daily, header, clock, nip, clock, rates, daily}},
        {{"fiscalize", "--pod", pod, "--generation", "2", "--dry-run"}, {daily, header, clock, rates, nip}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decodedFrames(c.args), c.frames) << c.args[0];
}
