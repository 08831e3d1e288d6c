/*
 * Turns the probe's events into attempts and the attempts into Polish text. A SearchRecording
 * installs its ProbeRecorder on the thread; probeStarted opens an attempt, the later events fill
 * it and probeFinished closes it. finish takes the attempts out and stores them under a mutex,
 * where LastSearch copies them for the report window. SearchReportLines and SearchReportTable lay
 * out the attempts and ask JudgeAttempt for each verdict, giving it the whole list so that one
 * attempt can be explained by another.
 */
#include "connection/SearchReport.h"

#include <algorithm>
#include <cstdio>

#include "connection/Fiscalbiblio.h"
#include "ports/ComMap.h"
#include "ports/PortOpenMessage.h"

namespace korvel {

namespace {

// The name as technicians know it: "\\.\com12" is com12.
std::string shownPort(const std::string& name)
{
    const int n = ComMap::numberOfName(name);
    return n > 0 ? "com" + std::to_string(n) : name;
}

std::string pathText(int deviceCode)
{
    return deviceCode < 0 ? std::string("bez opisu portu") : "kod urządzenia " + std::to_string(deviceCode);
}

bool receivedAnything(const ProbeAttempt& a)
{
    // An opened port with only sent steps counts as silent.
    return std::any_of(a.steps.begin(), a.steps.end(), [](const ProbeStep& s) { return !s.sent; });
}

const char* findingText(int result)
{
    switch (result) {
    case kProbeFiscalPrinter:
        return "drukarka fiskalna";
    case kProbeCopyDevice:
        return "Kopia Elektroniczna";
    case kProbeLumina:
        return "drukarka LUMINA";
    default:
        return "urządzenie";
    }
}

// Another attempt of the same search on the same port that found a device.
const ProbeAttempt* answeredElsewhere(const ProbeAttempt& a, const std::vector<ProbeAttempt>& all)
{
    for (const ProbeAttempt& other : all) {
        // The address test keeps an attempt from explaining itself; the port names can be compared
        // directly because probeStarted stored them through shownPort.
        if (&other != &a && other.port == a.port && other.result > 0)
            return &other;
    }
    return nullptr;
}

std::string fixed(const std::string& text, std::size_t width)
{
    // Width in characters, not bytes: Polish letters take two bytes in UTF-8.
    std::size_t chars = 0;
    // Counts the bytes that start a character, skipping continuation bytes (10xxxxxx). "prędkość"
    // is 11 bytes but 8 characters, so width 10 adds two spaces.
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80)
            ++chars;
    // Text that fills the column still gets one space, so neighbours never run together; that
    // row's later columns shift right.
    return chars >= width ? text + " " : text + std::string(width - chars, ' ');
}

} // namespace

ProbeAttempt* ProbeRecorder::current()
{
    // Null before the first probe and between probes, so an event outside a probe is dropped. The
    // pointer holds only until the next push_back.
    if (m_attempts.empty() || m_attempts.back().finished)
        return nullptr;
    return &m_attempts.back();
}

void ProbeRecorder::probeStarted(const std::string& port, int speed, int deviceCode, std::int64_t atMs)
{
    ProbeAttempt a;
    a.port = shownPort(port);
    a.speed = speed;
    a.deviceCode = deviceCode;
    a.startMs = atMs;
    // Start and end are equal until an end is told, so an attempt cut short lasts 0 ms.
    a.endMs = atMs;
    m_attempts.push_back(std::move(a));
}

void ProbeRecorder::portOpenFailed(const std::string& port, LineFailure failure, const std::string& detail,
                                   std::int64_t atMs)
{
    ProbeAttempt* a = current();
    if (a == nullptr)
        return;
    // The attempt stays unfinished, so a probeFinished after this can still find it and set its
    // result.
    a->opened = false;
    a->openFailure = failure;
    // Asked now, while the program that holds the port still holds it.
    a->openMessage = FormatPortOpenMessage(DiagnosePortOpen(shownPort(port), failure, detail));
    a->endMs = atMs;
}

void ProbeRecorder::bytesSent(std::string_view bytes, bool written, std::int64_t atMs)
{
    if (ProbeAttempt* a = current())
        a->steps.push_back({true, written, std::string(bytes), atMs});
}

void ProbeRecorder::bytesReceived(std::string_view bytes, std::int64_t atMs)
{
    if (ProbeAttempt* a = current())
        a->steps.push_back({false, true, std::string(bytes), atMs});
}

void ProbeRecorder::probeFinished(int result, std::int64_t atMs)
{
    if (ProbeAttempt* a = current()) {
        a->result = result;
        a->endMs = atMs;
        a->finished = true;
    }
}

const char* ProbeResultText(int result)
{
    switch (result) {
    case kProbeFiscalPrinter:
        return "drukarka fiskalna";
    case kProbeCopyDevice:
        return "kopia elektroniczna";
    case kProbeLumina:
        return "drukarka LUMINA";
    case kProbeNoAnswer:
        return "port nie otworzył się lub nic nie odpowiedziało";
    case kProbeWrongDevice:
        return "urządzenie nie przedstawiło się zgodnie z kodem urządzenia";
    case kProbeNeverQuiet:
        return "linia nie ucichła w ciągu 2 sekund";
    default:
        return "nieznany wynik";
    }
}

std::string EscapeProbeBytes(const std::string& bytes)
{
    std::string out;
    // unsigned char matters: a signed byte of 0x80 or more would be printed with its sign
    // extended. ESC P comes out as [x1B]P.
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c <= 0x7E) {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "[x%02X]", c);
            out += hex;
        }
    }
    return out;
}

AttemptVerdict JudgeAttempt(const ProbeAttempt& a, const std::vector<ProbeAttempt>& all)
{
    // The order decides. A port that did not open has no answer to judge, and the results in the
    // switch below speak for themselves; the others go on to be compared with the rest of the
    // search.
    if (!a.opened) {
        switch (a.openFailure) {
        case LineFailure::Busy:
            return {"port zajęty", a.openMessage};
        case LineFailure::NoPermission:
            return {"brak uprawnień do portu", a.openMessage};
        case LineFailure::NotFound:
            return {"port nie istnieje", a.openMessage};
        default:
            return {"port się nie otworzył", a.openMessage};
        }
    }
    switch (a.result) {
    case kProbeFiscalPrinter:
        return {"odpowiada drukarka fiskalna", "Drukarka jest na tym porcie przy tej prędkości."};
    case kProbeCopyDevice:
        return {"na tym porcie jest Kopia Elektroniczna",
                "To urządzenie kopii elektronicznej, nie drukarka fiskalna: drukarkę podłącz do innego portu "
                "albo wybierz jej port ręcznie."};
    case kProbeLumina:
        return {"na tym porcie jest drukarka LUMINA",
                "Program nie obsługuje drukarek LUMINA; drukarkę rodziny KORVEL podłącz do innego portu."};
    case kProbeNeverQuiet:
        return {"linia nie ucichła w ciągu 2 sekund",
                "Urządzenie na porcie nadaje bez przerwy: inna prędkość, inne urządzenie albo zakłócenia; "
                "sprawdź kabel."};
    default:
        break;
    }
    const std::string speedText = std::to_string(a.speed) + " bodów";
    // Comes before the silence and wrong-device texts, as a hit on the same port tells more. If
    // com3 is silent at 9600 and a printer answered at 19200, the hint says to set 19200; with
    // equal speeds it names the path that answered instead.
    if (const ProbeAttempt* other = answeredElsewhere(a, all)) {
        return {std::string(receivedAnything(a) ? "odpowiedź nierozpoznana" : "nic nie odpowiada") +
                    " przy " + speedText,
                std::string("Na tym porcie odpowiada ") + findingText(other->result) + " przy prędkości " +
                    std::to_string(other->speed) + " bodów" +
                    (other->speed != a.speed ? std::string(": ustaw tę prędkość.")
                                             : " (" + pathText(other->deviceCode) + ").")};
    }
    if (!receivedAnything(a)) {
        return {"nic nie odpowiada", "Sprawdź kabel, zasilanie drukarki i czy to właściwy port."};
    }
    if (a.result == kProbeWrongDevice) {
        return {"urządzenie nie przedstawiło się jak drukarka rodziny (" + pathText(a.deviceCode) + ")",
                "Odpowiada inne urządzenie, niż opisuje port, albo przy innej prędkości."};
    }
    return {"odpowiedź nierozpoznana",
            "Coś odpowiada, ale nie jak drukarka rodziny: inna prędkość, inne urządzenie albo zakłócenia na "
            "linii."};
}

std::vector<std::string> SearchReportLines(const std::vector<ProbeAttempt>& attempts)
{
    std::vector<std::string> lines;
    if (attempts.empty()) {
        lines.emplace_back("Nie sprawdzono żadnego portu: brak portu do sprawdzenia (żaden port nie ma "
                           "identyfikatora USB rodziny drukarek).");
        return lines;
    }
    for (const ProbeAttempt& a : attempts) {
        lines.push_back("Port " + a.port + ", " + std::to_string(a.speed) + " bodów (" +
                        pathText(a.deviceCode) + ")");
        if (!a.opened) {
            // The reason is not given here; it comes with the verdict and hint below.
            lines.emplace_back("  otwarcie: port się nie otworzył");
        } else {
            lines.emplace_back("  otwarcie: port otwarty");
            for (const ProbeStep& s : a.steps) {
                // Counted from the attempt's start: a step at 1250 in an attempt begun at 1000
                // shows +250 ms.
                std::string line = "  +" + std::to_string(s.atMs - a.startMs) + " ms ";
                if (s.sent)
                    line += s.written ? "wysłano:  " : "wysłano (port zamknięty, nic nie wyszło): ";
                else
                    line += "odebrano: ";
                lines.push_back(line + EscapeProbeBytes(s.bytes));
            }
        }
        const AttemptVerdict v = JudgeAttempt(a, attempts);
        lines.push_back("  wynik: " + std::to_string(a.result) + " (" + ProbeResultText(a.result) + "), " +
                        std::to_string(a.endMs - a.startMs) + " ms");
        lines.push_back("  werdykt: " + v.verdict);
        lines.push_back("  wskazówka: " + v.hint);
    }
    return lines;
}

std::vector<std::string> SearchReportTable(const std::vector<ProbeAttempt>& attempts)
{
    std::vector<std::string> rows;
    rows.push_back(fixed("port", 8) + fixed("prędkość", 10) + fixed("ścieżka", 18) + fixed("wynik", 7) +
                   fixed("czas", 9) + fixed("werdykt", 44) + "wskazówka");
    for (const ProbeAttempt& a : attempts) {
        const AttemptVerdict v = JudgeAttempt(a, attempts);
        rows.push_back(fixed(a.port, 8) + fixed(std::to_string(a.speed), 10) +
                       fixed(pathText(a.deviceCode), 18) + fixed(std::to_string(a.result), 7) +
                       fixed(std::to_string(a.endMs - a.startMs) + " ms", 9) + fixed(v.verdict, 44) + v.hint);
    }
    return rows;
}

namespace {
std::mutex g_lastMutex;
SearchRecord g_last;
} // namespace

SearchRecord LastSearch()
{
    // The copy is made while the lock is held, so the caller's record cannot change under a later
    // store.
    std::lock_guard<std::mutex> lock(g_lastMutex);
    return g_last;
}

void StoreLastSearch(SearchRecord record)
{
    std::lock_guard<std::mutex> lock(g_lastMutex);
    g_last = std::move(record);
}

// m_recorder is declared before m_previous, so it is already built when its address is installed.
SearchRecording::SearchRecording() : m_previous(setProbeObserver(&m_recorder)) {}

SearchRecording::~SearchRecording()
{
    // Reached when the search left without finish, by an early return or an exception: the last
    // attempt's result stands for the search, -1 if that attempt was cut short.
    if (!m_finished)
        finish(m_recorder.attempts().empty() ? kProbeNoAnswer : m_recorder.attempts().back().result);
}

void SearchRecording::finish(int result)
{
    if (m_finished)
        return;
    m_finished = true;
    // The recorder is uninstalled first, so no later probe reaches it after its attempts are
    // taken. It must happen on the thread that constructed this object, as the observer is per
    // thread.
    setProbeObserver(m_previous);
    SearchRecord record;
    record.attempts = m_recorder.take();
    record.result = result;
    record.done = true;
    StoreLastSearch(std::move(record));
}

} // namespace korvel
