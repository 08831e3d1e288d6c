// The benchmark programs still run against the virtual printer: a handful of
// rounds each, checking only that they finish and print what
// bench/run_perf.py reads (no figure is judged here).
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Processes.h"

namespace {

using korvel::test::runProcess;
using korvel::test::SimProcess;
using korvel::test::TempDir;

std::string benchProgram(const char* name)
{
    return std::string(KORVEL_BINARY_DIR) + "/bench/" + name;
}

// A frame of the sequence file: ESC P, the payload, its check byte in hexadecimal, ESC \\.
std::string frame(const std::string& payload)
{
    unsigned check = 0xFF;
    for (unsigned char c : payload)
        check ^= c;
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", check);
    return "\x1bP" + payload + hex + "\x1b\\";
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

TEST(BenchTools, ExchangeOverheadsAndASequenceSendRunAgainstTheVirtualPrinter)
{
    SimProcess sim({"--predkosc", "38400", "--czas-reakcji", "300"});
    ASSERT_TRUE(sim.running());
    const auto p1 =
        runProcess({benchProgram("bench_exchange"), "p1", sim.device(), "38400", "2", "300"}, 60000);
    ASSERT_EQ(p1.status, 0) << p1.err;
    const std::vector<std::string> rows = lines(p1.out);
    ASSERT_EQ(rows.size(), 5u) << p1.out;
    const char* kinds[] = {"ReadClock ", "Identify ", "ReadStatus ", "QueryENQ ", "QueryDLE "};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].rfind(kinds[i], 0), 0u) << rows[i];
        EXPECT_EQ(rows[i].substr(rows[i].rfind(' ')), " 0") << "failures in " << rows[i];
    }

    // A receipt of two lines, as bench/run_perf.py builds its 200-frame one.
    TempDir dir;
    const std::string file = (dir.path / "paragon.bin").string();
    {
        std::ofstream out(file, std::ios::binary);
        out << frame("0#e") << frame("0$h");
        for (int i = 0; i < 2; ++i)
            out << frame("1$lTowar testowy 1gr\r1\rA/0.01/0.01/");
        out << frame("1;0;0;0$eKOD1\r0.02/0.02/");
    }
    const auto p2 = runProcess({benchProgram("bench_exchange"), "p2", sim.device(), "38400", file}, 60000);
    EXPECT_EQ(p2.status, 0) << p2.err;
    EXPECT_GT(std::stoll(lines(p2.out).back()), 0) << p2.out;
}

} // namespace
