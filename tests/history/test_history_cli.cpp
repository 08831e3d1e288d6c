// korvel-cli and the service history: service commands record into the
// history of the program folder (after reading the printer), --no-history
// leaves it out, fiscalize runs the whole procedure on korvel-sim and keeps
// the before- and after-state, and fiscalize --dry-run prints its questions
// and frames without a port.

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Frames.h"
#include "Processes.h"
#include "history/HistoryStore.h"

namespace {

using korvel::test::ProcessResult;

// The "[xHH]" form of a frame (ESC P, payload, checksum over the payload,
// ESC \) as a line.
std::string frame(const std::string& payload)
{
    return korvel::test::escapedFrameOf(payload) + "\n";
}

// An entity file: CP1250 text, key=value lines ended by CR LF.
void writePod(const std::filesystem::path& p)
{
    std::ofstream f(p, std::ios::binary);
    f << "Linia1=FIRMA\r\nLinia2=ul. D\xB3uga 5\r\nNIP=123-45-67-890\r\nPTUA=23\r\nPTUB=8\r\nPTUC=5\r\n"
         "PTUD=0\r\nPTUE=zw\r\nPTUF=nak\r\nPTUG=nak\r\n";
}

class HistoryCli : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const auto& d : {m_with.path, m_without.path})
            std::filesystem::create_directories(d);
        writePod(pod());
    }
    void startSim(const char* model = "strada")
    {
        if (!std::filesystem::exists(korvel::test::simProgram()))
            GTEST_SKIP() << "korvel-sim is not built";
        m_sim = std::make_unique<korvel::test::SimProcess>(std::vector<std::string>{"--model", model});
        ASSERT_TRUE(m_sim->running()) << "korvel-sim printed no device path";
    }
    ProcessResult cli(std::vector<std::string> args, const std::filesystem::path& folder)
    {
        args.insert(args.end(), {"--port", m_sim->device(), "--folder", folder.string()});
        return korvel::test::runCli(args);
    }
    std::string pod() const { return (m_with.path / "firma.pod").string(); }
    std::string db(const std::filesystem::path& folder) const
    {
        return (folder / korvel::history::HistoryStore::kFileName).string();
    }

    korvel::test::TempDir m_with;
    korvel::test::TempDir m_without;
    std::unique_ptr<korvel::test::SimProcess> m_sim;
};

TEST_F(HistoryCli, ServiceCommandsRecordAndNoHistoryLeavesItOut)
{
    startSim();
    if (HasFatalFailure() || IsSkipped())
        return;
    ASSERT_EQ(cli({"receipt-test"}, m_with.path).status, 0);
    ASSERT_EQ(cli({"header", "SKLEP"}, m_with.path).status, 0);
    const ProcessResult plain = cli({"receipt-test", "--no-history"}, m_without.path);
    EXPECT_EQ(plain.status, 0) << plain.err;
    EXPECT_FALSE(std::filesystem::exists(db(m_without.path)));

    korvel::history::HistoryStore h;
    ASSERT_TRUE(h.Open(db(m_with.path)));
    const auto ops = h.Operations("KRV00012345");
    ASSERT_EQ(ops.size(), 4u);
    const char* kinds[] = {"readout", "test-receipt", "readout", "header"};
    for (std::size_t i = 0; i < ops.size(); ++i)
        EXPECT_EQ(ops[i].kind, kinds[i]) << i;
    EXPECT_NE(ops[0].visit, ops[2].visit) << "each run is a visit of its own";
    EXPECT_EQ(ops[1].result, "ok");
    ASSERT_TRUE(ops[1].before.has_value());
    EXPECT_EQ(ops[1].before->mode, "Tryb szkoleniowy.");
    EXPECT_NE(ops[1].exchange.find("Towar testowy 1gr"), std::string::npos) << ops[1].exchange;

    const ProcessResult list = korvel::test::runCli({"history", "--folder", m_with.path.string()});
    EXPECT_EQ(list.status, 0);
    EXPECT_EQ(list.out.rfind("KRV00012345\tKORVEL STRADA\t", 0), 0u) << list.out;
    EXPECT_NE(list.out.find("\t4\n"), std::string::npos) << list.out;
}

TEST_F(HistoryCli, ASentFileIsKeptWithItsFramesAndTheAnswer)
{
    startSim();
    if (HasFatalFailure() || IsSkipped())
        return;
    const auto source = m_with.path / "paragon.txt";
    std::ofstream(source, std::ios::binary)
        << "seq =\r\n\\E P \\<check_start> 1$h \\<check_insert> \\E\\\\\r\n"
           "\\E P \\<check_start> 1$l 'Bu\xB3ka' \\<cr> 1 \\<cr> A/0.01/0.01/ \\<check_insert> \\E\\\\\r\n"
           "\\E P \\<check_start> 1;0;1;0$e 'K01' \\<cr> 'Koniec' \\<cr> 0.01/0.01/ \\<check_insert> "
           "\\E\\\\ \\<end>\r\n";
    ASSERT_EQ(korvel::test::runCli({"compile", source.string()}).status, 0);
    const ProcessResult sent = cli({"sendfile", (m_with.path / "paragon.bin").string()}, m_with.path);
    ASSERT_EQ(sent.status, 0) << sent.err;

    korvel::history::HistoryStore h;
    ASSERT_TRUE(h.Open(db(m_with.path)));
    const auto ops = h.Operations("KRV00012345");
    ASSERT_EQ(ops.size(), 2u);
    EXPECT_EQ(ops[1].kind, "file");
    EXPECT_EQ(ops[1].detail, "paragon.bin");
    EXPECT_EQ(ops[1].result, "ok");
    // The three frames, each acknowledged, and the answer read at the end.
    std::size_t frames = 0;
    for (std::size_t at = 0; (at = ops[1].exchange.find("> Zapytanie: [x1B]P", at)) != std::string::npos;
         ++at)
        ++frames;
    EXPECT_EQ(frames, 3u) << ops[1].exchange;
    EXPECT_NE(ops[1].exchange.find("Bu[x92]ka"), std::string::npos) << ops[1].exchange;
    const std::string last =
        ops[1].exchange.substr(ops[1].exchange.rfind('\n', ops[1].exchange.size() - 2) + 1);
    EXPECT_TRUE(last.find("> Odpowiedź: ") != std::string::npos ||
                last.find("> Brak odpowiedzi\n") != std::string::npos)
        << last;
}

TEST_F(HistoryCli, FiscalizeKeepsTheBeforeAndAfterState)
{
    startSim();
    if (HasFatalFailure() || IsSkipped())
        return;
    const ProcessResult r = cli({"fiscalize", "--pod", pod(), "--yes"}, m_with.path);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Stan przed fiskalizacją:\nDrukarka: KORVEL STRADA"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Stan po fiskalizacji:\nDrukarka: KORVEL STRADA, wersja 3.10\nTryb fiskalny."),
              std::string::npos)
        << r.out;
    // A printer in fiscal mode is not fiscalized again.
    const ProcessResult again = cli({"fiscalize", "--pod", pod(), "--yes"}, m_with.path);
    EXPECT_EQ(again.status, 3);
    EXPECT_NE(again.err.find("już w trybie fiskalnym"), std::string::npos) << again.err;

    korvel::history::HistoryStore h;
    ASSERT_TRUE(h.Open(db(m_with.path)));
    const auto ops = h.Operations("KRV00012345");
    ASSERT_EQ(ops.size(), 3u);
    EXPECT_EQ(ops[1].kind, "fiscalization");
    EXPECT_EQ(ops[1].result, "ok");
    ASSERT_TRUE(ops[1].before && ops[1].after);
    EXPECT_EQ(ops[1].before->mode, "Tryb szkoleniowy.");
    EXPECT_EQ(ops[1].after->mode, "Tryb fiskalny.");
    EXPECT_NE(ops[1].exchange.find(frame("1$fNIP 123-45-67-890\xFF").substr(0, 40)), std::string::npos);
    EXPECT_EQ(ops[2].kind, "readout");
    EXPECT_EQ(ops[2].after->mode, "Tryb fiskalny.");
}

TEST_F(HistoryCli, FiscalizeStopsAtTheFirstAnswerOtherThanYes)
{
    startSim("strada-ej");
    if (HasFatalFailure() || IsSkipped())
        return;
    // Standard input is empty: the first question gets no "t".
    const ProcessResult r = cli({"fiscalize", "--pod", pod(), "--no-history"}, m_without.path);
    EXPECT_EQ(r.status, 3) << r.out << r.err;
    EXPECT_NE(r.err.find("Zostanie przeprowadzona fiskalizacja drukarki."), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Kontynuować? (t/n): "), std::string::npos);
    EXPECT_NE(r.out.find("Procedura dla nowszych drukarek (generacja 2)."), std::string::npos) << r.out;
    // The newer procedure ends there without reading the printer again: no state after it.
    EXPECT_EQ(r.out.find("Stan po fiskalizacji:"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Tryb szkoleniowy."), std::string::npos);
    EXPECT_EQ(r.out.find("Tryb fiskalny."), std::string::npos) << r.out;
}

TEST(HistoryCliDryRun, FiscalizePrintsTheQuestionsAndFramesInOrder)
{
    korvel::test::TempDir dir;
    const auto pod = dir.path / "firma.pod";
    writePod(pod);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char date[40];
    std::snprintf(date, sizeof date, "%02d;%02d;%02d", local.tm_year % 100, local.tm_mon + 1, local.tm_mday);
    const ProcessResult r = korvel::test::runCli(
        {"fiscalize", "--pod", pod.string(), "--generation", "2", "--no-clock", "--no-vat", "--dry-run"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string expected =
        "Zostanie przeprowadzona fiskalizacja drukarki.\nZostaną przeprowadzona następujące czynności:\n\n"
        "wstępne wykonanie Raportu Dobowego\nprogramowanie nagłówka\nzapisanie numeru NIP w drukarce.\n\n"
        "Sprawdź wszystko teraz i ewentualnie przerwij operację.\n" +
        frame(std::string("1;") + date + "#r") + frame("0$fFIRMA\rul. D\x92uga 5\r\xFF") +
        frame("2$fNIP 123-45-67-890\xFF") +
        "Naciśnij przycisk OK po wykonaniu\nfiskalizacji i zwarciu zworki serwisowej\nponownego uruchomienia "
        "drukarki.\n(koniec: program odczytuje drukarkę ponownie)\n";
    EXPECT_EQ(r.out, expected);

    const ProcessResult noGeneration =
        korvel::test::runCli({"fiscalize", "--pod", pod.string(), "--dry-run"});
    EXPECT_EQ(noGeneration.status, 2);
    const ProcessResult badNip = [&] {
        std::ofstream(pod, std::ios::binary) << "Linia1=FIRMA\r\nNIP=12345\r\nPTUA=23\r\n";
        return korvel::test::runCli({"fiscalize", "--pod", pod.string(), "--generation", "1", "--dry-run"});
    }();
    EXPECT_EQ(badNip.status, 3);
    EXPECT_NE(badNip.err.find("Sprawdź numer NIP."), std::string::npos) << badNip.err;
}

} // namespace
