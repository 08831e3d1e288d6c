#pragma once
// ParamPodClass: moves the taxpayer entity fields (header lines with their
// large-print and centre flags, NIP, VAT rates) between the main window and
// an entity file (.pod). The fields are found by name through the Form seam.
//
// File: CP1250 text, one "key=value" line per descriptor in table order, each
// ended by CR LF. A text field's value is its text exactly (it may be empty
// or hold "="); a check box is "1" or "0". When reading, the order does not
// matter, unknown keys and lines without "=" are skipped, a key that is
// missing leaves its field cleared, and a later line of a key wins.

#include <cstddef>
#include <string>

#include "link/Ibuffer.h"
#include "platform/Dialogs.h"
#include "platform/Form.h"

// One row of a descriptor table. kind: 1 the text of an edit field, 2 the
// state of a check box, 0 the end of the table.
struct EntityDescriptorType {
    const char* key;
    const char* component;
    int kind;
};

constexpr int kEntityFieldText = 1;
constexpr int kEntityFieldCheck = 2;
constexpr int kEntityDescriptorRows = 32;

// The 32 rows (Linia1..8, NIP, LineBold1..8, LineCenter1..8, PTUA..G) and the end row.
extern const EntityDescriptorType EntityDescriptors[kEntityDescriptorRows + 1];

// Entity files are a few kilobytes; anything larger is not one: it is
// refused before the fields are touched, so that a wrongly chosen huge file
// neither fills fields with junk nor stalls the window. Save keeps to the
// same limit, so every file the tool writes loads again.
constexpr std::size_t kEntityFileLimit = 64 * 1024;

class ParamPodClass {
public:
    ParamPodClass(const EntityDescriptorType* descriptors, korvel::Form& owner);

    // Empties every described text field and unchecks every described box.
    void Clear();
    // Clears the fields, then fills them from the file. False when the file
    // could not be read (the fields then stay cleared) or is over the limit
    // (the fields then stay as they were).
    bool Load(const char* path);
    // Writes the fields to the file, replacing it atomically; false when it
    // could not be written or would be over the limit (the old file is then
    // left as it was).
    bool Save(const char* path);
    // With a dialogs object, Load tells the user about a file refused for its
    // size and about a value that a field could not hold whole, and Save about
    // every save that did not happen.
    ParamPodClass& ReportTo(korvel::Dialogs* dialogs, std::string title);

private:
    void parseLine(const char* line);
    void tell(const std::string& text);

    korvel::Dialogs* m_dialogs = nullptr;
    std::string m_title;
    // Fields whose value was longer than the field holds, while loading.
    std::string m_cut;

    iBuffer m_line;
    const EntityDescriptorType* m_descriptors;
    korvel::Form& m_owner;
};
