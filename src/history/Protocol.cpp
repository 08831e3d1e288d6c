/*
 * Builds the data of a printable service document from a device's recorded operations, and keeps
 * the company's settings and template lookup beside it. ProtocolFields picks the operations of the
 * subject, parses the exchange of the device's whole list into a parallel vector of facts, and
 * passes both to the section builders. Those compare two States: readouts supply mode, VAT rates
 * and clock, while header and NIP come from replaying what earlier operations sent. Operations and
 * facts share one index, so their order and length must match. MakeProtocolHtml then puts the
 * finished fields into the template text.
 */
#include "history/Protocol.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>

#include "history/ProtocolExchange.h"
#include "link/CodePage.h"
#include "link/ServiceObserver.h"
#include "platform/AtomicFile.h"
#include "platform/FileReader.h"
#include "platform/Paths.h"
#include "platform/ProgramFolder.h"

#ifndef KORVEL_PROTOCOL_DATA_DIR
// Fallback for a build that defines no data folder; FindProtocolTemplate tries it last.
#define KORVEL_PROTOCOL_DATA_DIR "/usr/share/korvel"
#endif

namespace korvel::protocol {

namespace {

using history::OperationRow;
using history::Readout;

// The loader compares these keys byte for byte, without trimming: "firma=" or "Firma =" is not
// recognised. Renaming one makes the values in existing files unreadable.
constexpr char kKeyCompany[] = "Firma";
constexpr char kKeyAddress[] = "Adres";
constexpr char kKeyTechnician[] = "Serwisant";
constexpr char kKeyTemplate[] = "Szablon";
// Text for the field "zmiana". The flag "zmieniono" in addRow is a separate literal and does not
// follow this constant.
constexpr char kChangedMark[] = "zmieniono";
// A template larger than this is no document layout; refused rather than read.
constexpr std::size_t kTemplateMaxBytes = 4u << 20;
// Four one-line values; anything longer is no settings file of ours.
constexpr std::size_t kSettingsMaxBytes = 64u << 10;

// Keeps a value on its own line of the settings file; a line break left in it would make the rest
// load as a separate line, possibly as another key. Each byte is replaced singly, so CR LF becomes
// two spaces.
std::string oneLine(std::string s)
{
    for (char& c : s)
        if (c == '\r' || c == '\n')
            c = ' ';
    return s;
}

// Kinds that get a before/after section in "zmiany"; other kinds appear there not at all, just as
// rows of "operacje".
bool isProgramming(const std::string& kind)
{
    return kind == history::kKindHeader || kind == history::kKindVat || kind == history::kKindClock ||
           kind == history::kKindNip || kind == history::kKindFiscalization;
}

// The printer's state at one point as the document compares it.
struct State {
    // Points into the caller's OperationRow, not owned: the operations must stay unchanged while a
    // State is in use.
    const Readout* readout = nullptr;
    // No value means that no header is known; an empty vector would be a known header without
    // lines. compare treats the two differently.
    std::optional<std::vector<HeaderLine>> header;
    std::optional<std::string> nip;
};

// The member pointer lets one helper serve any text field of a readout. An empty field of an
// existing readout stays empty; the dash stands for a missing readout.
std::string known(const Readout* r, const std::string Readout::*field)
{
    return r ? r->*field : std::string(kUnknown);
}

void addRow(std::vector<TemplateFields>& rows, const std::string& name, const std::string& before,
            const std::string& after)
{
    TemplateFields row;
    row.text["pole"] = name;
    row.text["przed"] = before;
    row.text["po"] = after;
    // Going from or to the unknown mark is no change: "—" to "PTU" stays unmarked, while "" to
    // "PTU" is marked, because empty text counts as a known value.
    const bool changed = before != kUnknown && after != kUnknown && before != after;
    row.flags["zmieniono"] = changed;
    row.text["zmiana"] = changed ? kChangedMark : "";
    rows.push_back(std::move(row));
}

// Which values a comparison shows: an operation shows what it programs, a
// fiscalization and a whole visit show everything.
struct Shown {
    bool mode = true;
    bool header = true;
    bool nip = true;
    bool vat = true;
    bool clock = true;
};

Shown shownFor(const std::string& kind)
{
    // Empty braces take the defaults of Shown, which are all true.
    if (kind == history::kKindFiscalization)
        return {};
    // The values follow the field order of Shown, with mode first; reordering its fields would
    // silently show the wrong rows.
    return {false, kind == history::kKindHeader, kind == history::kKindNip, kind == history::kKindVat,
            kind == history::kKindClock};
}

std::vector<TemplateFields> compare(const State& before, const State& after, const Shown& shown = {})
{
    std::vector<TemplateFields> rows;
    if (shown.mode)
        addRow(rows, "Tryb", known(before.readout, &Readout::mode), known(after.readout, &Readout::mode));
    // The longer header sets the number of rows: 3 lines against 5 give five rows, the last two
    // with empty text on the shorter side.
    const std::size_t lines =
        std::max(before.header ? before.header->size() : 0, after.header ? after.header->size() : 0);
    auto headerLine = [](const State& s, std::size_t i) -> std::string {
        // An unknown header gives the dash and a line past the end gives empty text, so a line
        // that was removed is marked as changed but an unknown one is not.
        if (!s.header)
            return kUnknown;
        return i < s.header->size() ? (*s.header)[i].text : std::string();
    };
    // Without lines on either side the loop below adds nothing; this single row keeps the header
    // visible in the document.
    if (shown.header && lines == 0)
        addRow(rows, "Nagłówek", kUnknown, kUnknown);
    for (std::size_t i = 0; shown.header && i < lines; ++i)
        addRow(rows, "Nagłówek, wiersz " + std::to_string(i + 1), headerLine(before, i),
               headerLine(after, i));
    if (shown.nip)
        addRow(rows, "NIP", before.nip.value_or(kUnknown), after.nip.value_or(kUnknown));
    // The letter comes from the index, 0 for A up to 6 for G, so a readout must hold at least
    // seven rates.
    for (std::size_t i = 0; shown.vat && i < 7; ++i) {
        const std::string name = std::string("Stawka VAT ") + static_cast<char>('A' + i);
        addRow(rows, name, before.readout ? before.readout->vat[i] : kUnknown,
               after.readout ? after.readout->vat[i] : kUnknown);
    }
    if (shown.clock)
        addRow(rows, "Zegar drukarki", known(before.readout, &Readout::clock),
               known(after.readout, &Readout::clock));
    return rows;
}

// Header and NIP sent by the operations [0, end).
void sentUpTo(const std::vector<ExchangeFacts>& facts, std::size_t end, State& state)
{
    // Later operations overwrite earlier ones, header and NIP independently. With a header sent by
    // operation 0 and a NIP by operation 2, end = 2 gives the header alone and end = 3 gives both.
    // `end` must not exceed facts.size().
    for (std::size_t i = 0; i < end; ++i) {
        if (facts[i].header)
            state.header = facts[i].header;
        if (facts[i].nip)
            state.nip = facts[i].nip;
    }
}

// The state an operation left: the readout it ended with, otherwise the next
// readout of the same visit.
const Readout* afterReadout(const std::vector<OperationRow>& ops, std::size_t i)
{
    if (ops[i].after)
        return &*ops[i].after;
    // Stops at the first operation of another visit, so the operations of a visit are expected
    // side by side. For a header, a clock setting and a readout in one visit, the first two
    // without a readout of their own, the header's state is taken from the third.
    for (std::size_t j = i + 1; j < ops.size() && ops[j].visit == ops[i].visit; ++j)
        if (ops[j].kind == history::kKindReadout && ops[j].after)
            return &*ops[j].after;
    // With no readout to show, compare prints the dash for the values that come from one.
    return nullptr;
}

TemplateFields operationRow(const OperationRow& op, std::size_t number)
{
    TemplateFields row;
    // Callers pass the position in the device's whole list plus one: a visit at indices 4 to 6 is
    // numbered 5 to 7, and an operation has the same number here and in its change section.
    row.text["lp"] = std::to_string(number);
    row.text["czas"] = op.time;
    row.text["operacja"] = KindName(op.kind);
    row.text["szczegoly"] = op.detail;
    row.text["port"] = op.port;
    row.text["predkosc"] = std::to_string(op.speed);
    row.text["wynik"] = op.result;
    return row;
}

TemplateFields changeSection(const std::vector<OperationRow>& ops, const std::vector<ExchangeFacts>& facts,
                             std::size_t i)
{
    const OperationRow& op = ops[i];
    State before;
    before.readout = op.before ? &*op.before : nullptr;
    // The range ends before operation i here and after it below, so what this operation sent
    // itself is exactly what can differ in header and NIP.
    sentUpTo(facts, i, before);
    State after;
    after.readout = afterReadout(ops, i);
    sentUpTo(facts, i + 1, after);
    TemplateFields section = operationRow(op, i + 1);
    section.lists["pola"] = compare(before, after, shownFor(op.kind));
    // front() on an empty list is undefined, hence the test. The flag lets a template treat the
    // first row of a section differently.
    if (!section.lists["pola"].empty())
        section.lists["pola"].front().flags["pierwszy"] = true;
    return section;
}

TemplateFields fiscalSection(const OperationRow& op, const ExchangeFacts& facts)
{
    TemplateFields f;
    f.text["czas"] = op.time;
    f.text["wynik"] = op.result;
    f.text["nip"] = facts.nip.value_or(kUnknown);
    std::vector<TemplateFields>& header = f.lists["naglowek"];
    // When no header was accepted the list still exists, but empty.
    if (facts.header) {
        for (const HeaderLine& line : *facts.header) {
            TemplateFields l;
            l.text["linia"] = line.text;
            l.flags["duzy"] = line.wide;
            header.push_back(std::move(l));
        }
    }
    std::vector<TemplateFields>& steps = f.lists["kroki"];
    std::size_t number = 0;
    for (const ExchangeStep& s : facts.steps) {
        TemplateFields row;
        // Outermost steps are counted and nested ones get no number: depths 0, 1, 1, 0 give "1",
        // "", "", "2".
        if (s.depth == 0)
            ++number;
        row.text["lp"] = s.depth == 0 ? std::to_string(number) : std::string();
        row.text["krok"] = KindName(s.kind);
        row.text["szczegoly"] = s.detail;
        // A step whose end was never recorded has no result and shows the dash.
        row.text["wynik"] = s.result.empty() ? std::string(kUnknown) : s.result;
        row.flags["podkrok"] = s.depth > 0;
        steps.push_back(std::move(row));
    }
    return f;
}

} // namespace

ProtocolSettings LoadProtocolSettings(const std::string& folder)
{
    ProtocolSettings s;
    std::string bytes;
    // A file that is missing, unreadable or over the limit gives the same empty settings; the
    // caller cannot tell these apart.
    if (ReadRegularFile(joinPath(folder, kProtocolSettingsFile), bytes, kSettingsMaxBytes) !=
        FileReadStatus::Ok)
        return s;
    std::istringstream lines(bytes);
    std::string line;
    while (std::getline(lines, line)) {
        // getline splits at LF and leaves the CR of a CR LF ending, which would otherwise become
        // part of the value.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // The first "=" separates, so a value may contain more of them: "Adres=a=b" loads as
        // "a=b". When a key is repeated, the last line wins.
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string key = line.substr(0, eq);
        const std::string value = Utf8FromAnsi(line.substr(eq + 1));
        if (key == kKeyCompany)
            s.company = value;
        else if (key == kKeyAddress)
            s.address = value;
        else if (key == kKeyTechnician)
            s.technician = value;
        else if (key == kKeyTemplate)
            s.templatePath = value;
    }
    return s;
}

bool SaveProtocolSettings(const std::string& folder, const ProtocolSettings& settings)
{
    std::string text;
    // The first pair spells out the type for the braced ones after it; the pairs refer to the
    // settings without copying. The file is written anew from these four keys, so any other line
    // in it is lost.
    for (const auto& [key, value] :
         {std::pair<const char*, const std::string&>{kKeyCompany, settings.company},
          {kKeyAddress, settings.address},
          {kKeyTechnician, settings.technician},
          {kKeyTemplate, settings.templatePath}})
        text += std::string(key) + "=" + AnsiFromUtf8(oneLine(value)) + "\r\n";
    return writeFileAtomically(joinPath(folder, kProtocolSettingsFile), text.data(), text.size());
}

std::string FindProtocolTemplate(const ProtocolSettings& settings, const std::string& settingsFolder,
                                 std::string& error)
{
    std::error_code ec;
    // A path set by the user is final: when it is missing, this is an error and not a reason to
    // fall back, so a document never quietly gets another layout.
    if (!settings.templatePath.empty()) {
        if (std::filesystem::is_regular_file(settings.templatePath, ec))
            return settings.templatePath;
        error = "Nie ma pliku szablonu protokołu " + settings.templatePath + ".";
        return {};
    }
    // The share path below is formed by plain concatenation, so this folder has to end with a
    // separator: "/usr/bin/" gives "/usr/bin/../share/korvel/".
    const std::string exe = executableFolder();
    // The first existing file wins, so a company's copy goes before the installed one. With `ec` a
    // folder that cannot be examined counts as no match instead of throwing.
    for (const std::string& candidate :
         {joinPath(settingsFolder, kProtocolTemplateFile), joinPath(exe, kProtocolTemplateFile),
          joinPath(exe + "../share/korvel/", kProtocolTemplateFile),
          joinPath(KORVEL_PROTOCOL_DATA_DIR, kProtocolTemplateFile)})
        if (std::filesystem::is_regular_file(candidate, ec))
            return candidate;
    error = std::string("Nie znaleziono szablonu protokołu (") + kProtocolTemplateFile + ").";
    return {};
}

ProtocolSettings LoadProtocolSettings()
{
    // Reduced to the folder because the overload appends the file name again. Reading and writing
    // ask for separate paths, which may differ.
    return LoadProtocolSettings(FolderOf(settingsReadPath(kProtocolSettingsFile)));
}

bool SaveProtocolSettings(const ProtocolSettings& settings)
{
    return SaveProtocolSettings(FolderOf(settingsWritePath(kProtocolSettingsFile)), settings);
}

std::string FindProtocolTemplate(const ProtocolSettings& settings, std::string& error)
{
    // Resolved by the template's own name, not by that of the settings file.
    return FindProtocolTemplate(settings, FolderOf(settingsReadPath(kProtocolTemplateFile)), error);
}

std::string KindName(const std::string& kind)
{
    static const std::map<std::string, std::string> names = {
        {history::kKindReadout, "Odczyt"},
        {history::kKindHeader, "Nagłówek"},
        {history::kKindVat, "Stawki VAT"},
        {history::kKindClock, "Zegar"},
        {history::kKindDailyReport, "Raport dobowy"},
        {history::kKindPeriodicReport, "Raport okresowy"},
        {history::kKindTestReceipt, "Paragon testowy"},
        {history::kKindFiscalization, "Fiskalizacja"},
        {history::kKindNip, "NIP"},
        {history::kKindFile, "Plik"},
    };
    // Steps inside an exchange are named through this too, so a kind missing from the map reaches
    // the document as recorded.
    const auto it = names.find(kind);
    return it == names.end() ? kind : it->second;
}

std::vector<std::int64_t> VisitsOf(const std::vector<OperationRow>& operations)
{
    std::vector<std::int64_t> visits;
    // The linear search keeps the order of first appearance, which a sorted set would lose: visits
    // 5, 5, 3, 5 give 5, 3.
    for (const OperationRow& op : operations)
        if (std::find(visits.begin(), visits.end(), op.visit) == visits.end())
            visits.push_back(op.visit);
    return visits;
}

bool ProtocolFields(const history::DeviceRow& device, const std::vector<OperationRow>& operations,
                    const ProtocolSubject& subject, const ProtocolSettings& settings, const std::string& now,
                    TemplateFields& fields)
{
    // Indices rather than copies, since the sections need neighbours and facts from the whole
    // list.
    std::vector<std::size_t> covered;
    for (std::size_t i = 0; i < operations.size(); ++i)
        if (subject.operation ? operations[i].id == subject.id : operations[i].visit == subject.id)
            covered.push_back(i);
    // Leaves before `fields` is touched, so on false it keeps its former content.
    if (covered.empty())
        return false;

    std::vector<ExchangeFacts> facts;
    // Every operation is parsed, not just the covered ones: the header and NIP in force before the
    // subject come from earlier exchanges.
    facts.reserve(operations.size());
    for (const OperationRow& op : operations)
        facts.push_back(ReadExchange(op.exchange, op.result));

    // For a single operation both are the same row.
    const OperationRow& first = operations[covered.front()];
    const OperationRow& last = operations[covered.back()];
    fields = {};
    auto& t = fields.text;
    const bool fiscalOnly = subject.operation && first.kind == history::kKindFiscalization;
    t["tytul"] = !subject.operation ? "Protokół wizyty serwisowej"
                 : fiscalOnly       ? "Protokół fiskalizacji"
                                    : "Protokół operacji serwisowej";
    fields.flags["wizyta"] = !subject.operation;
    fields.flags["operacja"] = subject.operation;
    t["firma"] = settings.company;
    t["adres"] = settings.address;
    t["serwisant"] = settings.technician;
    t["wygenerowano"] = now;
    t["numer"] = device.uniqueNumber;
    t["od"] = first.time;
    t["do"] = last.time;
    t["port"] = first.port;
    t["predkosc"] = std::to_string(first.speed);
    // The identity as the latest readout of the subject (before or after
    // each operation) gives it; the device row when it holds none.
    t["model"] = device.model;
    t["wersja"] = device.firmware;
    for (const std::size_t i : covered) {
        for (const std::optional<Readout>* r : {&operations[i].before, &operations[i].after}) {
            if (*r) {
                // Model and version are replaced together, so they describe one and the same
                // readout.
                t["model"] = (*r)->type;
                t["wersja"] = (*r)->firmware;
            }
        }
    }

    // Three references are held at once, so adding a key must not move the entries already there,
    // as holds for std::map.
    auto& rows = fields.lists["operacje"];
    auto& changes = fields.lists["zmiany"];
    auto& fiscal = fields.lists["fiskalizacje"];
    for (const std::size_t i : covered) {
        // A fiscalization goes into all three lists: as a row, as a change section and with its
        // steps.
        rows.push_back(operationRow(operations[i], i + 1));
        if (isProgramming(operations[i].kind))
            changes.push_back(changeSection(operations, facts, i));
        if (operations[i].kind == history::kKindFiscalization)
            fiscal.push_back(fiscalSection(operations[i], facts[i]));
    }
    fields.flags["programowanie"] = !changes.empty();
    if (!subject.operation) {
        // The visit as a whole: the first state read in it against the last.
        State before;
        State after;
        for (const std::size_t i : covered) {
            const OperationRow& op = operations[i];
            // A visit that opens with a plain readout has no earlier state, so that readout's own
            // result becomes the starting point. If it is the sole readout of the visit, both
            // sides point to it and its values show no change.
            if (!before.readout)
                before.readout = op.before ? &*op.before : (op.after ? &*op.after : nullptr);
            if (op.after)
                after.readout = &*op.after;
        }
        // For operations 4 to 6 this replays [0, 4) and the next line [0, 7).
        sentUpTo(facts, covered.front(), before);
        sentUpTo(facts, covered.back() + 1, after);
        fields.lists["stan"] = compare(before, after);
    }
    return true;
}

bool MakeProtocolHtml(const std::string& templatePath, const TemplateFields& fields, std::string& html,
                      std::string& error)
{
    std::string source;
    // An oversized template gets the same message as an unreadable one.
    if (ReadRegularFile(templatePath, source, kTemplateMaxBytes) != FileReadStatus::Ok) {
        error = "Nie można odczytać szablonu protokołu " + templatePath + ".";
        return false;
    }
    if (!FillTemplate(source, fields, html, error)) {
        // The right side is built in full before it is assigned, so the detail from FillTemplate
        // survives inside the longer message.
        error = "Błąd w szablonie protokołu " + templatePath + ": " + error + ".";
        return false;
    }
    return true;
}

} // namespace korvel::protocol
