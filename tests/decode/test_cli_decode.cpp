// korvel-cli decode of a record file, a saved monitor and raw bytes (also
// from standard input), its usage errors, and -v --decode on a command run
// against korvel-sim.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "Frames.h"
#include "Processes.h"

namespace {

using korvel::test::ProcessResult;

// Binary mode keeps the CR LF pairs and the single CP1250 bytes exactly as given. The temporary
// stream closes at the end of the statement, so the data is in the file before a child process
// opens it.
void write(const std::filesystem::path& p, const std::string& bytes)
{
    std::ofstream(p, std::ios::binary) << bytes;
}

} // namespace

TEST(CliDecode, RecordFileMonitorSaveAndRawBytes)
{
    korvel::test::TempDir dir;
    // A record: an ENQ answered in two reads (the status byte alone), then a
    // frame whose answer came split over two reads.
    write(dir.path / "a.rec", "# KORVEL zapis wymiany 1\r\n"
                              "10:00:00.000 open com3\r\n"
                              "10:00:00.001 speed 9600\r\n"
                              "10:00:00.010 > 05\r\n"
                              "10:00:00.020 < 6C\r\n"
                              "10:00:00.030 > 1B 50 30 23 63 1B 5C\r\n"
                              "10:00:00.040 < 1B 50 31 23 43 32 34 3B\r\n"
                              "10:00:00.041 < 35 3B 31 37 3B 31 34 3B 33 30 3B 37 1B 5C\r\n"
                              "10:00:00.050 close\r\n");
    const ProcessResult rec = korvel::test::runCli({"decode", (dir.path / "a.rec").string()});
    ASSERT_EQ(rec.status, 0) << rec.err;
    // Port events keep their time and carry no arrow. The clock answer gives one line, stamped
    // 10:00:00.041: the time of the read that completed the frame, not of the one that began it.
    // 0x6C has the bits worth 8 and 4 set and those worth 2 and 1 clear, which gives the four
    // status texts.
    EXPECT_EQ(rec.out,
              "10:00:00.000   open com3\n"
              "10:00:00.001   speed 9600\n"
              "10:00:00.010 > Zapytanie o status ENQ\n"
              "10:00:00.020 < Status ENQ: Wartość: 0x6C; bit 8: Tryb fiskalny.; bit 4: Ostatni rozkaz "
              "ziterpretowany poprawnie.; bit 2: Drukarka nie jest w stanie transakcji.; bit 1: Błąd w "
              "interpretacji ostatniej transakcji.\n"
              "10:00:00.030 > Odczyt zegara [#c]: Parametr: 0; Suma kontrolna: brak (rozkaz wysyłany bez "
              "sumy)\n"
              "10:00:00.041 < Zegar drukarki [#C]: Przedrostek: 1; Rok: 24; Miesiąc: 5; Dzień: 17; "
              "Godzina: 14; Minuta: 30; Sekunda: 7; Odczyt narzędzia: 2024-05-17 14:30\n"
              "10:00:00.050   close\n");

    // A monitor save: CP1250 lines with CR LF.
    write(dir.path / "Listing.log", "<COM3><,> Zapytanie: [x1B]P1#E2[x1B]\\\r\n"
                                    "<COM3><,> Odpowied\x9F: [x1B]P1#E2[x1B]\\\r\n"
                                    "<COM3><,> Brak odpowiedzi.\r\n");
    const ProcessResult monitor = korvel::test::runCli({"decode", (dir.path / "Listing.log").string()});
    ASSERT_EQ(monitor.status, 0) << monitor.err;
    // The same frame is read by its direction: as a request #E is unknown, as an answer it is an
    // error. For the unknown request the last two characters, E2, are taken as a possible
    // checksum, while the sum over "1#" is ED. A line that holds no frame is passed on, indented
    // by two spaces.
    EXPECT_EQ(monitor.out,
              "> Nieznany rozkaz: Treść: \"1#E2\"; Suma kontrolna: ostatnie znaki E2, obliczona ED\n"
              "< Błąd drukarki [#E]: Przedrostek: 1; Numer błędu: 2; Opis: Błąd bajta kontrolnego.\n"
              "  <COM3><,> Brak odpowiedzi.\n");

    // What -v wrote to standard error (UTF-8), saved and decoded the same.
    write(dir.path / "verbose.log", "<com3><,> Zapytanie: [x1B]P#v[x1B]\\\n"
                                    "<com3><,> Odpowiedź: [x1B]P1#E2[x1B]\\\n");
    const ProcessResult verbose = korvel::test::runCli({"decode", (dir.path / "verbose.log").string()});
    ASSERT_EQ(verbose.status, 0) << verbose.err;
    EXPECT_EQ(verbose.out,
              "> Identyfikacja drukarki [#v]: Suma kontrolna: brak (rozkaz wysyłany bez sumy)\n"
              "< Błąd drukarki [#E]: Przedrostek: 1; Numer błędu: 2; Opis: Błąd bajta kontrolnego.\n");

    // Raw bytes, from standard input, as answers, with the fields apart.
    write(dir.path / "raw.bin", korvel::test::PlainFrame("1#E2") + "\x07");
    // The shell is there for the redirection. It gets the program as $0 and the file as $1, both
    // quoted, so spaces in a path do no harm.
    const ProcessResult raw =
        korvel::test::runProcess({"/bin/sh", "-c", "\"$0\" decode --answers --detail - < \"$1\"",
                                  korvel::test::cliProgram(), (dir.path / "raw.bin").string()});
    ASSERT_EQ(raw.status, 0) << raw.err;
    // Raw bytes carry no direction, so --answers supplies it. Read as an answer, 0x07 is a stray
    // byte, whereas sent to the printer it would be the BEL signal.
    EXPECT_EQ(raw.out, "< Błąd drukarki [#E]: Przedrostek: 1; Numer błędu: 2; Opis: Błąd bajta kontrolnego.\n"
                       "      Przedrostek: 1\n      Numer błędu: 2\n      Opis: Błąd bajta kontrolnego.\n"
                       "< Bajty spoza ramki: Liczba bajtów: 1; Treść: \"[x07]\"\n"
                       "      Liczba bajtów: 1\n      Treść: \"[x07]\"\n");

    // The exit statuses are kept apart: 2 for a wrong number of files, 1 for a file that cannot be
    // read, 3 for a record with a bad line.
    EXPECT_EQ(korvel::test::runCli({"decode"}).status, 2);
    EXPECT_EQ(korvel::test::runCli({"decode", "a", "b"}).status, 2);
    const ProcessResult missing = korvel::test::runCli({"decode", (dir.path / "none.rec").string()});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("nie można odczytać pliku"), std::string::npos);
    write(dir.path / "empty.bin", "");
    const ProcessResult empty = korvel::test::runCli({"decode", (dir.path / "empty.bin").string()});
    // An empty file is no failure: standard output stays empty and the notice goes to standard
    // error.
    EXPECT_EQ(empty.status, 0);
    EXPECT_EQ(empty.out, "");
    EXPECT_NE(empty.err.find("empty.bin\" nie zawiera żadnych bajtów"), std::string::npos) << empty.err;
    write(dir.path / "bad.rec", "# KORVEL zapis wymiany 1\r\nbłąd\r\n");
    EXPECT_EQ(korvel::test::runCli({"decode", (dir.path / "bad.rec").string()}).status, 3);
}

TEST(CliDecode, VerboseDecodeFollowsEveryLogLine)
{
    korvel::test::SimProcess sim({"--bledy"});
    ASSERT_TRUE(sim.running());
    const ProcessResult enq = korvel::test::runCli({"enq", "--port", sim.device(), "-v", "--decode"});
    ASSERT_EQ(enq.status, 0) << enq.err;
    // The newline inside the searched text ties the decoded line to the log line directly above
    // it.
    EXPECT_NE(enq.err.find("Zapytanie: [x05]\n    > Zapytanie o status ENQ\n"), std::string::npos) << enq.err;
    // Only the high half of the status byte is fixed here, so 0x60 to 0x6F would match.
    EXPECT_NE(enq.err.find("\n    < Status ENQ: Wartość: 0x6"), std::string::npos) << enq.err;
    const ProcessResult send =
        korvel::test::runCli({"send", "--port", sim.device(), "-v", "--decode", "0#q"});
    // The text stops inside the description, so whatever follows it does not matter.
    EXPECT_NE(send.err.find(
                  "    < Błąd drukarki [#E]: Przedrostek: 1; Numer błędu: 0; Opis: Nie rozpoznany rozkaz"),
              std::string::npos)
        << send.err;
    // Without --decode, -v stays as it was.
    const ProcessResult plain = korvel::test::runCli({"enq", "--port", sim.device(), "-v"});
    EXPECT_EQ(plain.err.find("    > "), std::string::npos) << plain.err;
}
