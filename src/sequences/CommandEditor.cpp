/*
 * Moves command lines between disk, the window's fields and the printer. FormShow and load share
 * readFile, which decodes a file by its kind and adds to the caller's lines only on success. save
 * goes the other way and changes the remembered file only after the write has succeeded. That
 * file, kept in Config(), is what the next FormShow opens, and its folder is handed to the file
 * dialogs. TransmitujClick sends a copy of the editor lines within one PrinterExchange.
 */
#include "sequences/CommandEditor.h"

#include <filesystem>
#include <system_error>

#include "link/Drukarka.h"
#include "link/Ibuffer.h"
#include "link/PrinterExchange.h"
#include "link/ServiceObserver.h"
#include "platform/ProgramFolder.h"
#include "sequences/CommandFiles.h"
#include "shell/Config.h"

namespace korvel {

namespace {

constexpr const char* kPathLabel = "Label2";
constexpr const char* kInfo = "Info";

bool exists(const std::string& path)
{
    std::error_code ec;
    // With an error_code the call does not throw for a path it cannot examine; it returns false.
    return std::filesystem::exists(path, ec);
}

} // namespace

bool CommandEditor::readFile(const std::string& path, FileKind kind, std::vector<std::string>& lines,
                             bool quietWhenMissing)
{
    std::string bytes;
    const FileRead result = ReadWholeFile(path, bytes);
    if (result != FileRead::Ok) {
        // Only a missing file can pass in silence; other read failures are told even with
        // quietWhenMissing set.
        if (!(quietWhenMissing && result == FileRead::Missing))
            say(FileReadProblem(result, path));
        return false;
    }
    if (kind == FileKind::Text) {
        std::vector<std::string> read = TextLinesFromBytes(bytes);
        // Info describes this file alone: after an append it gives the lines and bytes just read,
        // not those of the whole editor.
        m_form.setFieldText(kInfo, LinesAndSize(static_cast<int>(read.size()), bytes.size()));
        lines.insert(lines.end(), read.begin(), read.end());
        return true;
    }
    FrameScan scan = LinesFromFrames(bytes);
    std::string info = FramesAndSize(static_cast<int>(scan.lines.size()), bytes.size());
    // An unfinished last frame is no failure: the complete frames before it are loaded and Info
    // mentions the rest.
    if (scan.openFrame)
        info += "; niedomknięta ramka na końcu pominięta";
    m_form.setFieldText(kInfo, info);
    lines.insert(lines.end(), scan.lines.begin(), scan.lines.end());
    return true;
}

void CommandEditor::FormShow()
{
    // Emptied before any check, so every early return below leaves a blank editor.
    SetLines({});
    const ConfigType& c = Config();
    // A name of one or two characters counts as no remembered file. Characters are counted and not
    // bytes, so an accented letter does not make a name longer.
    if (Utf8Characters(c.EditFile) <= 2)
        return;
    const std::string path = joinPath(c.EditPath, c.EditFile);
    // The type is told by the file name alone, so a folder such as
    // "/home/x/.bin/" decides nothing.
    const bool binary = NameHasExtension(c.EditFile, ".BIN");
    if (binary || NameHasExtension(c.EditFile, ".SEK")) {
        // A remembered file that is gone brings no message box. The quiet flag in the read below
        // covers one that disappears after this check.
        if (!exists(path)) {
            if (binary)
                m_form.setFieldText(kPathLabel, "");
            return;
        }
        std::vector<std::string> lines;
        if (readFile(path, binary ? FileKind::Binary : FileKind::Text, lines, true)) {
            m_form.setFieldText(kPathLabel, path);
            SetLines(lines);
        } else {
            m_form.setFieldText(kPathLabel, "");
        }
        return;
    }
    m_form.setFieldText(kPathLabel, "");
    say("Nierozpoznany typ pliku.");
}

void CommandEditor::load(const std::string& path, FileKind kind, bool append)
{
    // An append starts from the present lines and readFile adds to them, so SetLines below can
    // write the whole text in both cases.
    std::vector<std::string> lines = append ? Lines() : std::vector<std::string>{};
    // Read first: a file that cannot be read leaves the editor as it was.
    if (!readFile(path, kind, lines, false))
        return;
    // An append keeps the current file: label and settings still name it, so the next save
    // proposes that name.
    if (!append) {
        ConfigType& c = Config();
        c.EditPath = FolderOf(path);
        c.EditFile = FileNameOf(path);
        m_form.setFieldText(kPathLabel, path);
    }
    SetLines(lines);
}

void CommandEditor::Odczytsekwencji1Click()
{
    if (!m_dialogs)
        return;
    const std::string path = m_dialogs->openFile("Odczyt pliku do edycji.", Config().EditPath, kTextFilter);
    // An empty path from the dialog ends the command with nothing changed; the other open commands
    // and save keep the same rule.
    if (!path.empty())
        load(path, FileKind::Text, false);
}

void CommandEditor::Dopiszsekwencj1Click()
{
    if (!m_dialogs)
        return;
    const std::string path = m_dialogs->openFile("Odczyt pliku do edycji.", Config().EditPath, kTextFilter);
    if (!path.empty())
        load(path, FileKind::Text, true);
}

void CommandEditor::Odczytbinarny1Click()
{
    if (!m_dialogs)
        return;
    const std::string path =
        m_dialogs->openFile("Odczyt pliku binarnego do edycji.", Config().EditPath, kBinaryOpenFilter);
    if (!path.empty())
        load(path, FileKind::Binary, false);
}

void CommandEditor::Dopiszplikbinarny1Click()
{
    if (!m_dialogs)
        return;
    const std::string path =
        m_dialogs->openFile("Odczyt pliku binarnego do edycji.", Config().EditPath, kBinaryOpenFilter);
    if (!path.empty())
        load(path, FileKind::Binary, true);
}

void CommandEditor::save(FileKind kind)
{
    if (!m_dialogs)
        return;
    ConfigType& c = Config();
    const bool text = kind == FileKind::Text;
    std::string path =
        text ? m_dialogs->saveFile("Zapis pliku w postaci znakowej.", c.EditPath, c.EditFile, kTextFilter)
             : m_dialogs->saveFile("Zapis pliku edytowanego.", c.EditPath, c.EditFile, kBinarySaveFilter);
    if (path.empty())
        return;
    // FormShow tells the type by the extension, so the name must end in the right one before it is
    // remembered: "test.txt" saved as text becomes "test.sek".
    path = ForceExtension(path, text ? ".sek" : ".bin");
    const std::vector<std::string> lines = Lines();
    if (!(text ? SaveTextFile(path, lines) : SaveBinaryFile(path, lines))) {
        say(FileSaveProblem(path));
        return;
    }
    c.EditPath = FolderOf(path);
    c.EditFile = FileNameOf(path);
    // The label follows text saves only, while the settings above follow both kinds.
    if (text)
        m_form.setFieldText(kPathLabel, path);
    std::error_code ec;
    // On failure file_size returns the largest possible value and sets ec, so the size is used
    // only while ec is clear; otherwise Info shows 0 bytes.
    const auto size = static_cast<std::size_t>(std::filesystem::file_size(path, ec));
    const int count = static_cast<int>(lines.size());
    m_form.setFieldText(kInfo,
                        text ? LinesAndSize(count, ec ? 0 : size) : FramesAndSize(count, ec ? 0 : size));
}

void CommandEditor::Zapiszsekwencj1Click()
{
    save(FileKind::Text);
}

void CommandEditor::Zapiszbokubinarny1Click()
{
    save(FileKind::Binary);
}

bool CommandEditor::TransmitujClick()
{
    if (!m_printer)
        return false;
    // The lines as they are now: a command run during the waits may change the editor.
    const std::vector<std::string> lines = Lines();
    PrinterExchange exchange(*m_printer);
    if (!exchange)
        return false;
    bool sent = true;
    {
        // The inner block destroys the recorder before exchange.end(), so it never outlives the
        // exchange it records.
        history::ObservedOperation recorded(*m_printer, history::kKindFile, Config().EditFile);
        for (const std::string& line : lines) {
            // Skipped lines are no failure: an editor with nothing but empty lines sends nothing
            // and still returns true.
            if (line.empty())
                continue;
            const std::string bytes = BytesOfLine(line);
            if (!m_printer->SendSequence(iBuffer(bytes), 1)) {
                // Lines already sent are not taken back; this result goes to the recorder, the
                // message box and the caller.
                sent = false;
                break;
            }
        }
        recorded.Sent(sent);
    }
    // The port is closed before the box, so the box never holds it.
    exchange.end();
    if (!sent)
        say("Nie udało sie wysłać sekwencji.");
    return sent;
}

} // namespace korvel
