/*
 * Moves a printer sequence source between disk, the editor text, the compiler and the printer.
 * Editor lines go into m_compiler, and its Output then goes to a binary file or to the printer,
 * while a check shows the compiler messages in the list. The compiler's FileName is shared state:
 * loadSource and saveSource act on whatever it names, so handlers set it first. The chosen folder
 * and file are also kept in Config(), from which FormShow reopens the source. Handlers that need
 * the printer or dialogs return at once when Attach has not supplied them.
 */
#include "sequences/SourceEditor.h"

#include <cstddef>
#include <vector>

#include "link/Drukarka.h"
#include "link/Ibuffer.h"
#include "link/PrinterExchange.h"
#include "link/ServiceObserver.h"
#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/ProgramFolder.h"
#include "sequences/CommandFiles.h"
#include "shell/Config.h"

namespace korvel {

namespace {

constexpr const char* kPathLabel = "Label1";
constexpr const char* kCompileFailed = "Kompilacja nie powiodła się.\rSprawdź składnię";

} // namespace

int MessageSourceLine(const std::string& message, int lineCount)
{
    std::size_t i = 0;
    long long n = 0;
    // Ten digits at most keep n far from overflow. With an eleventh digit the ": " test below
    // meets a digit and the result is -1.
    while (i < message.size() && message[i] >= '0' && message[i] <= '9' && i < 10) {
        n = n * 10 + (message[i] - '0');
        ++i;
    }
    if (i == 0 || message.compare(i, 2, ": ") != 0 || lineCount <= 0)
        return -1;
    // With 20 lines "12: x" gives 12, with 5 lines it gives 4. The clamp comes before the cast, so
    // a number too large for int is never narrowed.
    return n >= lineCount ? lineCount - 1 : static_cast<int>(n);
}

// Probes first because LoadSourceFile reports no failure and would just add no lines. With
// quietWhenMissing a missing file counts as success and leaves the editor empty.
bool SourceEditor::loadSource(bool quietWhenMissing)
{
    const FileRead probe = ProbeFile(m_compiler.FileName);
    if (probe != FileRead::Ok && !(quietWhenMissing && probe == FileRead::Missing)) {
        say(FileReadProblem(probe, m_compiler.FileName));
        return false;
    }
    std::vector<std::string> lines;
    m_compiler.LoadSourceFile(lines);
    SetLines(lines);
    return true;
}

bool SourceEditor::saveSource()
{
    // An empty FileName also ends in the failure message, since SaveSourceFile refuses it.
    if (m_compiler.SaveSourceFile(Lines()))
        return true;
    say(FileSaveProblem(m_compiler.FileName));
    return false;
}

void SourceEditor::FormShow()
{
    SetLines({});
    const ConfigType& c = Config();
    // A name of two characters or fewer counts as no remembered source, so the editor stays empty
    // without a message.
    if (Utf8Characters(c.EditSeqFile) <= 2)
        return;
    m_compiler.FileName = joinPath(c.EditSeqPath, c.EditSeqFile);
    if (NameHasExtension(c.EditSeqFile, ".TXT")) {
        if (loadSource(true))
            m_form.setFieldText(kPathLabel, m_compiler.FileName);
        return;
    }
    say("Nierozpoznany typ pliku.");
}

void SourceEditor::FormClose()
{
    if (m_list && m_list->IsShowing())
        m_list->CloseList();
}

void SourceEditor::Odczytsekwencji1Click()
{
    if (!m_dialogs)
        return;
    ConfigType& c = Config();
    const std::string path = m_dialogs->openFile("Odczyt pliku do edycji.", c.EditSeqPath, kSourceFilter);
    if (path.empty())
        return;
    // A file that cannot be read leaves the editor and the remembered source as they were.
    const FileRead probe = ProbeFile(path);
    if (probe != FileRead::Ok) {
        say(FileReadProblem(probe, path));
        return;
    }
    c.EditSeqPath = FolderOf(path);
    c.EditSeqFile = FileNameOf(path);
    m_compiler.FileName = path;
    loadSource(false);
    m_form.setFieldText(kPathLabel, path);
}

void SourceEditor::Zapiszsekwencj1Click()
{
    if (!m_dialogs)
        return;
    ConfigType& c = Config();
    std::string path =
        m_dialogs->saveFile("Zapis pliku w postaci znakowej.", c.EditSeqPath, c.EditSeqFile, kSourceFilter);
    if (path.empty())
        return;
    // The extension is settled before the path is split, so the settings, the label and the
    // written file agree on one name.
    path = ForceExtension(path, ".txt");
    c.EditSeqPath = FolderOf(path);
    c.EditSeqFile = FileNameOf(path);
    m_compiler.FileName = path;
    m_form.setFieldText(kPathLabel, path);
    saveSource();
}

void SourceEditor::Zapiszbokubinarny1Click()
{
    if (!m_dialogs)
        return;
    ConfigType& c = Config();
    std::string path = m_dialogs->saveFile("Kompilacja i zapis pliku edytowanego.", c.EditPath, c.EditSeqFile,
                                           kBinaryFilter);
    if (path.empty())
        return;
    path = ForceExtension(path, ".bin");
    c.EditPath = FolderOf(path);
    c.EditFile = FileNameOf(path);
    // Output holds bytes even after a failed compilation, so the result decides whether the file
    // is written. On failure an existing file at that path is left untouched.
    if (!m_compiler.Compile(Lines(), nullptr)) {
        say(kCompileFailed);
        return;
    }
    say("Kompilacja powiodła się.");
    const iBuffer& out = m_compiler.Output;
    if (!writeFileAtomically(path, out.Data(), static_cast<std::size_t>(out.Length())))
        say(FileSaveProblem(path));
}

bool SourceEditor::TransmitujClick()
{
    if (!m_printer)
        return false;
    if (!m_compiler.Compile(Lines(), nullptr)) {
        say(kCompileFailed);
        return false;
    }
    // A copy: a check or a compilation run during the waits rebuilds Output.
    const iBuffer bytes = m_compiler.Output;
    PrinterExchange exchange(*m_printer);
    if (!exchange)
        return false;
    // The inner block ends the recorded operation before exchange.end() runs.
    bool sent = false;
    {
        history::ObservedOperation recorded(*m_printer, history::kKindFile, FileNameOf(m_compiler.FileName));
        sent = recorded.Sent(m_printer->SendSequence(bytes, 1));
        if (sent) {
            // The wait and the read follow only a successful send. The answer is not examined
            // here, so it does not change the returned result.
            clock().sleepMs(kAnswerWaitMs);
            std::vector<char> answer(kAnswerSize, 0);
            recorded.ReleaseLines();
            m_printer->ReadAnswer(answer.data(), kAnswerSize);
        }
    }
    exchange.end();
    if (!sent)
        say("Nie udało sie wysłać sekwencji.");
    return sent;
}

void SourceEditor::freshList()
{
    if (!m_list)
        return;
    if (m_list->IsShowing())
        m_list->ClearList();
    else
        m_list->ShowList();
}

void SourceEditor::SprawdzenieClick()
{
    // The list must be emptied before the lines are appended, because ShowList empties it and
    // would drop them.
    freshList();
    std::vector<std::string> messages;
    // The result can be ignored, as success is itself one of the messages. This run also replaces
    // the compiler's Output.
    m_compiler.Compile(Lines(), &messages);
    if (m_list)
        m_list->AppendLines(messages);
}

void SourceEditor::Opis1Click()
{
    freshList();
    std::vector<std::string> description;
    SeqCompileClass::GetDescription(description);
    if (m_list)
        m_list->AppendLines(description);
}

void SourceEditor::Label1Click()
{
    if (!m_dialogs)
        return;
    const std::string path = m_form.fieldText(kPathLabel);
    // Without a path there is nowhere to save, and the remembered source stays.
    if (path.empty())
        return;
    if (m_dialogs->message(kCaption, "Zapisać do pliku\n" + path, DialogButtons::OkCancel,
                           DialogIcon::Question) != DialogAnswer::Ok)
        return;
    ConfigType& c = Config();
    // FileName changes only after the user confirms, so a cancelled save keeps the current source
    // name.
    m_compiler.FileName = path;
    c.EditSeqPath = FolderOf(path);
    c.EditSeqFile = FileNameOf(path);
    saveSource();
}

} // namespace korvel
