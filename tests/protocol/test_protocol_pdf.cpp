// The protocol as a PDF, read back with poppler: a fiscalization of
// korvel-sim through korvel-cli (every field and the before and after values
// exactly as the history holds them, Polish letters, the fonts embedded, an
// A4 page with no text off it), a visit of 50 operations flowing onto a
// second page with the table header repeated, and hostile values from the
// printer shown as text.

#include <gtest/gtest.h>

#include <unistd.h>

#include <QGuiApplication>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "Processes.h"
#include "ProtocolFixtures.h"
#include "history/Protocol.h"
#include "history/ProtocolRender.h"

namespace {

namespace fs = std::filesystem;
using korvel::test::operationOf;
using korvel::test::readoutOf;
using korvel::test::runProcess;

// A poppler program found on the PATH (the children are started without a search).
std::string tool(const std::string& name)
{
    // An unset PATH gives a null pointer, which must not reach the stream, so /usr/bin stands in
    // for it. The first directory holding an executable of that name wins, and empty entries are
    // skipped.
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "/usr/bin");
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty() && ::access((dir + "/" + name).c_str(), X_OK) == 0)
            return dir + "/" + name;
    // ADD_FAILURE marks the test failed without leaving it, so a value is still returned and the
    // caller goes on with the bare name.
    ADD_FAILURE() << name << " (poppler-utils) is not installed: scripts/bootstrap installs it";
    return name;
}

// An absolute path built from the source directory given at compile time, so the tests find the
// template from whatever directory they are started in.
const std::string kTemplate = std::string(KORVEL_SOURCE_DIR) + "/templates/protocol/protokol.html";

// Page 0 means the whole document. A positive page becomes both the first and the last page, so
// pdfText(pdf, 2) passes "-f 2 -l 2".
std::string pdfText(const fs::path& pdf, int page = 0)
{
    // "-layout" keeps the columns of a table side by side on one line, which rowOf() and columns()
    // depend on. The "-" at the end sends the text to standard output.
    std::vector<std::string> args{tool("pdftotext"), "-layout"};
    if (page > 0)
        args.insert(args.end(), {"-f", std::to_string(page), "-l", std::to_string(page)});
    args.insert(args.end(), {pdf.string(), "-"});
    const korvel::test::ProcessResult r = runProcess(args);
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
}

// Gives 0 when pdfinfo printed no page count, so a check for a minimum number of pages fails
// instead of throwing from stoi.
int pageCount(const fs::path& pdf)
{
    const korvel::test::ProcessResult r = runProcess({tool("pdfinfo"), pdf.string()});
    std::smatch m;
    return std::regex_search(r.out, m, std::regex("Pages:\\s+(\\d+)")) ? std::stoi(m[1]) : 0;
}

// Every word's box on every page lies between the side margins (15 mm, 1 pt
// of tolerance) and on the page: no text runs off it. Above and below, a
// line of a cell that goes on over a page break is also painted, clipped
// away, on the other page: what shows there is checked on the rendered pages.
void expectWordsInsideMargins(const fs::path& pdf)
{
    // "-bbox" writes one word element for each word, with its box in points measured from the top
    // left corner. That is why yMin is held against 0 and yMax against the page height.
    const korvel::test::ProcessResult r = runProcess({tool("pdftotext"), "-bbox", pdf.string(), "-"});
    // A failed ASSERT leaves only this helper; the test that called it goes on, already marked as
    // failed.
    ASSERT_EQ(r.status, 0) << r.err;
    // 15 mm is 42.5 pt, less the tolerance 41.5 pt. On a page 595 pt wide a word must therefore
    // lie between about 41.5 and 553.5 pt.
    const double margin = 15.0 / 25.4 * 72.0 - 1.0;
    // The matches point into r.out rather than holding copies, so r must live as long as they are
    // read. The size of the first page serves for the words of every page.
    std::smatch page;
    ASSERT_TRUE(std::regex_search(r.out, page, std::regex("<page width=\"([0-9.]+)\" height=\"([0-9.]+)\"")));
    const double width = std::stod(page[1]);
    const double height = std::stod(page[2]);
    // Groups 1 to 4 are the box; group 5 is the word itself, used only to name the culprit when a
    // check fails.
    const std::regex word(
        "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)<");
    int words = 0;
    for (auto it = std::sregex_iterator(r.out.begin(), r.out.end(), word); it != std::sregex_iterator();
         ++it) {
        const std::smatch& w = *it;
        ++words;
        EXPECT_GE(std::stod(w[1]), margin) << w[5];
        EXPECT_GE(std::stod(w[2]), 0.0) << w[5];
        EXPECT_LE(std::stod(w[3]), width - margin) << w[5];
        EXPECT_LE(std::stod(w[4]), height) << w[5];
    }
    // Guards the loop above: if the pattern matched nothing, no box would be compared and the
    // check would pass on an empty page.
    EXPECT_GT(words, 20);
}

// A page rendered by pdftoppm at 50 dpi (a grey map): A4 in size, and the
// margin strips on all four sides white.
void expectA4PageWithWhiteMargins(const fs::path& pdf, const fs::path& dir, int pageNumber = 1)
{
    const std::string page = std::to_string(pageNumber);
    // With "-singlefile" pdftoppm adds only the extension to this prefix and no page number, so
    // the image is read back as strona.pgm. A later call in the same folder writes over it.
    const fs::path prefix = dir / "strona";
    const korvel::test::ProcessResult r = runProcess({tool("pdftoppm"), "-gray", "-r", "50", "-f", "1", "-l",
                                                      "1", "-singlefile", pdf.string(), prefix.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    std::ifstream f(prefix.string() + ".pgm", std::ios::binary);
    std::string magic;
    int w = 0;
    int h = 0;
    int max = 0;
    f >> magic >> w >> h >> max;
    // One white space byte separates the header from the pixels. Left unread, it would be taken
    // for the first pixel and shift the whole image by one.
    f.get();
    ASSERT_EQ(magic, "P5");
    // 210 / 25.4 * 50 is 413.4 and 297 / 25.4 * 50 is 584.6, so one pixel of tolerance covers
    // either way of rounding.
    EXPECT_NEAR(w, 413, 1); // 210 mm at 50 dpi
    EXPECT_NEAR(h, 585, 1); // 297 mm
    // One byte for each pixel, row after row from the top, so the pixel (x, y) is at y * w + x.
    std::vector<unsigned char> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    f.read(reinterpret_cast<char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
    // A file shorter than its header promises sets the fail bit in read(), and the test stops here
    // rather than judging pixels that were never filled.
    ASSERT_TRUE(f);
    // The four pixels or so left between the strip and the text area allow for the soft edges of
    // letters that begin right at the margin.
    const int strip = 25; // of the 29.5 px margin
    int ink = 0;
    int dark = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const unsigned char p = pixels[static_cast<std::size_t>(y * w + x)];
            if (p < 128)
                ++dark;
            // The limit of 250 instead of 255 lets nearly white pixels pass. The darker limit of
            // 128 above counts real text, over the whole page.
            if ((x < strip || x >= w - strip || y < strip || y >= h - strip) && p < 250)
                ++ink;
        }
    EXPECT_EQ(ink, 0) << "ink in the side margins";
    // A blank page would also have white margins, so enough dark pixels are required as well.
    EXPECT_GT(dark, 1000) << "the page holds text";
}

void writePod(const fs::path& p)
{
    // Binary mode keeps the "\r\n" line ends exactly as written on any platform.
    std::ofstream f(p, std::ios::binary);
    // The Polish letters are single bytes of Windows-1250, while the test expects them as UTF-8 in
    // the PDF, so the conversion is tested too. The literal is split after \xEA because a hex
    // escape takes in every hex digit that follows, and the "c" of "cice" is one.
    f << "Linia1=Sklep \xAF\xF3\xB3w & <Syn>\r\nLinia2=ul. D\xB3uga 5, \x8C"
         "wi\xEA"
         "cice\r\nNIP=123-45-67-890\r\n"
         "PTUA=23\r\nPTUB=8\r\nPTUC=5\r\nPTUD=0\r\nPTUE=zw\r\nPTUF=nak\r\nPTUG=nak\r\n";
}

// True when a "-layout" line holds exactly these values in order, white space between.
bool rowOf(const std::string& line, const std::vector<std::string>& values)
{
    // The pattern is anchored by regex_match, so one more column or a missing one makes the row
    // fail. For the values "2" and "ok" it ends up as \s*2\s+ok\s*.
    std::string pattern = "\\s*";
    // Characters with a meaning in a regular expression are escaped first, so a value such as
    // "Sklep Żółw & <Syn>" or a firmware with dots matches only itself.
    for (const std::string& v : values)
        pattern += std::regex_replace(v, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") + "\\s+";
    // Dropping the last "+" and adding "*" turns the white space after the final value from
    // required into optional, as a line may end right after it.
    pattern.resize(pattern.size() - 1);
    pattern += "*";
    return std::regex_match(line, std::regex(pattern));
}

// The columns of a "-layout" line: runs of text between two or more spaces.
std::vector<std::string> columns(const std::string& line)
{
    std::vector<std::string> out;
    // A single space stays inside a column, so "1   Raport dobowy   ok" gives "1", "Raport dobowy"
    // and "ok". The expression needs a name because the iterator keeps a pointer to it.
    std::regex gap("\\s{2,}");
    // The -1 asks for the text between the gaps rather than the gaps. A line that begins with a
    // wide indent gives an empty first piece, which is dropped so that front() is the first real
    // column.
    for (auto it = std::sregex_token_iterator(line.begin(), line.end(), gap, -1);
         it != std::sregex_token_iterator(); ++it)
        if (!it->str().empty())
            out.push_back(std::regex_replace(it->str(), std::regex("^\\s+|\\s+$"), ""));
    return out;
}

// Returns the matching lines in page order with their indent cut off. The start is compared byte
// by byte, so spaces at its end count and are used by the callers to stop a longer label from
// matching.
std::vector<std::string> linesStartingWith(const std::string& text, const std::string& start)
{
    std::vector<std::string> out;
    std::istringstream s(text);
    for (std::string line; std::getline(s, line);) {
        const std::size_t a = line.find_first_not_of(' ');
        if (a != std::string::npos && line.compare(a, start.size(), start) == 0)
            out.push_back(line.substr(a));
    }
    return out;
}

TEST(ProtocolPdf, AFiscalizationOfTheVirtualPrinterHoldsTheHistorysValues)
{
    // Without the simulator there is nothing to fiscalize, so the test is skipped rather than
    // failed.
    if (!fs::exists(korvel::test::simProgram()))
        GTEST_SKIP() << "korvel-sim is not built";
    korvel::test::TempDir dir;
    writePod(dir.path / "firma.pod");
    // Saved in the folder that the CLI is given below, before it runs, because the protocol takes
    // the company, the address and the technician from there.
    ASSERT_TRUE(korvel::protocol::SaveProtocolSettings(
        dir.path.string(),
        {"Serwis Kas Fiskalnych \"Żółć\"", "ul. Źródlana 7, 90-001 Łódź", "Łukasz Gęślak", ""}));
    korvel::test::SimProcess sim({"--model", "strada"});
    ASSERT_TRUE(sim.running());
    const std::vector<std::string> common{"--port", sim.device(), "--folder", dir.path.string()};
    // The arguments come in by value, so each call adds the port and the folder to its own copy
    // and the shared list stays as it is.
    auto cli = [&](std::vector<std::string> args) {
        args.insert(args.end(), common.begin(), common.end());
        return korvel::test::runCli(args, 60000);
    };
    const korvel::test::ProcessResult fiscalized =
        cli({"fiscalize", "--pod", (dir.path / "firma.pod").string(), "--yes"});
    ASSERT_EQ(fiscalized.status, 0) << fiscalized.err;
    const fs::path pdf = dir.path / "fiskalizacja.pdf";
    // Operations are counted from 1 here, so "--operation 2" is the entry ops[1] read from the
    // store below.
    const korvel::test::ProcessResult made =
        cli({"history", "KRV00012345", "--protocol", pdf.string(), "--operation", "2"});
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_TRUE(made.err.empty()) << made.err;

    korvel::history::HistoryStore store;
    // The expected values come from the same history file the CLI wrote, not from constants, so
    // the PDF is compared with what was really recorded.
    ASSERT_TRUE(store.Open((dir.path / korvel::history::HistoryStore::kFileName).string()));
    const auto ops = store.Operations("KRV00012345");
    // These assertions come before ops[1] and the two readouts are used, since a missing one would
    // be an access out of range or through an empty optional.
    ASSERT_EQ(ops.size(), 2u);
    const korvel::history::OperationRow& op = ops[1];
    ASSERT_EQ(op.kind, "fiscalization");
    ASSERT_TRUE(op.before && op.after);

    const std::string text = pdfText(pdf);
    // Each literal is wrapped in std::string because a braced list in a range for needs one common
    // type, and the fields of the operation are strings already.
    for (const std::string& expected :
         {std::string("Serwis Kas Fiskalnych \"Żółć\""), std::string("ul. Źródlana 7, 90-001 Łódź"),
          std::string("Łukasz Gęślak"), std::string("Protokół fiskalizacji"), op.after->type,
          op.after->firmware, op.after->uniqueNumber, op.time,
          op.port + ", " + std::to_string(op.speed) + " b/s",
          std::string("NIP wysłany do drukarki: 123-45-67-890"), std::string("Sklep Żółw & <Syn>"),
          std::string("ul. Długa 5, Święcice"), std::string("Użytkownik (klient)")})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;

    // The operations table: number, time, kind, detail, result.
    const auto opRows = linesStartingWith(text, "2 ");
    // The space in "2 " keeps out rows such as "2. Fiskalizacja, ok" from the programming table,
    // which begin with the same digit.
    ASSERT_FALSE(opRows.empty()) << text;
    EXPECT_TRUE(rowOf(opRows[0], {"2", op.time, "Fiskalizacja", op.detail, op.result})) << opRows[0];

    // Before and after, field by field, as the history's readouts hold them.
    // One row of the programming table: the operation named on its first row.
    auto compared = [&](const std::string& field, const std::string& before, const std::string& after) {
        // The two spaces mark the end of the column. With "NIP" they pass over the line "NIP
        // wysłany do drukarki", where a single space follows.
        const auto lines = linesStartingWith(text, field + "  ");
        std::vector<std::string> expected{field, before, after};
        // The mark is expected only when a known value changed. A value unknown before, such as
        // the NIP, has nothing to be compared with and carries no mark.
        if (before != after && before != korvel::protocol::kUnknown)
            expected.push_back("zmieniono");
        // "Tryb" is the first row of the operation, so its line starts with the operation's name
        // and not with the field. It is looked up by that name, which then becomes the first
        // expected column.
        if (field == "Tryb") {
            const auto first = linesStartingWith(text, "2. Fiskalizacja, ok");
            ASSERT_FALSE(first.empty()) << text;
            expected.insert(expected.begin(), "2. Fiskalizacja, ok");
            EXPECT_TRUE(rowOf(first[0], expected)) << first[0];
            return;
        }
        ASSERT_FALSE(lines.empty()) << field << "\n" << text;
        EXPECT_TRUE(rowOf(lines[0], expected)) << lines[0];
    };
    compared("Tryb", op.before->mode, op.after->mode);
    // The index runs over the letters as well: 0 is "Stawka VAT A" and 6 is "Stawka VAT G".
    for (std::size_t i = 0; i < 7; ++i)
        compared(std::string("Stawka VAT ") + static_cast<char>('A' + i), op.before->vat[i],
                 op.after->vat[i]);
    compared("Zegar drukarki", op.before->clock, op.after->clock);
    // The readouts are not the source here: the values after are those of the POD file, and before
    // the operation they count as unknown.
    compared("NIP", korvel::protocol::kUnknown, "123-45-67-890");
    compared("Nagłówek, wiersz 1", korvel::protocol::kUnknown, "Sklep Żółw & <Syn>");

    // The steps in order, each with its result from the exchange.
    const char* steps[] = {"Raport dobowy", "Nagłówek",   "Zegar",         "NIP",
                           "Zegar",         "Stawki VAT", "Raport dobowy", "Odczyt"};
    // The search starts at the heading of the steps, since words such as "NIP" and "Nagłówek" also
    // stand in the tables.
    std::size_t at = text.find("Kroki fiskalizacji");
    ASSERT_NE(at, std::string::npos);
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        const std::string row = std::to_string(i + 1) + " ";
        const std::size_t found = text.find(steps[i], at);
        ASSERT_NE(found, std::string::npos) << steps[i];
        // Cuts out the whole line around the hit. With line ends at 100 and 140 it takes 39
        // characters from position 101.
        const std::string line =
            text.substr(text.rfind('\n', found) + 1, text.find('\n', found) - text.rfind('\n', found) - 1);
        const auto cols = columns(line);
        // Number, name and result are the least a step can have; the check also makes front() and
        // back() valid.
        ASSERT_GE(cols.size(), 3u) << line;
        EXPECT_EQ(cols.front(), std::to_string(i + 1)) << line;
        EXPECT_EQ(cols.back(), "ok") << line;
        // The next search begins past this hit, which proves the order and lets a repeated name
        // find its later row: the second "Zegar" must come after "NIP".
        at = found + 1;
    }

    const korvel::test::ProcessResult fonts = runProcess({tool("pdffonts"), pdf.string()});
    ASSERT_EQ(fonts.status, 0);
    std::istringstream fl(fonts.out);
    int listed = 0;
    for (std::string line; std::getline(fl, line);) {
        // rfind with position 0 can match only at the start of the line, so the heading lines of
        // pdffonts and other fonts are passed over.
        if (line.rfind("LiberationSans", 0) != 0)
            continue;
        ++listed;
        EXPECT_NE(line.find(" yes "), std::string::npos) << "not embedded: " << line;
    }
    // Without at least one listed font the embedding check in the loop would not have run at all.
    EXPECT_GE(listed, 1) << fonts.out;
    EXPECT_EQ(fonts.out.find("DejaVu"), std::string::npos) << fonts.out;

    expectWordsInsideMargins(pdf);
    expectA4PageWithWhiteMargins(pdf, dir.path);
    EXPECT_LT(fs::file_size(pdf), 200u * 1024u);

    // The visit: the default of --protocol.
    const fs::path visit = dir.path / "wizyta.pdf";
    ASSERT_EQ(cli({"history", "KRV00012345", "--protocol", visit.string()}).status, 0);
    EXPECT_NE(pdfText(visit).find("Protokół wizyty serwisowej"), std::string::npos);
}

TEST(ProtocolPdf, CliRefusesWhatItCannotDo)
{
    korvel::test::TempDir dir;
    const std::string folder = dir.path.string();
    // Status 2 stands for arguments that do not fit together: a protocol without a device, a visit
    // without a protocol, and a visit together with an operation. All three are refused while the
    // folder has no history yet.
    EXPECT_EQ(korvel::test::runCli({"history", "--protocol", "x.pdf", "--folder", folder}).status, 2);
    EXPECT_EQ(korvel::test::runCli({"history", "KRV1", "--visit", "1", "--folder", folder}).status, 2);
    EXPECT_EQ(korvel::test::runCli({"history", "KRV1", "--protocol", "x.pdf", "--visit", "1", "--operation",
                                    "1", "--folder", folder})
                  .status,
              2);
    // A number beyond the device's operations.
    korvel::history::HistoryStore store;
    ASSERT_TRUE(store.Open((dir.path / korvel::history::HistoryStore::kFileName).string()));
    ASSERT_NE(store.RecordReadout(readoutOf("Tryb szkoleniowy.", "2026-12-18 10:00")), 0);
    korvel::history::Operation op{
        "readout", "2026-12-18 10:00:00", "com3", 9600, "ok", "KRV00012345", 0, 0, "", ""};
    ASSERT_NE(store.RecordOperation(op), 0);
    // The store is closed before the CLI, a separate process, opens the same file.
    store.Close();
    const auto r =
        korvel::test::runCli({"history", "KRV00012345", "--protocol", (dir.path / "p.pdf").string(),
                              "--operation", "5", "--folder", folder});
    // Only one operation is recorded, so number 5 gives status 3 and a message with the real
    // count. No file may be left behind by the refusal.
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_NE(r.err.find("liczba operacji urządzenia KRV00012345: 1"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir.path / "p.pdf"));
    // A folder that is not there: named in Polish, no system text in English.
    const auto missing =
        korvel::test::runCli({"history", "KRV00012345", "--protocol", (dir.path / "brak" / "p.pdf").string(),
                              "--operation", "1", "--folder", folder});
    // Here the operation exists and only the saving fails, which has its own status, 1.
    EXPECT_EQ(missing.status, 1) << missing.err;
    EXPECT_NE(missing.err.find("p.pdf\nPlik na dysku nie został zmieniony.\nPowód: katalog nie istnieje."),
              std::string::npos)
        << missing.err;
    EXPECT_EQ(missing.err.find("No such"), std::string::npos) << missing.err;
}

// Renders the fields in-process with the repository's template.
fs::path render(const korvel::protocol::TemplateFields& fields, const fs::path& dir, const char* name)
{
    // Failures are reported with EXPECT and the path is returned all the same, because a function
    // with a return value cannot use ASSERT.
    std::string html;
    std::string error;
    EXPECT_TRUE(korvel::protocol::MakeProtocolHtml(kTemplate, fields, html, error)) << error;
    const fs::path pdf = dir / name;
    EXPECT_TRUE(korvel::protocol::WriteProtocolPdf(html, fs::path(kTemplate).parent_path().string(),
                                                   pdf.string(), error))
        << error;
    return pdf;
}

TEST(ProtocolPdf, AFailedSaveIsToldInTheToolsOneWording)
{
    korvel::test::TempDir dir;
    std::string html;
    std::string error;
    // Empty fields are enough to fill the template, so the only thing that can fail below is the
    // writing.
    ASSERT_TRUE(korvel::protocol::MakeProtocolHtml(kTemplate, {}, html, error)) << error;
    const std::string pdf = (dir.path / "brak" / "p.pdf").string();
    EXPECT_FALSE(
        korvel::protocol::WriteProtocolPdf(html, fs::path(kTemplate).parent_path().string(), pdf, error));
    // The whole message is compared, path and line breaks included, while the CLI test looks only
    // for its end.
    EXPECT_EQ(error, "Nie udało się zapisać pliku:\n" + pdf +
                         "\nPlik na dysku nie został zmieniony.\nPowód: katalog nie istnieje.");
    EXPECT_FALSE(fs::exists(pdf));
}

TEST(ProtocolPdf, FiftyOperationsFlowOntoASecondPageWithTheHeaderRepeated)
{
    korvel::test::TempDir dir;
    std::vector<korvel::history::OperationRow> ops;
    for (int i = 0; i < 50; ++i) {
        // The index gives number i + 1 and the minute, padded to two digits: i = 7 is operation 8
        // at 10:07. All of them belong to visit 7, the number asked for below.
        ops.push_back(
            operationOf(i + 1, 7, i % 2 ? "daily-report" : "test-receipt",
                        "2026-12-18 10:" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ":00"));
        // A result of its own for each row tells which page the row landed on; "wynik 50" occurs
        // in the last one only.
        ops.back().result = "wynik " + std::to_string(i + 1);
    }
    ops.front().kind = "readout";
    ops.front().after = readoutOf("Tryb szkoleniowy.", "2026-12-18 10:00");
    korvel::protocol::TemplateFields fields;
    ASSERT_TRUE(
        korvel::protocol::ProtocolFields(korvel::test::deviceOf(), ops, {false, 7}, {}, "teraz", fields));
    const fs::path pdf = render(fields, dir.path, "wizyta.pdf");
    // Page 2 is read next, so a document of one page ends the test here.
    ASSERT_GE(pageCount(pdf), 2);
    const std::string first = pdfText(pdf, 1);
    const std::string second = pdfText(pdf, 2);
    EXPECT_EQ(first.find("wynik 50"), std::string::npos) << "the table should not fit on one page";
    EXPECT_NE(second.find("wynik 50"), std::string::npos);
    // The header row is the first line of the table's part on page 2.
    const std::size_t head = second.find("Lp.");
    ASSERT_NE(head, std::string::npos) << second;
    // Takes the text from "Lp." to the end of its line, so that rowOf() can demand exactly the
    // five headings and nothing after them.
    const std::string headLine = second.substr(head, second.find('\n', head) - head);
    EXPECT_TRUE(rowOf(headLine, {"Lp.", "Czas", "Operacja", "Szczegóły", "Wynik"})) << headLine;
    EXPECT_LT(head, second.find("wynik 50"));
    EXPECT_NE(second.find("Strona 2 z"), std::string::npos);
    expectWordsInsideMargins(pdf);
}

TEST(ProtocolPdf, HostileValuesFromThePrinterAppearAsText)
{
    korvel::test::TempDir dir;
    // 300 letters without a space give the layout no natural place to break, so the word overflows
    // its cell unless it is broken by force.
    const std::string longWord(300, 'W');
    std::vector<korvel::history::OperationRow> ops;
    ops.push_back(operationOf(1, 3, "readout", "2026-12-18 10:00:00"));
    // The values hold tags that would open or close a table and an entity already escaped. "&amp;"
    // must come out as these five characters and not as a plain "&".
    ops.back().after =
        readoutOf("<b>Tryb</b> & <table><tr><td>x", "2026-12-18 10:00", "&amp; </html>" + longWord);
    ops.back().after->type = "<img src=\"/etc/passwd\">KORVEL";
    // Braces in a value must stay as they are, although the company is filled in for this
    // protocol.
    ops.push_back(operationOf(2, 3, "file", "2026-12-18 10:01:00", "{{firma}} <script>"));
    ops.back().detail = longWord + " " + longWord;
    korvel::protocol::TemplateFields fields;
    ASSERT_TRUE(korvel::protocol::ProtocolFields(korvel::test::deviceOf("KRV<&>1"), ops, {false, 3},
                                                 {"Firma <i>", "", "", ""}, "teraz", fields));
    const fs::path pdf = render(fields, dir.path, "wrogie.pdf");
    const std::string text = pdfText(pdf);
    // pdftotext breaks lines where the cell wrapped: compare without white space.
    auto squeezed = [](const std::string& t) {
        std::string out;
        for (const char c : t)
            if (c != ' ' && c != '\n')
                out += c;
        return out;
    };
    const std::string joined = squeezed(text);
    for (const std::string& literal :
         {std::string("<b>Tryb</b> & <table><tr><td>x"), std::string("<img src=\"/etc/passwd\">KORVEL"),
          std::string("KRV<&>1"), std::string("{{firma}} <script>"), std::string("Firma <i>"),
          "&amp; </html>" + longWord})
        EXPECT_NE(joined.find(squeezed(literal)), std::string::npos) << literal << "\n" << text;
    // The long words are broken inside their cells, not cut and not run off the page.
    EXPECT_GE(std::count(joined.begin(), joined.end(), 'W'), 3 * 300);
    expectWordsInsideMargins(pdf);
    for (int page = 1; page <= pageCount(pdf); ++page)
        expectA4PageWithWhiteMargins(pdf, dir.path, page);
}

} // namespace

int main(int argc, char** argv)
{
    // Set before the application object is made, because Qt chooses its platform then. "offscreen"
    // lets the tests run without a display.
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    // The tests that render in this process need the application for fonts and text layout, so it
    // lives until all tests have run.
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
