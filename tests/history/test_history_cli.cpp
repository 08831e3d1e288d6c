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

#include <sqlite3.h>

#include "Frames.h"
#include "Processes.h"
#include "history/HistoryStore.h"

namespace {

using korvel::test::ProcessResult;

// The "[xHH]" form of a frame (ESC P, payload, checksum over the payload,
// ESC \) as a line.
std::string frame(const std::string& payload)
{
    // The line end lets expected output be built by joining frames and plain text, as the dry-run
    // test does.
    return korvel::test::escapedFrameOf(payload) + "\n";
}

// An entity file: CP1250 text, key=value lines ended by CR LF.
void writePod(const std::filesystem::path& p)
{
    // Binary mode keeps the CR LF pairs and the CP1250 bytes as written. Byte B3 is "ł" in CP1250;
    // the dry-run test expects it as 92 in the header frame, so this text also covers the recoding
    // for the printer.
    std::ofstream f(p, std::ios::binary);
    f << "Linia1=FIRMA\r\nLinia2=ul. D\xB3uga 5\r\nNIP=123-45-67-890\r\nPTUA=23\r\nPTUB=8\r\nPTUC=5\r\n"
         "PTUD=0\r\nPTUE=zw\r\nPTUF=nak\r\nPTUG=nak\r\n";
}

// Fixture for the tests that talk to a printer: one simulated printer and two program folders, so
// that a run which must leave no history has a folder no other run wrote to. A test calls startSim
// first, then cli, and afterwards reads the history file or the printed output.
class HistoryCli : public ::testing::Test {
protected:
    // The entity file goes into m_with alone; m_without starts empty, so a history file found
    // there can come from the tested run only.
    void SetUp() override
    {
        for (const auto& d : {m_with.path, m_without.path})
            std::filesystem::create_directories(d);
        writePod(pod());
    }
    // GTEST_SKIP and ASSERT_TRUE return from this helper, not from the test that called it. A test
    // must therefore check HasFatalFailure() || IsSkipped() afterwards and return, or it would go
    // on to use m_sim while it is null or has no device.
    void startSim(const char* model = "strada")
    {
        if (!std::filesystem::exists(korvel::test::simProgram()))
            GTEST_SKIP() << "korvel-sim is not built";
        m_sim = std::make_unique<korvel::test::SimProcess>(std::vector<std::string>{"--model", model});
        ASSERT_TRUE(m_sim->running()) << "korvel-sim printed no device path";
    }
    // Appends the port and folder options after the command's own arguments; args is a copy, so
    // the caller's list stays as it was. It dereferences m_sim, so startSim must have succeeded
    // before.
    ProcessResult cli(std::vector<std::string> args, const std::filesystem::path& folder)
    {
        args.insert(args.end(), {"--port", m_sim->device(), "--folder", folder.string()});
        return korvel::test::runCli(args);
    }
    // The path lies in m_with even for a run that uses m_without as its program folder.
    std::string pod() const { return (m_with.path / "firma.pod").string(); }
    std::string db(const std::filesystem::path& folder) const
    {
        // Takes the file name from the store itself, so the tests look where the program writes.
        return (folder / korvel::history::HistoryStore::kFileName).string();
    }

    korvel::test::TempDir m_with;
    korvel::test::TempDir m_without;
    // Null until startSim. Declared after the folders, so it is destroyed before them.
    std::unique_ptr<korvel::test::SimProcess> m_sim;
};

TEST_F(HistoryCli, ServiceCommandsRecordAndNoHistoryLeavesItOut)
{
    startSim();
    if (HasFatalFailure() || IsSkipped())
        return;
    ASSERT_EQ(cli({"receipt-test"}, m_with.path).status, 0);
    ASSERT_EQ(cli({"header", "SKLEP"}, m_with.path).status, 0);
    // Uses the second folder, because the first already holds a history from the two runs above.
    const ProcessResult plain = cli({"receipt-test", "--no-history"}, m_without.path);
    EXPECT_EQ(plain.status, 0) << plain.err;
    EXPECT_FALSE(std::filesystem::exists(db(m_without.path)));

    korvel::history::HistoryStore h;
    ASSERT_TRUE(h.Open(db(m_with.path)));
    const auto ops = h.Operations("KRV00012345");
    // Two recording runs, each storing a readout and then its own operation: 2 x 2 = 4. The
    // assertion also keeps the loop below inside kinds, which has four entries.
    ASSERT_EQ(ops.size(), 4u);
    const char* kinds[] = {"readout", "test-receipt", "readout", "header"};
    for (std::size_t i = 0; i < ops.size(); ++i)
        EXPECT_EQ(ops[i].kind, kinds[i]) << i;
    // Entry 0 belongs to the receipt-test run and entry 2 to the header run, so their visits must
    // differ.
    EXPECT_NE(ops[0].visit, ops[2].visit) << "each run is a visit of its own";
    EXPECT_EQ(ops[1].result, "ok");
    // A fatal check, because the next line dereferences the optional state.
    ASSERT_TRUE(ops[1].before.has_value());
    EXPECT_EQ(ops[1].before->mode, "Tryb szkoleniowy.");
    EXPECT_NE(ops[1].exchange.find("Towar testowy 1gr"), std::string::npos) << ops[1].exchange;

    // Listing reads the history file alone, so it is run without a port and not through cli().
    const ProcessResult list = korvel::test::runCli({"history", "--folder", m_with.path.string()});
    EXPECT_EQ(list.status, 0);
    // rfind with position 0 can match at the very start only, which makes it a "starts with" test.
    EXPECT_EQ(list.out.rfind("KRV00012345\tKORVEL STRADA\t", 0), 0u) << list.out;
    // The last column is the device's operation count, the same 4 as read through the store.
    EXPECT_NE(list.out.find("\t4\n"), std::string::npos) << list.out;
}

TEST_F(HistoryCli, AServiceCommandMeetingADamagedHistoryWorksOnAndLeavesItAsItWas)
{
    startSim();
    if (HasFatalFailure() || IsSkipped())
        return;
    // A run of "x" lacks the header every SQLite database starts with, so the file cannot be
    // opened as a history.
    const std::string garbage(8192, 'x');
    std::ofstream(db(m_with.path), std::ios::binary) << garbage;
    // The command itself must succeed: a history that cannot be written costs the record and a
    // message on standard error, not the service work.
    const ProcessResult r = cli({"receipt-test"}, m_with.path);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("uszkodzony"), std::string::npos) << r.err;
    // The message has to give the whole command with this folder's path, so that it can be copied
    // as it stands.
    EXPECT_NE(r.err.find("\"korvel-cli history --set-aside-damaged --folder " + m_with.path.string() + "\""),
              std::string::npos)
        << "the message names the command that sets this damaged file aside: " << r.err;
    std::ifstream f(db(m_with.path), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()), garbage);
    // Setting a damaged file aside gives it a name with "uszkodzona" in it. No such file may
    // appear here, since a service command must not do this on its own.
    for (const auto& e : std::filesystem::directory_iterator(m_with.path))
        EXPECT_EQ(e.path().filename().string().find("uszkodzona"), std::string::npos) << e.path();
}

TEST_F(HistoryCli, ASentFileIsKeptWithItsFramesAndTheAnswer)
{
    startSim();
    if (HasFatalFailure() || IsSkipped())
        return;
    const auto source = m_with.path / "paragon.txt";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the compiler reads it. The source holds three frames, with "ł" as the CP1250 byte B3.
    std::ofstream(source, std::ios::binary)
        << "seq =\r\n\\E P \\<check_start> 1$h \\<check_insert> \\E\\\\\r\n"
           "\\E P \\<check_start> 1$l 'Bu\xB3ka' \\<cr> 1 \\<cr> A/0.01/0.01/ \\<check_insert> \\E\\\\\r\n"
           "\\E P \\<check_start> 1;0;1;0$e 'K01' \\<cr> 'Koniec' \\<cr> 0.01/0.01/ \\<check_insert> "
           "\\E\\\\ \\<end>\r\n";
    ASSERT_EQ(korvel::test::runCli({"compile", source.string()}).status, 0);
    // Sends paragon.bin, which the compile step left beside the source.
    const ProcessResult sent = cli({"sendfile", (m_with.path / "paragon.bin").string()}, m_with.path);
    ASSERT_EQ(sent.status, 0) << sent.err;

    korvel::history::HistoryStore h;
    ASSERT_TRUE(h.Open(db(m_with.path)));
    const auto ops = h.Operations("KRV00012345");
    // One run: the readout first, then the file.
    ASSERT_EQ(ops.size(), 2u);
    EXPECT_EQ(ops[1].kind, "file");
    // The detail keeps the file name without its folder, though a full path was given.
    EXPECT_EQ(ops[1].detail, "paragon.bin");
    EXPECT_EQ(ops[1].result, "ok");
    // The three frames, each acknowledged, and the answer read at the end.
    std::size_t frames = 0;
    // Counts the request lines that start a frame. Stepping at past each match keeps find from
    // returning the same one again; the loop ends when find gives npos.
    for (std::size_t at = 0; (at = ops[1].exchange.find("> Zapytanie: [x1B]P", at)) != std::string::npos;
         ++at)
        ++frames;
    EXPECT_EQ(frames, 3u) << ops[1].exchange;
    // The frame went out with byte 92 where the source had B3, so the history shows the bytes as
    // sent.
    EXPECT_NE(ops[1].exchange.find("Bu[x92]ka"), std::string::npos) << ops[1].exchange;
    // Cuts out the last line together with its line end. The search starts at size - 2 to pass
    // over the final newline: for "a\nb\n" (size 4) it starts at 2, finds the newline at 1 and
    // yields "b\n".
    const std::string last =
        ops[1].exchange.substr(ops[1].exchange.rfind('\n', ops[1].exchange.size() - 2) + 1);
    // Either ending will do: what matters is that the read after the last frame was recorded, even
    // when nothing came back.
    EXPECT_TRUE(last.find("> Odpowiedź: ") != std::string::npos ||
                last.find("> Brak odpowiedzi\n") != std::string::npos)
        << last;
}

TEST_F(HistoryCli, FiscalizeKeepsTheBeforeAndAfterState)
{
    startSim();
    if (HasFatalFailure() || IsSkipped())
        return;
    // --yes stands in for the answers at the keyboard, so the procedure runs to its end.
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
    // The first run stores a readout and the fiscalization. The refused second run adds just its
    // readout, from which it learned the mode: 2 + 1 = 3.
    ASSERT_EQ(ops.size(), 3u);
    EXPECT_EQ(ops[1].kind, "fiscalization");
    EXPECT_EQ(ops[1].result, "ok");
    // Both states must be there before the lines below dereference them.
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
    // Questions go to standard error and the printer's state to standard output, so each is looked
    // for in its own stream.
    EXPECT_NE(r.err.find("Zostanie przeprowadzona fiskalizacja drukarki."), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Kontynuować? (t/n): "), std::string::npos);
    EXPECT_NE(r.out.find("Procedura dla nowszych drukarek (generacja 2)."), std::string::npos) << r.out;
    // The newer procedure ends there without reading the printer again: no state after it.
    EXPECT_EQ(r.out.find("Stan po fiskalizacji:"), std::string::npos) << r.out;
    // The state read before the question is still printed, and it shows the training mode. With no
    // fiscal mode anywhere in the output, the refusal is seen to have come before any change.
    EXPECT_NE(r.out.find("Tryb szkoleniowy."), std::string::npos);
    EXPECT_EQ(r.out.find("Tryb fiskalny."), std::string::npos) << r.out;
}

// Needs no fixture: a dry run opens no port, so it is tested without the simulator too.
TEST(HistoryCliDryRun, FiscalizePrintsTheQuestionsAndFramesInOrder)
{
    korvel::test::TempDir dir;
    const auto pod = dir.path / "firma.pod";
    writePod(pod);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char date[40];
    // The first frame carries the current date, so the expected text has to be built at run time.
    // tm_year counts from 1900 and tm_mon from 0: for 18 December 2026 they are 126 and 11, which
    // gives "26;12;18".
    std::snprintf(date, sizeof date, "%02d;%02d;%02d", local.tm_year % 100, local.tm_mon + 1, local.tm_mday);
    const ProcessResult r = korvel::test::runCli(
        {"fiscalize", "--pod", pod.string(), "--generation", "2", "--no-clock", "--no-vat", "--dry-run"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The whole output is compared, so the order counts: the question, then the daily report,
    // header and NIP frames, then the closing instruction. With --no-clock and --no-vat, neither
    // the list of steps nor the frames may mention the clock or the rates.
    const std::string expected =
        "Zostanie przeprowadzona fiskalizacja drukarki.\nZostaną przeprowadzona następujące czynności:\n\n"
        "wstępne wykonanie Raportu Dobowego\nprogramowanie nagłówka\nzapisanie numeru NIP w drukarce.\n\n"
        "Sprawdź wszystko teraz i ewentualnie przerwij operację.\n" +
        frame(std::string("1;") + date + "#r") + frame("0$fFIRMA\rul. D\x92uga 5\r\xFF") +
        frame("2$fNIP 123-45-67-890\xFF") +
        "Naciśnij przycisk OK po wykonaniu\nfiskalizacji i zwarciu zworki serwisowej\nponownego uruchomienia "
        "drukarki.\n(koniec: program odczytuje drukarkę ponownie)\n";
    EXPECT_EQ(r.out, expected);

    // Without a printer to read, the generation has to be given; leaving it out ends with status
    // 2, unlike the 3 of a refused NIP below.
    const ProcessResult noGeneration =
        korvel::test::runCli({"fiscalize", "--pod", pod.string(), "--dry-run"});
    EXPECT_EQ(noGeneration.status, 2);
    const ProcessResult badNip = [&] {
        // Overwrites the good entity file, so this case has to stay after the runs that need it.
        // The stream is closed before the program starts.
        std::ofstream(pod, std::ios::binary) << "Linia1=FIRMA\r\nNIP=12345\r\nPTUA=23\r\n";
        return korvel::test::runCli({"fiscalize", "--pod", pod.string(), "--generation", "1", "--dry-run"});
    }();
    EXPECT_EQ(badNip.status, 3);
    EXPECT_NE(badNip.err.find("Sprawdź numer NIP."), std::string::npos) << badNip.err;
}

// A history of one device made through the store, then changed by plain SQL.
void makeHistory(const std::filesystem::path& file, const std::string& sql = "")
{
    {
        // The inner block closes the store before plain SQLite opens the same file.
        korvel::history::HistoryStore h;
        ASSERT_TRUE(h.Open(file.string()));
        korvel::history::Readout r;
        r.time = "2026-12-18 10:00:00";
        r.port = "com3";
        r.speed = 9600;
        r.type = "KORVEL STRADA";
        r.mode = "Tryb szkoleniowy.";
        r.uniqueNumber = "KRV1";
        ASSERT_GT(h.RecordReadout(r), 0);
        // The two zeros stand where a readout's id would go: this operation has no before- or
        // after-state.
        ASSERT_GT(h.RecordOperation({"header", r.time, "com3", 9600, "ok", "KRV1", 0, 0, "Q x\nA y", ""}), 0);
    }
    if (sql.empty())
        return;
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    // An EXPECT, so that the database is still closed when the statement fails.
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

// Reads the raw bytes, white space included; a file that cannot be opened gives an empty string.
std::string bytesOf(const std::filesystem::path& p)
{
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

TEST(HistoryCliFiles, ADamagedHistoryIsLeftAloneUntilTheOptionSetsItAside)
{
    korvel::test::TempDir dir;
    const auto file = dir.path / korvel::history::HistoryStore::kFileName;
    std::ofstream(file, std::ios::binary) << std::string(8192, 'x');
    const ProcessResult refused = korvel::test::runCli({"history", "--folder", dir.path.string()});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("jest uszkodzona"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("--set-aside-damaged"), std::string::npos) << refused.err;
    // The refusal must leave the file as it was, byte for byte.
    EXPECT_EQ(bytesOf(file), std::string(8192, 'x'));

    const ProcessResult aside =
        korvel::test::runCli({"history", "--set-aside-damaged", "--folder", dir.path.string()});
    EXPECT_EQ(aside.status, 0) << aside.err;
    EXPECT_NE(aside.err.find("zachowana jako "), std::string::npos) << aside.err;
    int kept = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path))
        if (e.path().filename().string().rfind("history-uszkodzona-", 0) == 0) {
            ++kept;
            // The damaged file is renamed or copied whole, so its contents can still be examined
            // later.
            EXPECT_EQ(bytesOf(e.path()), std::string(8192, 'x'));
        }
    EXPECT_EQ(kept, 1);
    // The old name must be free for a working history again.
    korvel::history::HistoryStore h;
    EXPECT_TRUE(h.Open(file.string())) << h.LastError();
}

TEST(HistoryCliFiles, CraftedHistoriesNeitherHangNorExhaustTheReader)
{
    korvel::test::TempDir dir;
    const auto file = dir.path / korvel::history::HistoryStore::kFileName;
    // devices as a view over an endless query: refused at open.
    makeHistory(file,
                "DROP TABLE devices; CREATE VIEW devices(id, unique_number, model, firmware, first_seen,"
                " last_seen, operations) AS WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM n)"
                " SELECT x, x, '', '', '', '', 0 FROM n");
    const ProcessResult view = korvel::test::runCli({"history", "--folder", dir.path.string()}, 15000);
    // The file is sound SQLite but has the wrong shape, so the message says it is not a service
    // history, and not that it is damaged.
    EXPECT_EQ(view.status, 1) << view.err;
    EXPECT_NE(view.err.find("nie jest historią serwisową"), std::string::npos) << view.err;

    // 60,000 ids of a 65,536-byte line (3.9 GB decoded): shown cut.
    std::filesystem::remove(file);
    // An id is stored seven bits to a byte, lowest first, with the top bit set on all but its last
    // byte. FF FF 0F is therefore 127 + 127 x 128 + 15 x 16384 = 262143, the id of the line
    // inserted below. Three bytes thus stand for 65,536.
    std::string hex;
    for (int i = 0; i < 60000; ++i)
        hex += "FFFF0F";
    // SQLite's printf repeats the character 65,536 times, which keeps the statement itself short.
    // The UPDATE has no WHERE because makeHistory stored a single operation.
    makeHistory(file, "INSERT INTO lines(id, hash, text) VALUES(262143, 0, printf('%.*c', 65536, 'x'));"
                      "UPDATE operations SET exchange=X'" +
                          hex + "'");
    const ProcessResult ops = korvel::test::runCli({"history", "KRV1", "--folder", dir.path.string()}, 15000);
    EXPECT_EQ(ops.status, 0) << ops.err;
    EXPECT_NE(ops.out.find("\tok\t"), std::string::npos) << ops.out;
    // The CSV output is run on the same file as well, since it must also cope with the huge
    // exchange.
    const ProcessResult csv =
        korvel::test::runCli({"history", "KRV1", "--csv", "--folder", dir.path.string()}, 15000);
    EXPECT_EQ(csv.status, 0) << csv.err;
}

TEST(HistoryCliFiles, PrinterTextsReachTheTerminalEscapedAndOperationsByTheirPolishNames)
{
    korvel::test::TempDir dir;
    const auto file = dir.path / korvel::history::HistoryStore::kFileName;
    {
        korvel::history::HistoryStore h;
        ASSERT_TRUE(h.Open(file.string()));
        korvel::history::Readout r;
        r.time = "2026-12-18 10:00:00";
        r.port = "com3";
        r.speed = 9600;
        // ESC [2J would clear the terminal if it were printed raw.
        r.type = "KORVEL\x1B[2J";
        // ESC ]0; up to the BEL byte sets a terminal's window title. The bytes C5 82 are "ł" in
        // UTF-8 and must come through as a letter, while the control characters around it are
        // escaped.
        r.firmware = "\x1B]0;tytu\xC5\x82\x07";
        r.mode = "Tryb\tszkoleniowy.";
        // A raw line end here would split the device's row in two.
        r.uniqueNumber = "KRV\r\n2";
        const auto id = h.RecordReadout(r);
        ASSERT_GT(id, 0);
        for (const char* kind : {"readout", "header", "vat", "clock", "daily-report", "periodic-report",
                                 "test-receipt", "fiscalization", "nip"})
            ASSERT_GT(h.RecordOperation({kind, r.time, "com3", 9600, "ok", "", id, 0, "", ""}), 0);
        // Given neither a number nor a readout, this operation must still end up with the device
        // read last. Its detail tries to forge a row with a line end and a tab.
        ASSERT_GT(h.RecordOperation({"file", r.time, "com3", 9600, "ok", "", 0, 0, "", "a.bin\r\nfałsz\tok"}),
                  0);
    }
    const ProcessResult list = korvel::test::runCli({"history", "--folder", dir.path.string()});
    ASSERT_EQ(list.status, 0) << list.err;
    // The count is 10: nine kinds from the loop and the file. The direct RecordReadout call adds
    // none.
    EXPECT_EQ(list.out, "KRV[x0D][x0A]2\tKORVEL[x1B][2J\t[x1B]]0;tytuł[x07]\t2026-12-18 10:00:00\t"
                        "2026-12-18 10:00:00\t10\n");

    // The device is chosen by its number as stored, not by the escaped form the list shows.
    const ProcessResult ops = korvel::test::runCli({"history", "KRV\r\n2", "--folder", dir.path.string()});
    ASSERT_EQ(ops.status, 0) << ops.err;
    EXPECT_EQ(ops.out.find('\x1B'), std::string::npos) << ops.out;
    EXPECT_EQ(ops.out.find('\r'), std::string::npos) << ops.out;
    std::vector<std::string> names;
    for (std::size_t at = 0; at < ops.out.size();) {
        const std::size_t end = ops.out.find('\n', at);
        const std::string line = ops.out.substr(at, end - at);
        at = end + 1;
        // Indented lines are details of the operation above them, not rows of their own.
        if (line.rfind("    ", 0) == 0)
            continue;
        // Takes the text between the first and second tab: in "a\tOdczyt\tb" the tabs are at 1 and
        // 8, so 8 - 1 - 1 = 6 characters from position 2. A raw tab in a detail would shift these
        // columns.
        const std::size_t tab = line.find('\t');
        names.push_back(line.substr(tab + 1, line.find('\t', tab + 1) - tab - 1));
    }
    const std::vector<std::string> expected = {
        "Odczyt",          "Nagłówek",        "Stawki VAT",   "Zegar", "Raport dobowy",
        "Raport okresowy", "Paragon testowy", "Fiskalizacja", "NIP",   "Plik a.bin[x0D][x0A]fałsz[x09]ok"};
    EXPECT_EQ(names, expected) << ops.out;
    EXPECT_NE(ops.out.find("    przed: KORVEL[x1B][2J, Tryb[x09]szkoleniowy., zegar"), std::string::npos)
        << ops.out;

    const ProcessResult csv =
        korvel::test::runCli({"history", "KRV\r\n2", "--csv", "--folder", dir.path.string()});
    ASSERT_EQ(csv.status, 0) << csv.err;
    // The leading line end ties the match to the start of a row. CSV rows end in CR LF, so an
    // unescaped number would have broken this one.
    EXPECT_NE(csv.out.find("\r\nKRV[x0D][x0A]2,2026-12-18 10:00:00,Nagłówek,com3,9600,ok,"),
              std::string::npos)
        << csv.out;
}

} // namespace
