#pragma once
// The printable service protocol: the document of one visit (every operation
// of a device in one run of the tool) or of one operation, built from the
// service history and written into an HTML template that a company may edit
// (docs/protocol.md lists its fields). Every value in it is the history's
// own text, written as text. No Qt: the window renders the filled HTML
// itself, korvel-cli hands it to korvel-protocol.

#include <cstdint>
#include <string>
#include <vector>

#include "history/HistoryStore.h"
#include "history/Template.h"

namespace korvel::protocol {

// The service company's data, kept in protokol.kvl of the settings folder
// (key=value lines, CP1250, CR LF, as the other settings files).
struct ProtocolSettings {
    std::string company;
    std::string address;
    std::string technician;
    std::string templatePath; // empty: the template found by FindProtocolTemplate
};

inline constexpr const char* kProtocolSettingsFile = "protokol.kvl";
inline constexpr const char* kProtocolTemplateFile = "protokol.html";

// Missing file or keys give empty values.
ProtocolSettings LoadProtocolSettings(const std::string& folder);
// Atomic write; line breaks in a value become spaces. False when it could not be written.
bool SaveProtocolSettings(const std::string& folder, const ProtocolSettings& settings);

// The same for the tool's settings: read where the settings are read, written
// where they are written (the program folder or ~/.config/korvel/).
ProtocolSettings LoadProtocolSettings();
bool SaveProtocolSettings(const ProtocolSettings& settings);

// The template file: the settings' own path when set; otherwise protokol.html
// of the settings folder (a company's copy), beside the executable, or in the
// installed data folder. Empty with a Polish `error` when there is none.
std::string FindProtocolTemplate(const ProtocolSettings& settings, const std::string& settingsFolder,
                                 std::string& error);
// With the settings folder the tool reads from.
std::string FindProtocolTemplate(const ProtocolSettings& settings, std::string& error);

// The Polish name of a recorded operation kind (the kind itself when unknown).
std::string KindName(const std::string& kind);

// The placeholder of a value the history does not hold.
inline constexpr const char* kUnknown = "—";

// What a document covers: a visit (by the store's visit id) or one operation (by its id).
struct ProtocolSubject {
    bool operation = false;
    std::int64_t id = 0;
};

// The fields of the document about `subject`; `operations` are all of the
// device's operations in the store's order (the header and NIP before a
// visit are the last ones sent earlier). `now`: when the document is made.
// False when the subject is not among them.
bool ProtocolFields(const history::DeviceRow& device, const std::vector<history::OperationRow>& operations,
                    const ProtocolSubject& subject, const ProtocolSettings& settings, const std::string& now,
                    TemplateFields& fields);

// The visit ids of the operations in order of their first operation.
std::vector<std::int64_t> VisitsOf(const std::vector<history::OperationRow>& operations);

// Reads the template file and fills it. False with a Polish `error`.
bool MakeProtocolHtml(const std::string& templatePath, const TemplateFields& fields, std::string& html,
                      std::string& error);

} // namespace korvel::protocol
