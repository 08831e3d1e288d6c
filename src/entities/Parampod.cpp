/*
 * Carries values between the fields of a form and the key=value text of an entity file, guided by
 * a descriptor table walked up to its row of kind 0. Load checks the size, clears the fields and
 * hands the lines to parseLine, which finds the row by key and sets its field; names of shortened
 * fields gather in m_cut and are reported at the end. Save builds the whole text in memory before
 * it touches the file. Both use m_line, so an object handles one transfer at a time.
 */
#include "entities/Parampod.h"

#include <cstring>
#include <string>

#include "link/CodePage.h"
#include "platform/AtomicFile.h"

// Each row pairs the key in the file with the name of the form field. The row order is the line
// order Save writes; a changed key would leave the values of existing files unread. The array size
// comes from kEntityDescriptorRows, so a new row needs that constant raised as well, and the end
// row must stay last.
const EntityDescriptorType EntityDescriptors[kEntityDescriptorRows + 1] = {
    {"Linia1", "Line1", kEntityFieldText},
    {"Linia2", "Line2", kEntityFieldText},
    {"Linia3", "Line3", kEntityFieldText},
    {"Linia4", "Line4", kEntityFieldText},
    {"Linia5", "Line5", kEntityFieldText},
    {"Linia6", "Line6", kEntityFieldText},
    {"Linia7", "Line7", kEntityFieldText},
    {"Linia8", "Line8", kEntityFieldText},
    {"NIP", "ENIP", kEntityFieldText},
    {"LineBold1", "BLine1", kEntityFieldCheck},
    {"LineBold2", "BLine2", kEntityFieldCheck},
    {"LineBold3", "BLine3", kEntityFieldCheck},
    {"LineBold4", "BLine4", kEntityFieldCheck},
    {"LineBold5", "BLine5", kEntityFieldCheck},
    {"LineBold6", "BLine6", kEntityFieldCheck},
    {"LineBold7", "BLine7", kEntityFieldCheck},
    {"LineBold8", "BLine8", kEntityFieldCheck},
    {"LineCenter1", "CLine1", kEntityFieldCheck},
    {"LineCenter2", "CLine2", kEntityFieldCheck},
    {"LineCenter3", "CLine3", kEntityFieldCheck},
    {"LineCenter4", "CLine4", kEntityFieldCheck},
    {"LineCenter5", "CLine5", kEntityFieldCheck},
    {"LineCenter6", "CLine6", kEntityFieldCheck},
    {"LineCenter7", "CLine7", kEntityFieldCheck},
    {"LineCenter8", "CLine8", kEntityFieldCheck},
    {"PTUA", "E_VatA", kEntityFieldText},
    {"PTUB", "E_VatB", kEntityFieldText},
    {"PTUC", "E_VatC", kEntityFieldText},
    {"PTUD", "E_VatD", kEntityFieldText},
    {"PTUE", "E_VatE", kEntityFieldText},
    {"PTUF", "E_VatF", kEntityFieldText},
    {"PTUG", "E_VatG", kEntityFieldText},
    {"", "", 0},
};

namespace {

// The Form gives and takes check boxes as "1" and "0".
constexpr const char* kChecked = "1";
constexpr const char* kUnchecked = "0";

// Lines of two characters or fewer cannot hold a key and "=" with meaning.
constexpr std::size_t kShortestLine = 3;

std::string limitText()
{
    // For the limit of 64 * 1024 this gives "64 KB (65536 bajtów)".
    return std::to_string(kEntityFileLimit / 1024) + " KB (" + std::to_string(kEntityFileLimit) + " bajtów)";
}

} // namespace

// The table and the form are kept by address, not copied, so both must outlive this object.
ParamPodClass::ParamPodClass(const EntityDescriptorType* descriptors, korvel::Form& owner)
    : m_descriptors(descriptors), m_owner(owner)
{
}

void ParamPodClass::Clear()
{
    // Only the row of kind 0 stops the walk. A described field that the form does not have is
    // skipped, which lets one table serve forms with fewer fields.
    for (const EntityDescriptorType* d = m_descriptors; d->kind != 0; ++d) {
        if (!m_owner.hasField(d->component))
            continue;
        if (d->kind == kEntityFieldText)
            m_owner.setFieldText(d->component, "");
        else if (d->kind == kEntityFieldCheck)
            m_owner.setFieldText(d->component, kUnchecked);
    }
}

ParamPodClass& ParamPodClass::ReportTo(korvel::Dialogs* dialogs, std::string title)
{
    // The pointer is not owned; null turns the messages off again. Returning the object allows the
    // call to be chained in front of Load or Save.
    m_dialogs = dialogs;
    m_title = std::move(title);
    return *this;
}

void ParamPodClass::tell(const std::string& text)
{
    if (m_dialogs != nullptr)
        m_dialogs->message(m_title, text, korvel::DialogButtons::Ok, korvel::DialogIcon::Warning);
}

bool ParamPodClass::Load(const char* path)
{
    m_line.Clear();
    const int size = FileSize(path);
    // This test must come before Clear(), since a refused file has to leave the fields as they
    // were. The sign is tested first because a negative size cast to size_t would look huge.
    if (size > 0 && static_cast<std::size_t>(size) > kEntityFileLimit) {
        tell("Plik nie jest plikiem podmiotu: ma ponad " + limitText() + ".\n" + std::string(path) +
             "\nPola podmiotu nie zostały zmienione.");
        return false;
    }
    Clear();
    // By now the fields are empty, so a file without content ends with cleared fields and false,
    // the same as one that cannot be read.
    if (size <= 0)
        return false;
    if (!m_line.LoadFromFile(path))
        return false;
    m_cut.clear();
    while (const char* line = m_line.NextLine()) {
        if (std::strlen(line) >= kShortestLine)
            parseLine(line);
        if (m_line.Length() < static_cast<int>(kShortestLine))
            break;
    }
    m_line.Clear();
    if (!m_cut.empty())
        tell("Pola podmiotu nie mieszczą całych wartości z pliku:\n" + std::string(path) +
             "\nObcięte pola:" + m_cut);
    return true;
}

void ParamPodClass::parseLine(const char* line)
{
    // Only spaces in front of the key are dropped. A space before "=" stays part of the key, so
    // "NIP =1" matches no row.
    while (*line == ' ')
        ++line;
    const char* eq = std::strchr(line, '=');
    if (eq == nullptr)
        return;
    // The first "=" divides the line, so "Linia1=a=b" gives the key "Linia1" and the value "a=b".
    const std::string key(line, static_cast<std::size_t>(eq - line));
    const char* value = eq + 1;
    for (const EntityDescriptorType* d = m_descriptors; d->kind != 0; ++d) {
        if (key != d->key)
            continue;
        if (!m_owner.hasField(d->component))
            return;
        if (d->kind == kEntityFieldText) {
            const std::string text = korvel::Utf8FromAnsi(value);
            m_owner.setFieldText(d->component, text);
            // Reading the field back shows whether it kept the whole value: a field that holds 40
            // characters returns a different text after being given 45. The key is then added with
            // a leading space, ready to follow "Obcięte pola:".
            if (m_owner.fieldText(d->component) != text)
                m_cut += std::string(" ") + d->key;
        } else if (d->kind == kEntityFieldCheck) {
            // The first byte as a signed byte: "1".."9" and letters check the
            // box; "0", nothing and bytes from 0x80 up leave it unchecked.
            const bool on = static_cast<signed char>(value[0]) > '0';
            m_owner.setFieldText(d->component, on ? kChecked : kUnchecked);
        }
        return;
    }
}

bool ParamPodClass::Save(const char* path)
{
    m_line.Clear();
    std::string out;
    for (const EntityDescriptorType* d = m_descriptors; d->kind != 0; ++d) {
        out += d->key;
        out += '=';
        // The key is written even when the form lacks the field. Its empty value reads back as an
        // empty text or an unchecked box.
        if (m_owner.hasField(d->component)) {
            if (d->kind == kEntityFieldText)
                korvel::AppendAnsiFromUtf8(out, m_owner.fieldText(d->component));
            else if (d->kind == kEntityFieldCheck)
                out += korvel::LeadingInt(m_owner.fieldText(d->component)) > 0 ? kChecked : kUnchecked;
        }
        out += "\r\n";
    }
    // Checked before anything is written, so an oversized entity leaves the old file alone. It
    // also keeps the cast of the size to int below within range.
    if (out.size() > kEntityFileLimit) {
        tell(korvel::saveFailedMessage(path) + "\nPodmiot zająłby ponad " + limitText() + ".");
        return false;
    }
    m_line.AppendBytes(out.data(), static_cast<int>(out.size()));
    const bool saved = m_line.SaveToFile(path);
    m_line.Clear();
    if (!saved)
        tell(korvel::saveFailedMessage(path));
    return saved;
}
