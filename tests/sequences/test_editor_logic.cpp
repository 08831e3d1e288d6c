// The command editor, the source editor and the file sender without their
// windows: named fields, pre-answered dialogs, and the main printer object
// on the fake line with the in-process virtual printer in virtual time.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "EditorTestKit.h"
#include "FakeLine.h"
#include "FieldMap.h"
#include "ScriptedDialogs.h"
#include "SimPeer.h"
#include "VirtualClock.h"
#include "link/Conversion.h"
#include "link/Drukarka.h"
#include "link/PrinterExchange.h"
#include "platform/EventPump.h"
#include "platform/ProgramFolder.h"
#include "sequences/CommandEditor.h"
#include "sequences/CommandFiles.h"
#include "sequences/FileSender.h"
#include "sequences/SourceEditor.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;
using korvel::DialogAnswer;
using korvel::test::CheckedFrame;
using korvel::test::EditorFolder;
using korvel::test::escapedFrameOf;
using korvel::test::FieldMap;
using korvel::test::kEnq;
using korvel::test::readFile;
using korvel::test::ScriptedDialogs;
using korvel::test::writeBytes;
using Prompt = ScriptedDialogs::Prompt;

// A one-grosz receipt: commands the printer executes without answering.
// Texts in UTF-8, as the editors hold them.
const Lines kReceipt = {"1$h", "1$lBułka żytnia\r1\rA/0.01/0.01/", "1;0;1;0$eK01\rDziękujemy\r0.01/0.01/"};

// The payload as the printer gets it: CP1250, then Mazovia.
std::string mazoviaOf(const std::string& utf8)
{
    // The order matters: ToMazovia expects CP1250 bytes, so the UTF-8 text is converted first.
    iBuffer bytes(korvel::AnsiFromUtf8(utf8));
    bytes.ToMazovia();
    return bytes.ToString();
}

// What the line must carry for the receipt: after each frame comes one ENQ, the question that the
// sender asks before it goes on.
std::string receiptOnTheLine()
{
    std::string out;
    for (const std::string& payload : kReceipt)
        out += CheckedFrame(mazoviaOf(payload)) + kEnq;
    return out;
}

using korvel::test::Bench;

// The compiler messages window as a list of lines.
struct ListDouble : korvel::MessageList {
    bool showing = false;
    // Counts the openings, so a test can tell a window opened again from one that was merely
    // refilled.
    int shows = 0;
    Lines lines;
    bool IsShowing() const override { return showing; }
    // Opening also empties the list, so lines appended before it are lost; they must be added
    // afterwards.
    void ShowList() override
    {
        showing = true;
        ++shows;
        lines.clear();
    }
    void ClearList() override { lines.clear(); }
    void AppendLines(const Lines& more) override { lines.insert(lines.end(), more.begin(), more.end()); }
    void CloseList() override { showing = false; }
};

// ---------------------------------------------------------------- command editor

struct CommandEditorBench : Bench {
    // The editor keeps to this object for its fields, so it has to be declared, and thus built,
    // before the editor.
    FieldMap fields{{"EEkran", "Label2", "Info"}};
    korvel::CommandEditor editor{fields};
    CommandEditorBench() { editor.Attach(&printer, &dialogs); }
};

TEST(CommandEditor, DialogsCarryTheirTitlesFiltersAndFolders)
{
    CommandEditorBench b;
    Config().EditPath = b.folder();
    Config().EditFile = "last.bin";
    // No answers are scripted, so the six file dialogs come back cancelled, and the prompts
    // recorded are all that happens.
    b.editor.Odczytsekwencji1Click();
    b.editor.Dopiszsekwencj1Click();
    b.editor.Zapiszsekwencj1Click();
    b.editor.Odczytbinarny1Click();
    b.editor.Dopiszplikbinarny1Click();
    b.editor.Zapiszbokubinarny1Click();
    const std::vector<Prompt>& p = b.dialogs.prompts();
    ASSERT_EQ(p.size(), 6u); // every dialog cancelled: nothing else happened
    const char* sek = "Sekwencje(*.sek);;Wszystkie pliki(*.*)";
    const char* bin = "Sekwencje(*.bin);;Wszystkie pliki(*.*)";
    struct Want {
        Prompt::Kind kind;
        const char* title;
        const char* filter;
        const char* name;
    };
    // Reading suggests no name, while saving offers the remembered one just as it is, even a .bin
    // name in the text form.
    const Want want[] = {
        {Prompt::OpenFile, "Odczyt pliku do edycji.", sek, ""},
        {Prompt::OpenFile, "Odczyt pliku do edycji.", sek, ""},
        {Prompt::SaveFile, "Zapis pliku w postaci znakowej.", sek, "last.bin"},
        {Prompt::OpenFile, "Odczyt pliku binarnego do edycji.", bin, ""},
        {Prompt::OpenFile, "Odczyt pliku binarnego do edycji.", bin, ""},
        {Prompt::SaveFile, "Zapis pliku edytowanego.", "Postać binarna(*.bin);;Wszystkie pliki(*.*)",
         "last.bin"},
    };
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(p[i].kind, want[i].kind) << i;
        EXPECT_EQ(p[i].title, want[i].title) << i;
        // For file dialogs the recorded text is the filter.
        EXPECT_EQ(p[i].text, want[i].filter) << i;
        EXPECT_EQ(p[i].folder, b.folder()) << i;
        EXPECT_EQ(p[i].suggestedName, want[i].name) << i;
    }
}

TEST(CommandEditor, ReadAppendAndSaveMoveLinesBetweenTheForms)
{
    CommandEditorBench b;
    writeBytes(b.path("a.bin"), CheckedFrame("0#s") + CheckedFrame("1#r"));
    writeBytes(b.path("b.sek"), "2#r\r\n\r\n3#r\r\n");
    b.dialogs.answerFile(b.path("a.bin"));
    b.editor.Odczytbinarny1Click();
    EXPECT_EQ(b.editor.Lines(), (Lines{"0#s", "1#r"}));
    EXPECT_EQ(b.fields.fieldText("Label2"), b.path("a.bin"));
    // A three-byte payload makes a nine-byte frame: ESC and P, the payload, two checksum digits,
    // ESC and a backslash. Two of them are 18 bytes.
    EXPECT_EQ(b.fields.fieldText("Info"), "2 ramki, 18 bajtów");
    EXPECT_EQ(Config().EditPath, b.folder());
    EXPECT_EQ(Config().EditFile, "a.bin");

    // Appending changes nothing but the lines.
    b.dialogs.answerFile(b.path("b.sek"));
    // The .sek file has a blank line, which is not taken over, so exactly two lines are added.
    b.editor.Dopiszsekwencj1Click();
    EXPECT_EQ(b.editor.Lines(), (Lines{"0#s", "1#r", "2#r", "3#r"}));
    EXPECT_EQ(Config().EditFile, "a.bin");
    EXPECT_EQ(b.fields.fieldText("Label2"), b.path("a.bin"));

    // Saved as a name without extension in a folder with a dot in its name.
    fs::create_directory(b.path("my.dir"));
    b.dialogs.answerFile(b.path("my.dir/all"));
    // The extension is added to the name alone; the dot in the folder's name must not count as
    // one.
    b.editor.Zapiszsekwencj1Click();
    EXPECT_EQ(readFile(b.path("my.dir/all.sek")), "0#s\r\n1#r\r\n2#r\r\n3#r\r\n");
    EXPECT_EQ(Config().EditPath, b.path("my.dir/"));
    EXPECT_EQ(Config().EditFile, "all.sek");
    EXPECT_EQ(b.fields.fieldText("Label2"), b.path("my.dir/all.sek"));

    // The binary save leaves the label as it is; abc.txt becomes abc.bin.
    b.dialogs.answerFile(b.path("abc.txt"));
    // A binary save replaces the .txt ending and updates the remembered name, so the label and the
    // settings now name different files.
    b.editor.Zapiszbokubinarny1Click();
    EXPECT_EQ(readFile(b.path("abc.bin")),
              CheckedFrame("0#s") + CheckedFrame("1#r") + CheckedFrame("2#r") + CheckedFrame("3#r"));
    EXPECT_FALSE(fs::exists(b.path("abc.txt")));
    EXPECT_EQ(Config().EditFile, "abc.bin");
    EXPECT_EQ(b.fields.fieldText("Label2"), b.path("my.dir/all.sek"));
    EXPECT_TRUE(b.dialogs.messages().empty());

    b.editor.Kasujokno1Click();
    EXPECT_TRUE(b.editor.Lines().empty());
}

TEST(CommandEditor, BadFilesAreToldAndLoseNothing)
{
    CommandEditorBench b;
    b.editor.SetLines({"unsaved"});
    // Setting the size of an empty file gives 100 MB without writing them.
    fs::resize_file((writeBytes(b.path("big.sek"), ""), b.path("big.sek")), 100u << 20);
    fs::create_directory(b.path("folder.bin"));
    b.dialogs.answerFile(b.path("big.sek"));
    b.editor.Odczytsekwencji1Click();
    b.dialogs.answerFile(b.path("folder.bin"));
    b.editor.Odczytbinarny1Click();
    b.dialogs.answerFile(b.path("gone.bin"));
    b.editor.Dopiszplikbinarny1Click();
    // Three failures of different kinds: too large, present but not a readable file, and missing.
    // Each has its own text.
    const Lines messages = b.dialogs.messages();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0].rfind("Plik jest za duży do edycji", 0), 0u) << messages[0];
    EXPECT_EQ(messages[1], "Nie można odczytać pliku:\n" + b.path("folder.bin"));
    EXPECT_EQ(messages[2], "Brak pliku:\n" + b.path("gone.bin"));
    // Prompt 0 is the file dialog and prompt 1 the message that followed it.
    EXPECT_EQ(b.dialogs.prompts()[1].title, "Edycja sekwencji binarnych do drukarki.");
    EXPECT_EQ(b.editor.Lines(), Lines{"unsaved"});
    // A failed read does not become the remembered file, so the next show will not try it again.
    EXPECT_TRUE(Config().EditFile.empty());

    // An empty file and a binary file in the text form load what they hold.
    writeBytes(b.path("empty.sek"), "");
    // An empty file is a successful read: it replaces the unsaved line with nothing and reports no
    // error.
    b.dialogs.answerFile(b.path("empty.sek"));
    b.editor.Odczytsekwencji1Click();
    EXPECT_TRUE(b.editor.Lines().empty());
    EXPECT_EQ(b.fields.fieldText("Info"), "0 wierszy, 0 bajtów");
    // The length is given because the bytes contain a zero. They split at the newline into lines
    // of four bytes and one byte.
    writeBytes(b.path("raw.sek"), std::string("\x1B\x00\x01\xFF\n\x02", 6));
    b.dialogs.answerFile(b.path("raw.sek"));
    b.editor.Odczytsekwencji1Click();
    EXPECT_EQ(b.editor.Lines().size(), 2u);
    b.dialogs.answerFile(b.path("raw2.sek"));
    b.editor.Zapiszsekwencj1Click();
    // Both lines return unchanged with CR LF added: 4 + 2 + 1 + 2 = 9 bytes. The zero and 0xFF
    // survive the conversion to UTF-8 and back.
    EXPECT_EQ(readFile(b.path("raw2.sek")), std::string("\x1B\x00\x01\xFF\r\n\x02\r\n", 9));

    // A frame without its end: the complete ones load, and the status says so.
    writeBytes(b.path("cut.bin"), CheckedFrame("1#r") + "\x1BP2#r");
    b.dialogs.answerFile(b.path("cut.bin"));
    b.editor.Odczytbinarny1Click();
    EXPECT_EQ(b.editor.Lines(), Lines{"1#r"});
    EXPECT_NE(b.fields.fieldText("Info").find("niedomknięta"), std::string::npos);

    // A target that cannot be written: told, and the old file stays.
    b.dialogs.clear();
    b.dialogs.answerFile(b.path("no/folder/x.bin"));
    b.editor.Zapiszbokubinarny1Click();
    ASSERT_EQ(b.dialogs.messages().size(), 1u);
    // rfind with position 0 asks whether the message starts with this text; what follows it is
    // left open.
    EXPECT_EQ(b.dialogs.messages()[0].rfind("Nie udało się zapisać pliku:\n" + b.path("no/folder/x.bin"), 0),
              0u);
    // The failed save leaves the name of the last file that was read.
    EXPECT_EQ(Config().EditFile, "cut.bin");
}

TEST(CommandEditor, ShowReloadsTheRememberedFileByItsType)
{
    struct Case {
        const char* name;
        const char* file;
        Lines lines;
        bool label; // Label2 shows the path
        const char* message;
    };
    // A file that is gone, or a name too short to have an extension, leaves the editor empty
    // without a message; a type that is not known is told.
    const Case cases[] = {
        {"binary file", "a.bin", {"0#s"}, true, nullptr},
        {"text file, upper case", "B.SEK", {"1#r"}, true, nullptr},
        {"missing binary file", "none.bin", {}, false, nullptr},
        {"unknown type", "notes.doc", {}, false, "Nierozpoznany typ pliku."},
        {"name too short", "ab", {}, false, nullptr},
    };
    for (const Case& c : cases) {
        CommandEditorBench b;
        writeBytes(b.path("a.bin"), CheckedFrame("0#s"));
        writeBytes(b.path("B.SEK"), "1#r\r\n");
        writeBytes(b.path("notes.doc"), "x");
        // A dot folder does not make a file binary.
        Config().EditPath = b.folder();
        Config().EditFile = c.file;
        // Old text in the editor must be gone in each case, even where nothing is loaded in its
        // place.
        b.editor.SetLines({"old"});
        b.editor.FormShow();
        EXPECT_EQ(b.editor.Lines(), c.lines) << c.name;
        EXPECT_EQ(b.fields.fieldText("Label2"), c.label ? b.path(c.file) : "") << c.name;
        EXPECT_EQ(b.dialogs.messages(), c.message ? Lines{c.message} : Lines{}) << c.name;
    }
}

TEST(CommandEditor, TransmitPutsEachLineOnTheLineWithTheHandshake)
{
    CommandEditorBench b;
    Lines lines;
    for (const std::string& payload : kReceipt) {
        // The editor receives whole frames in its own text form, with ESC written as an escape;
        // transmitting adds neither frame nor checksum.
        lines.push_back(escapedFrameOf(mazoviaOf(payload)));
        lines.emplace_back(); // empty lines are never sent
    }
    b.editor.SetLines(lines);
    EXPECT_TRUE(b.editor.TransmitujClick());
    EXPECT_EQ(b.line(), receiptOnTheLine());
    EXPECT_TRUE(b.dialogs.messages().empty());
    // The bytes on the line show what was sent; the paper shows that the virtual printer accepted
    // the frames and read the Mazovia letters correctly.
    EXPECT_NE(b.sim->paperRollText().find("Bułka żytnia"), std::string::npos) << b.sim->paperRollText();
    // The transmission opened the port itself and must leave it closed.
    EXPECT_FALSE(b.ports.isOpen("com3"));
}

TEST(CommandEditor, RefusedLineStopsTheRest)
{
    CommandEditorBench b;
    // The right checksum for "1$h" is 0xFF ^ 0x31 ^ 0x24 ^ 0x68 = 0x82, so "00" is refused.
    b.editor.SetLines({"[x1B]P1$h00[x1B]\\", escapedFrameOf("1#r")}); // a wrong checksum first
    EXPECT_FALSE(b.editor.TransmitujClick());
    // Nothing of the second frame is on the line: the handshake after the first one failed and
    // ended the sending.
    EXPECT_EQ(b.line(), "\x1BP1$h00\x1B\\" + kEnq);
    EXPECT_EQ(b.dialogs.messages(), Lines{"Nie udało sie wysłać sekwencji."});
    EXPECT_EQ(b.dialogs.prompts()[0].title, "Edycja sekwencji binarnych do drukarki.");
    // The port is closed after a failure as well.
    EXPECT_FALSE(b.ports.isOpen("com3"));

    // While another exchange holds the printer nothing starts.
    b.dialogs.clear();
    // This object holds the printer until the end of the test. The attempt below returns false
    // with no message, and the line still shows only the earlier frame.
    PrinterExchange other(b.printer, PrinterExchange::Port::Leave);
    EXPECT_FALSE(b.editor.TransmitujClick());
    EXPECT_EQ(b.line(), "\x1BP1$h00\x1B\\" + kEnq);
    EXPECT_TRUE(b.dialogs.messages().empty());
}

TEST(CommandEditor, TransmitSendsTheLinesAsTheyWereWhenItStarted)
{
    CommandEditorBench b;
    Lines lines;
    for (const std::string& payload : kReceipt)
        lines.push_back(escapedFrameOf(mazoviaOf(payload)));
    b.editor.SetLines(lines);
    // A command run during the waits empties the editor.
    korvel::setEventPump([&] { b.editor.Kasujokno1Click(); });
    // Without a copy made at the start, the first wait would leave nothing to send after the first
    // frame.
    EXPECT_TRUE(b.editor.TransmitujClick());
    // The pump refers to the bench of this test, so it has to be removed before the bench goes out
    // of scope.
    korvel::setEventPump(nullptr);
    EXPECT_EQ(b.line(), receiptOnTheLine());
}

// ---------------------------------------------------------------- source editor

struct SourceEditorBench : Bench {
    FieldMap fields{{"EEkran", "Label1"}};
    ListDouble list;
    korvel::SourceEditor editor{fields};
    // The list is attached as well: check results and the language description go there, while
    // dialogs carry the short messages.
    SourceEditorBench() { editor.Attach(&printer, &dialogs, &list); }
};

TEST(SourceEditor, CompileAndStoreWritesOnlyWhatCompiled)
{
    SourceEditorBench b;
    Config().EditSeqFile = "abc.txt";
    Config().EditPath = b.folder();
    // An unknown escape on the second line and no end marker, so two errors are expected.
    b.editor.SetLines({"seq =", "'A' \\q"});
    b.dialogs.answerFile(b.path("bad.bin"));
    b.editor.Zapiszbokubinarny1Click();
    // The target is chosen first and the source compiled after that; the file is created only if
    // this succeeds.
    EXPECT_FALSE(fs::exists(b.path("bad.bin")));
    EXPECT_EQ(b.dialogs.messages(), Lines{"Kompilacja nie powiodła się.\rSprawdź składnię"});
    const Prompt& save = b.dialogs.prompts()[0];
    EXPECT_EQ(save.title, "Kompilacja i zapis pliku edytowanego.");
    EXPECT_EQ(save.text, "Postać binarna(*.bin);;Wszystkie pliki(*.*)");
    // The name comes from the remembered source and the folder from the command editor's settings,
    // because the result is a file for that editor.
    EXPECT_EQ(save.suggestedName, "abc.txt");
    EXPECT_EQ(save.folder, b.folder());

    // "Sprawdź" lists the numbered messages.
    b.editor.SprawdzenieClick();
    // The unknown escape on the second line carries 1, because the number counts the line ends
    // already read. The other two come at the end, after both.
    EXPECT_EQ(b.list.lines, (Lines{"1: Nierozpoznany znak lub sekwencja.", "2: Brak znacznika końca.",
                                   "2: Wykryto: 2 błędów."}));

    // The 3-byte file, stored as abc.txt -> abc.bin, offered by the command editor next.
    b.dialogs.clear();
    b.editor.SetLines({"seq =", "'0#s'", "\\<end>"});
    b.dialogs.answerFile(b.path("abc.txt"));
    b.editor.Zapiszbokubinarny1Click();
    EXPECT_EQ(b.dialogs.messages(), Lines{"Kompilacja powiodła się."});
    // The compiler adds no frame by itself: the file holds just the three quoted bytes.
    EXPECT_EQ(readFile(b.path("abc.bin")), "0#s");
    EXPECT_EQ(Config().EditPath, b.folder());
    EXPECT_EQ(Config().EditFile, "abc.bin");
    FieldMap commandFields{{"EEkran", "Label2", "Info"}};
    korvel::CommandEditor command(commandFields);
    // The compiled file was stored in the command editor's settings, so its next show loads it. It
    // has no frame and gives no line, but the label still names the file.
    command.FormShow();
    EXPECT_EQ(commandFields.fieldText("Label2"), b.path("abc.bin"));
}

TEST(SourceEditor, ReadStoreAndTheRememberedSource)
{
    SourceEditorBench b;
    writeBytes(b.path("s.txt"), "seq = 'A'\r\n\\<end>\r\n");
    b.dialogs.answerFile(b.path("s.txt"));
    b.editor.Odczytsekwencji1Click();
    EXPECT_EQ(b.editor.Lines(), (Lines{"seq = 'A'", "\\<end>"}));
    EXPECT_EQ(b.fields.fieldText("Label1"), b.path("s.txt"));
    // Sources are remembered in fields of their own, apart from the compiled files in EditPath and
    // EditFile.
    EXPECT_EQ(Config().EditSeqPath, b.folder());
    EXPECT_EQ(Config().EditSeqFile, "s.txt");
    EXPECT_EQ(b.dialogs.prompts()[0].title, "Odczyt pliku do edycji.");
    EXPECT_EQ(b.dialogs.prompts()[0].text, "Sekwencje(*.txt);;Wszystkie pliki(*.*)");

    fs::create_directory(b.path("v.1"));
    b.editor.SetLines({"seq = 'B' \\<end>"});
    b.dialogs.answerFile(b.path("v.1/new"));
    b.editor.Zapiszsekwencj1Click();
    EXPECT_EQ(readFile(b.path("v.1/new.txt")), "seq = 'B' \\<end>\r\n");
    EXPECT_EQ(Config().EditSeqFile, "new.txt");
    EXPECT_EQ(b.fields.fieldText("Label1"), b.path("v.1/new.txt"));
    // The dialog was filled before the save, so it still offers the file that was read.
    EXPECT_EQ(b.dialogs.prompts()[1].suggestedName, "s.txt");
    EXPECT_EQ(b.dialogs.prompts()[1].title, "Zapis pliku w postaci znakowej.");
    EXPECT_EQ(b.dialogs.prompts()[1].text, "Sekwencje(*.txt);;Wszystkie pliki(*.*)");
    EXPECT_EQ(b.dialogs.prompts()[1].folder, b.folder());

    // Saving through the label asks first; only OK saves.
    b.editor.SetLines({"changed"});
    b.dialogs.clear();
    // One answer is scripted for two clicks: the first is cancelled and the file keeps its text.
    b.dialogs.answer(DialogAnswer::Cancel);
    b.editor.Label1Click();
    EXPECT_EQ(readFile(b.path("v.1/new.txt")), "seq = 'B' \\<end>\r\n");
    // With no answer left the double replies OK to a question, so this click saves. File dialogs
    // are different: without an answer they count as cancelled.
    b.editor.Label1Click();
    EXPECT_EQ(readFile(b.path("v.1/new.txt")), "changed\r\n");
    ASSERT_EQ(b.dialogs.prompts().size(), 2u);
    EXPECT_EQ(b.dialogs.prompts()[0].text, "Zapisać do pliku\n" + b.path("v.1/new.txt"));
    EXPECT_EQ(b.dialogs.prompts()[0].buttons, korvel::DialogButtons::OkCancel);

    // At the next show the remembered source comes back; a .doc does not.
    b.editor.FormShow();
    EXPECT_EQ(b.editor.Lines(), Lines{"changed"});
    // An unknown type empties the editor and is told, but it stays the remembered file.
    Config().EditSeqFile = "notes.doc";
    b.dialogs.clear();
    b.editor.FormShow();
    EXPECT_TRUE(b.editor.Lines().empty());
    EXPECT_EQ(b.dialogs.messages(), Lines{"Nierozpoznany typ pliku."});

    // A label without a path saves nothing and forgets nothing.
    b.fields.setFieldText("Label1", "");
    b.dialogs.clear();
    b.editor.Label1Click();
    EXPECT_TRUE(b.dialogs.prompts().empty());
    EXPECT_EQ(Config().EditSeqFile, "notes.doc");
}

TEST(SourceEditor, UnreadableSourceIsToldAndTheEditorKept)
{
    SourceEditorBench b;
    fs::resize_file((writeBytes(b.path("big.txt"), ""), b.path("big.txt")), 100u << 20);
    b.editor.SetLines({"mine"});
    b.dialogs.answerFile(b.path("big.txt"));
    b.editor.Odczytsekwencji1Click();
    ASSERT_EQ(b.dialogs.messages().size(), 1u);
    EXPECT_EQ(b.dialogs.messages()[0].rfind("Plik jest za duży do edycji", 0), 0u);
    // The file is read before the editor is changed, so a refusal costs no text.
    EXPECT_EQ(b.editor.Lines(), Lines{"mine"});
    EXPECT_TRUE(Config().EditSeqFile.empty());

    b.dialogs.clear();
    b.dialogs.answerFile(b.path("no/such/s.txt"));
    b.editor.Zapiszsekwencj1Click();
    ASSERT_EQ(b.dialogs.messages().size(), 1u);
    EXPECT_EQ(b.dialogs.messages()[0].rfind("Nie udało się zapisać pliku:", 0), 0u);
}

TEST(SourceEditor, CheckAndDescriptionFillTheMessagesWindow)
{
    SourceEditorBench b;
    b.editor.Opis1Click();
    EXPECT_EQ(b.list.shows, 1);
    // The description is a fixed list of 36 lines, and its last one explains the end marker.
    ASSERT_EQ(b.list.lines.size(), 36u);
    EXPECT_EQ(b.list.lines[35], "\\<end> - koniec sekwencji.");
    b.editor.SetLines({"seq = 'AB' \\<end>"});
    b.editor.SprawdzenieClick();
    EXPECT_EQ(b.list.shows, 1); // already showing: emptied, not shown again
    // The final message carries 1 because the end of the only source line has been read by then.
    EXPECT_EQ(b.list.lines, Lines{"1: Koniec przetwarzania. Brak błędów."});
    // The list is replaced, not extended: still 36 lines, with the compiler's message gone.
    b.editor.Opis1Click();
    EXPECT_EQ(b.list.lines.size(), 36u);
    // The messages window belongs to the editor and closes with it.
    b.editor.FormClose();
    EXPECT_FALSE(b.list.showing);
}

TEST(SourceEditor, TransmitSendsTheCompiledFrames)
{
    SourceEditorBench b;
    Lines source{"seq ="};
    for (const std::string& payload : kReceipt) {
        // A CR inside the payload closes the quote, becomes the named escape and opens the quote
        // again, so that one payload stays one source line.
        std::string quoted;
        for (const char c : payload)
            quoted += c == '\r' ? std::string("' \\<cr> '") : std::string(1, c);
        // The markers enclose just the payload: ESC and P come before the checksum starts, and its
        // two digits are followed by ESC and a backslash. This gives the same frame as
        // CheckedFrame.
        source.push_back("\\E P \\<check_start> '" + quoted + "' \\<check_insert> \\E\\\\");
    }
    source.emplace_back("\\<end>");
    b.editor.SetLines(source);
    EXPECT_TRUE(b.editor.TransmitujClick());
    EXPECT_EQ(b.line(), receiptOnTheLine());
    EXPECT_NE(b.sim->paperRollText().find("Bułka żytnia"), std::string::npos);
    EXPECT_TRUE(b.dialogs.messages().empty());

    // Unquoted text loses its spaces, so this compiles to a frame with the wrong checksum 00 and a
    // second, correct one.
    b.editor.SetLines({"seq = \\E P 1$h 00 \\E\\\\ \\E P 1#r \\E\\\\ \\<end>"});
    // Adding the port again starts its record afresh; the comparison below then sees the new bytes
    // without the receipt.
    b.ports.add("com3", &b.sim);
    EXPECT_FALSE(b.editor.TransmitujClick());
    EXPECT_EQ(b.line(), "\x1BP1$h00\x1B\\" + kEnq);
    EXPECT_EQ(b.dialogs.messages(), Lines{"Nie udało sie wysłać sekwencji."});

    b.dialogs.clear();
    b.ports.add("com3", &b.sim);
    b.editor.SetLines({"seq = 'A'"});
    EXPECT_FALSE(b.editor.TransmitujClick());
    EXPECT_EQ(b.dialogs.messages(), Lines{"Kompilacja nie powiodła się.\rSprawdź składnię"});
    // A source that does not compile never reaches the printer, not even in part.
    EXPECT_TRUE(b.line().empty());
}

TEST(SourceEditor, MessagesNameTheirSourceLine)
{
    // The number counts finished lines, so it serves directly as the zero-based index of the line
    // that was being read.
    EXPECT_EQ(korvel::MessageSourceLine("0: Nierozpoznany znak lub sekwencja.", 3), 0);
    EXPECT_EQ(korvel::MessageSourceLine("2: Brak znacznika końca.", 5), 2);
    // After the last line the count equals the number of lines, so the index is held at the last
    // one: 5 of 5 gives 4.
    EXPECT_EQ(korvel::MessageSourceLine("5: Wykryto: 1 błędów.", 5), 4); // after the last line
    // Text without a number and a colon names no line, and an empty source has none to name; both
    // give -1.
    EXPECT_EQ(korvel::MessageSourceLine("\\; - komentarz do końca linii", 5), -1);
    EXPECT_EQ(korvel::MessageSourceLine("12 bez dwukropka", 20), -1);
    EXPECT_EQ(korvel::MessageSourceLine("1: x", 0), -1);
}

// ---------------------------------------------------------------- file sender

struct SenderBench : Bench {
    FieldMap fields{{"Info"}};
    korvel::FileSender sender{fields};
    SenderBench() { sender.Attach(&printer, &dialogs); }
};

TEST(FileSender, ListingShowsWritableRegularBinFilesOnly)
{
    SenderBench b;
    // The extension counts in any case, and a link counts as what it points to. Left out are the
    // read-only file, the hidden one, the name without a dot, the one with two dots in a row, and
    // the folder with its link.
    writeBytes(b.path("a.bin"), "x");
    writeBytes(b.path("B.BIN"), "x");
    writeBytes(b.path("c.Bin"), "x");
    writeBytes(b.path("ro.bin"), "x");
    ::chmod(b.path("ro.bin").c_str(), 0444);
    writeBytes(b.path(".hidden.bin"), "x");
    writeBytes(b.path("note.txt"), "x");
    writeBytes(b.path("bin"), "x");
    writeBytes(b.path("two..dots.bin"), "x");
    fs::create_directory(b.path("dir.bin"));
    fs::create_symlink(b.path("a.bin"), b.path("link.bin"));
    fs::create_symlink(b.path("dir.bin"), b.path("dirlink.bin"));
    Config().SenderPath = b.folder();
    b.sender.FormShow();
    // A copy is sorted because the order in which a folder is read is not fixed.
    Lines names = b.sender.Entries();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (Lines{"B.BIN", "a.bin", "c.Bin", "link.bin"}));
    EXPECT_TRUE(b.dialogs.prompts().empty());

    // A folder that vanished lists nothing and says why.
    Config().SenderPath = b.path("gone/");
    // The old entries must go too, since they name files in a folder that is no longer there.
    b.sender.RefreshClick();
    EXPECT_TRUE(b.sender.Entries().empty());
    EXPECT_NE(b.fields.fieldText("Info").find("Nie można odczytać katalogu"), std::string::npos);
}

TEST(FileSender, WithoutAFolderItAsksForOne)
{
    SenderBench b;
    // With no remembered folder the show itself opens the dialog. It is cancelled, so the list and
    // the setting stay empty.
    b.sender.FormShow();
    ASSERT_EQ(b.dialogs.prompts().size(), 1u);
    const Prompt& p = b.dialogs.prompts()[0];
    EXPECT_EQ(p.title, "Odczyt katalogu z użytkownikami.");
    EXPECT_EQ(p.text, "Pliki wykonywalne(*.bin);;Wszystkie pliki(*.*)");
    EXPECT_EQ(p.folder, "");
    EXPECT_TRUE(b.sender.Entries().empty());
    EXPECT_TRUE(Config().SenderPath.empty());

    writeBytes(b.path("a.bin"), "x");
    b.dialogs.answerFile(b.path("a.bin"));
    // The refresh asks again because there is still no folder. The chosen file only serves to find
    // its folder, which is then listed.
    b.sender.RefreshClick();
    EXPECT_EQ(Config().SenderPath, b.folder());
    EXPECT_EQ(b.sender.Entries(), Lines{"a.bin"});

    // "Wczytaj" starts in the remembered folder.
    b.sender.Wczytaj1Click();
    EXPECT_EQ(b.dialogs.prompts().back().folder, b.folder());
    EXPECT_EQ(b.sender.Entries(), Lines{"a.bin"});
}

TEST(FileSender, DoubleClickSendsTheFileFrameByFrame)
{
    SenderBench b;
    std::string file;
    for (const std::string& payload : kReceipt)
        file += CheckedFrame(mazoviaOf(payload));
    writeBytes(b.path("receipt.bin"), file);
    Config().SenderPath = b.folder();
    b.sender.FormShow();
    ASSERT_EQ(b.sender.Entries(), Lines{"receipt.bin"});
    b.sender.Describe(0);
    // The payloads have 3, 30 and 34 bytes, one byte to a letter in Mazovia, and each frame adds
    // 6: 67 + 18 = 85.
    ASSERT_EQ(file.size(), 85u);
    EXPECT_EQ(b.fields.fieldText("Info"), "receipt.bin: 3 ramki, 85 bajtów");

    // A second double click while the file goes out does nothing.
    int reentered = 0;
    korvel::setEventPump([&] {
        // The counter moves only while a file is going out, and the nested call is made the first
        // time only. It must be refused without disturbing the outer one.
        if (b.sender.Busy() && reentered++ == 0) {
            EXPECT_FALSE(b.sender.ListDblClick(0));
        }
    });
    const std::int64_t start = b.clock.nowMs();
    EXPECT_TRUE(b.sender.ListDblClick(0));
    korvel::setEventPump(nullptr);
    // Shows that the pump did run during the sending; otherwise the check inside it would have
    // passed without being made.
    EXPECT_GE(reentered, 1);
    EXPECT_FALSE(b.sender.Busy());
    EXPECT_EQ(b.line(), receiptOnTheLine());
    // Time is virtual here, so the second passes on the clock of the bench without slowing the
    // test.
    EXPECT_GE(b.clock.nowMs() - start, 1000); // the wait for the printer's answer
    EXPECT_TRUE(b.dialogs.messages().empty());
    EXPECT_NE(b.sim->paperRollText().find("Bułka żytnia"), std::string::npos);
    EXPECT_FALSE(b.ports.isOpen("com3"));
}

TEST(FileSender, BadEntriesSendNothing)
{
    SenderBench b;
    writeBytes(b.path("empty.bin"), "");
    writeBytes(b.path("gone.bin"), CheckedFrame("1#r"));
    // A frame with a wrong checksum first and a correct one after it, to see that the refusal
    // stops the file.
    writeBytes(b.path("refused.bin"), "\x1BP1$h00\x1B\\" + CheckedFrame("1#r"));
    Config().SenderPath = b.folder();
    b.sender.FormShow();
    ASSERT_EQ(b.sender.Entries().size(), 3u);
    // Entries are looked up by name because their order is not fixed; a name not found gives the
    // size of the list, which is out of range.
    auto indexOf = [&](const std::string& name) {
        const Lines& e = b.sender.Entries();
        return static_cast<int>(std::find(e.begin(), e.end(), name) - e.begin());
    };
    // The file disappears after the listing, so its entry is still there to be clicked.
    fs::remove(b.path("gone.bin"));
    // The settings point elsewhere now; the listing's own folder is used.
    Config().SenderPath = b.path("elsewhere/");
    EXPECT_FALSE(b.sender.ListDblClick(indexOf("empty.bin")));
    EXPECT_FALSE(b.sender.ListDblClick(indexOf("gone.bin")));
    // An index outside the list is refused silently, which is why four attempts leave just two
    // messages.
    EXPECT_FALSE(b.sender.ListDblClick(-1));
    EXPECT_FALSE(b.sender.ListDblClick(7));
    EXPECT_EQ(b.dialogs.messages(),
              (Lines{"Podany plik jest pusty lub brak pliku.", "Podany plik jest pusty lub brak pliku."}));
    EXPECT_EQ(b.dialogs.prompts()[0].title, "Wysyłanie plików binarnych.");
    // The file is checked before the port is touched, so an empty or missing one does not even
    // open the printer.
    EXPECT_TRUE(b.ports.openAttempts().empty());

    b.dialogs.clear();
    EXPECT_FALSE(b.sender.ListDblClick(indexOf("refused.bin")));
    EXPECT_EQ(b.line(), "\x1BP1$h00\x1B\\" + kEnq);
    EXPECT_EQ(b.dialogs.messages(), Lines{"Nie udało sie wysłać sekwencji."});
    EXPECT_FALSE(b.sender.Busy());

    // A plain name is not empty, has no slash and no two dots in a row, so joined to the listed
    // folder it cannot lead out of it. Single dots are allowed, as in "x.1.bin".
    EXPECT_FALSE(korvel::IsPlainFileName("../x.bin"));
    EXPECT_FALSE(korvel::IsPlainFileName("a/x.bin"));
    EXPECT_FALSE(korvel::IsPlainFileName(".."));
    EXPECT_FALSE(korvel::IsPlainFileName(""));
    EXPECT_FALSE(korvel::IsPlainFileName("x..bin"));
    EXPECT_TRUE(korvel::IsPlainFileName("x.1.bin"));
}

TEST(FileSender, DeletionAsksAndRemovesTheEntryOnlyWhenTheFileIsGone)
{
    SenderBench b;
    writeBytes(b.path("a.bin"), "x");
    writeBytes(b.path("b.bin"), "x");
    Config().SenderPath = b.folder();
    b.sender.FormShow();
    ASSERT_EQ(b.sender.Entries().size(), 2u);
    // Whichever file is listed first; the test does not depend on the order.
    const std::string first = b.sender.Entries()[0];

    // Cancel leaves both the file and its entry. The next click has no scripted answer and counts
    // as OK.
    b.dialogs.answer(DialogAnswer::Cancel);
    b.sender.Kasuj1Click(0);
    EXPECT_TRUE(fs::exists(b.path(first)));
    EXPECT_EQ(b.sender.Entries().size(), 2u);
    EXPECT_EQ(b.dialogs.prompts()[0].text, "Chcesz skasować plik o nazwie:\n" + first + "\nKontynuować?");
    EXPECT_EQ(b.dialogs.prompts()[0].buttons, korvel::DialogButtons::OkCancel);

    b.sender.Kasuj1Click(0);
    EXPECT_FALSE(fs::exists(b.path(first)));
    EXPECT_EQ(b.sender.Entries().size(), 1u);

    // A deletion that fails keeps the entry: the file became a folder that is not empty.
    const std::string second = b.sender.Entries()[0];
    // A folder with something in it takes the file's place, so the removal fails even for a user
    // who may delete everything.
    fs::remove(b.path(second));
    fs::create_directory(b.path(second));
    writeBytes(b.path(second + "/inside"), "x");
    b.sender.Kasuj1Click(0);
    // The entry follows the disk, not the request: the name is still there and so is its entry,
    // with the reason in the status field.
    EXPECT_EQ(b.sender.Entries(), Lines{second});
    EXPECT_TRUE(fs::exists(b.path(second + "/inside")));
    EXPECT_NE(b.fields.fieldText("Info").find("Nie udało się skasować"), std::string::npos);
}

} // namespace
