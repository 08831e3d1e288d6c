/*
 * Turns a device's stored history into a PDF protocol for one visit or one operation.
 * HistoryProtocolOptionsError judges the option combination without the store, and
 * RunHistoryProtocol relies on that having passed, because it fetches the --protocol value with
 * at(), which throws when the option is absent. The run goes from stored rows to a chosen subject,
 * then to template fields, HTML and finally the PDF. The first step that fails ends it with a
 * message and an exit code.
 */
#include "CmdProtocol.h"

#include <filesystem>
#include <vector>

#include "ProtocolRenderer.h"
#include "history/HistoryRecorder.h"
#include "history/Protocol.h"

namespace {

constexpr const char* kName = "history";

// A positive decimal number, as the listing counts visits and operations (1 = first).
bool ordinal(const std::string& text, std::size_t& n)
{
    // Nine digits at most keeps stoul in range (999999999 is the largest value), and the
    // digits-only test rejects signs and spaces that stoul would accept.
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    n = static_cast<std::size_t>(std::stoul(text));
    // Zero is refused because the callers index with n - 1, which would wrap around.
    return n > 0;
}

} // namespace

std::string HistoryProtocolOptionsError(const CliOptions& options)
{
    const bool protocol = options.values.count(kProtocolOption) != 0;
    const bool visit = options.values.count(kVisitOption) != 0;
    const bool operation = options.values.count(kOperationOption) != 0;
    if ((visit || operation) && !protocol)
        return "--visit i --operation działają tylko z --protocol";
    if (visit && operation)
        return "podaj --visit albo --operation, nie oba";
    // at() cannot throw here, since protocol is true only when the key exists.
    if (protocol && options.values.at(kProtocolOption).empty())
        return "pusta nazwa pliku protokołu";
    if (protocol && options.flags.count("--csv"))
        return "--csv i --protocol wykluczają się";
    return {};
}

int RunHistoryProtocol(korvel::history::HistoryStore& store, const std::string& number,
                       const CliOptions& options)
{
    const std::optional<korvel::history::DeviceRow> device = store.Device(number);
    const std::vector<korvel::history::OperationRow> ops = store.Operations(number);
    if (!device || ops.empty()) {
        CliError(kName, "brak operacji urządzenia " + number + " w historii");
        return kCliNoAnswer;
    }
    korvel::protocol::ProtocolSubject subject;
    const std::vector<std::int64_t> visits = korvel::protocol::VisitsOf(ops);
    // Kept when neither option is given. back() needs an element, so devices without operations
    // are turned away first.
    subject.id = visits.back();
    std::size_t n = 0;
    if (auto v = options.values.find(kVisitOption); v != options.values.end()) {
        if (!ordinal(v->second, n))
            return CliUsageError(kName, "--visit wymaga numeru wizyty od 1");
        if (n > visits.size()) {
            CliError(kName, "liczba wizyt urządzenia " + number + ": " + std::to_string(visits.size()));
            return kCliRefused;
        }
        // With three visits, 1 picks visits[0], 3 picks visits[2], and 4 was refused above.
        subject.id = visits[n - 1];
    }
    if (auto o = options.values.find(kOperationOption); o != options.values.end()) {
        if (!ordinal(o->second, n))
            return CliUsageError(kName, "--operation wymaga numeru operacji od 1");
        if (n > ops.size()) {
            CliError(kName, "liczba operacji urządzenia " + number + ": " + std::to_string(ops.size()));
            return kCliRefused;
        }
        // Marks the id as an operation's id instead of a visit's.
        subject.operation = true;
        subject.id = ops[n - 1].id;
    }

    const korvel::protocol::ProtocolSettings settings = korvel::protocol::LoadProtocolSettings();
    std::string error;
    const std::string templatePath = korvel::protocol::FindProtocolTemplate(settings, error);
    korvel::protocol::TemplateFields fields;
    std::string html;
    // The steps run left to right and stop at the first failure. ProtocolFields gets no error
    // string, hence the general message below.
    if (templatePath.empty() ||
        !korvel::protocol::ProtocolFields(*device, ops, subject, settings, korvel::history::HistoryTimeNow(),
                                          fields) ||
        !korvel::protocol::MakeProtocolHtml(templatePath, fields, html, error)) {
        CliError(kName, error.empty() ? "nie można utworzyć protokołu" : error);
        return kCliRefused;
    }
    const std::string base = std::filesystem::path(templatePath).parent_path().string();
    const std::string& pdf = options.values.at(kProtocolOption);
    std::string why;
    if (!RenderProtocolPdf(html, base, pdf, why)) {
        CliError(kName, why);
        return kCliNoAnswer;
    }
    return kCliOk;
}
