/*
 * Finds a printer on a serial port by sending identification requests and judging the replies,
 * then connects it to the main window. ConnectPrinter calls FindPrinter, which runs ProbePort for
 * the ports and speeds to try; ProbePort waits for a quiet line and picks a probe by the
 * discovered record's device code, or the plain one without a record. Waiting is limited by
 * budgets in milliseconds that the code counts down by its own pauses, not by a clock. When a
 * fiscal printer answers, ReadPrinterIntoWindow has to fill the fields first, because
 * ConnectPrinter derives the fiscal flag and the generation from those texts.
 */
#include "connection/Fiscalbiblio.h"
#include "connection/ProbeObserver.h"
#include "connection/SearchReport.h"

#include <cstdio>
#include <optional>
#include <string_view>
#include <vector>

#include "link/CodePage.h"
#include "link/PrinterExchange.h"
#include "link/ServiceObserver.h"
#include "platform/Busy.h"
#include "platform/Clock.h"
#include "ports/VendorId.h"

namespace {

// Identification requests of the probe.
const std::string_view kVersionRequest{"\x10\x1bP#v\x1b\\", 7};
// The explicit lengths of these requests must follow every edit of their literals: too small a
// number cuts the request, too large a one reads past the literal.
const std::string_view kJournalQuery{"\x1a\x1bS", 3};
const std::string_view kLuminaQuery{"\x1bP0^91\x1b\\", 8};
const std::string_view kWakeUp{"\x0a\x05", 2};
const std::string_view kStatusQuery{"\x10\x05", 2};
const std::string_view kStatusJournalQuery{"\x10\x1a\x1bS", 4};
const std::string_view kIdentificationBatch{"\x18\x1bP0#e89\x1b\\ \x1bP0$e8E\x1b\\ \x1bP#v\x1b\\ \x1bS", 30};

constexpr std::uint8_t kSub = 0x1A; // ends an electronic copy device's answer

constexpr int kMinSpeed = 9600;
constexpr int kAfterOpenMs = 10;
// The line must fall quiet within this budget after opening.
constexpr int kQuietBudgetMs = 2000;
constexpr int kQuietStepMs = 200;
constexpr int kQuietReadLimit = 100;
constexpr int kAnswerWaitMs = 300;
constexpr int kRetryWaitMs = 1000;
// An electronic journal port may take this long to say its first bytes ...
constexpr int kJournalBudgetMs = 15000;
// ... and then at most this long more for the closing SUB.
constexpr int kJournalTailMs = 2000;
constexpr int kJournalStepMs = 300;
constexpr int kJournalIdleMs = 500;
constexpr int kJournalLongAnswer = 120;
constexpr int kWakeUpBudgetMs = 2000;
constexpr int kStatusBudgetMs = 1000;
constexpr int kLuminaReadLimit = 20;
constexpr int kStatusJournalWaitMs = 500;
constexpr int kStatusJournalReadLimit = 10;
constexpr int kCopyTailMs = 500;
constexpr int kCopyTailStepMs = 50;
constexpr int kIdentBudgetMs = 1500;
// Once ten bytes of the identification have come, wait at most this long for the rest.
constexpr int kIdentTailMs = 500;
constexpr int kIdentIdleStepMs = 100;
constexpr int kIdentTailStepMs = 50;
// Room the answer buffer always has for one read.
constexpr int kAnswerRoom = 1000;

constexpr int kReadoutPauseMs = 100;

void sleepMs(int ms)
{
    korvel::clock().sleepMs(ms);
}

// A failed write is only reported to the observer; the probe goes on and ends as it would with a
// silent device.
void send(FastCom& port, std::string_view bytes)
{
    const bool written = port.Write(iBuffer(bytes));
    korvel::noteProbeSent(bytes, written);
}

// Appends what has arrived, at most `limit` bytes (0: the buffer's free room).
void readInto(FastCom& port, iBuffer& answer, int limit = 0)
{
    // One byte of the free room is left unused. New bytes go behind those already there, so a
    // caller that wants a fresh answer clears the buffer first.
    answer.Reserve(kAnswerRoom + 1);
    const int room = answer.Free() - 1;
    const int before = answer.Length();
    port.ReadAvailable(answer, limit > 0 && limit < room ? limit : room);
    // Only the part behind the old length is reported, so bytes kept from earlier reads are not
    // noted twice.
    korvel::noteProbeReceived(answer.View().substr(static_cast<std::size_t>(before)));
}

bool contains(const iBuffer& answer, std::string_view text)
{
    return answer.View().find(text) != std::string_view::npos;
}

// Found, but not at the answer's very first byte.
bool foundAfterStart(const iBuffer& answer, std::string_view text)
{
    // find gives the first match, so a text at position 0 is refused even when it occurs again
    // later.
    const std::size_t at = answer.View().find(text);
    return at != std::string_view::npos && at > 0;
}

bool namesMaker(const iBuffer& answer)
{
    return foundAfterStart(answer, "KORVEL") || foundAfterStart(answer, "KORWEL");
}

// Sends `request` until an answer longer than `shortest` and shorter than
// `longest` bytes arrives, while the budget lasts. Returns what is left of the
// budget (below 0 when it ran out).
int askUntilSized(FastCom& port, iBuffer& answer, std::string_view request, int budget, int shortest,
                  int longest)
{
    // Both size bounds are exclusive: 15 and 50 accept 16 to 49 bytes. Only the retry pause is
    // charged to the budget, so 2000 allows three attempts (at 2000, 1000 and 0) and 1800 allows
    // two (at 1800 and 800).
    while (budget >= 0) {
        send(port, request);
        sleepMs(kAnswerWaitMs);
        // Clearing here keeps the sizes of several attempts from adding up. After the last attempt
        // an answer of unfit size stays in the buffer for the caller.
        answer.Clear();
        readInto(port, answer);
        if (answer.Length() > shortest && answer.Length() < longest)
            break;
        sleepMs(kRetryWaitMs);
        budget -= kRetryWaitMs;
    }
    return budget;
}

// The budget is what the wait for a quiet line left over. The answer is not upper-cased here, so
// the maker's name must come in capitals, unlike in probeOrdinaryPort.
int probeVersion(FastCom& port, iBuffer& answer, int budget)
{
    budget = askUntilSized(port, answer, kVersionRequest, budget, 15, 50);
    port.Close();
    // A negative budget means that no answer had a fitting size; the last one is then not searched
    // for the maker's name.
    if (budget < 0)
        return kProbeWrongDevice;
    return namesMaker(answer) ? kProbeFiscalPrinter : kProbeWrongDevice;
}

// The query goes out once and the answer is gathered over many reads, so the buffer is cleared
// before the loop and not inside it.
int probeJournal(FastCom& port, iBuffer& answer, int budget, int code)
{
    // Codes 5 and 7 get the long budget; code 3 keeps the rest of the quiet-line budget, at most
    // 2000 ms.
    if (code == 5 || code == 7)
        budget = kJournalBudgetMs;
    send(port, kJournalQuery);
    answer.Clear();
    while (budget >= 0) {
        readInto(port, answer);
        if (answer.Length() >= 2) {
            // Shortens a long budget as soon as two bytes are in, and never raises a smaller one.
            // After the cut to 2000 six more reads follow (at 1700 down to 200); then -100 ends
            // the loop.
            if (budget > kJournalTailMs)
                budget = kJournalTailMs;
            // Both ways out leave the budget at 0 or more, which is how the test after the loop
            // tells a finished answer from a timeout. A text of more than 120 bytes is enough
            // without its SUB.
            if (answer.LastByte() == kSub || answer.Length() > kJournalLongAnswer)
                break;
            sleepMs(kJournalStepMs);
            budget -= kJournalStepMs;
        } else {
            sleepMs(kJournalIdleMs);
            budget -= kJournalIdleMs;
        }
    }
    port.Close();
    if (budget < 0)
        return kProbeWrongDevice;
    return contains(answer, "NUMER_UNIKATOWY") ? kProbeCopyDevice : kProbeWrongDevice;
}

// The returned budget is not used, so the name alone decides: a last answer outside the size
// bounds still counts when it holds LUMINA after its first byte.
int probeLumina(FastCom& port, iBuffer& answer, int budget)
{
    askUntilSized(port, answer, kLuminaQuery, budget, 30, 100);
    port.Close();
    return foundAfterStart(answer, "LUMINA") ? kProbeLumina : kProbeWrongDevice;
}

// Sends `command` until anything answers, while the budget lasts.
void sendUntilAnswer(FastCom& port, iBuffer& answer, const std::string& command, int budget)
{
    // At least one request goes out whatever the budget; 2000 gives up to three sends and 1000 up
    // to two. Nothing is returned, so callers recognise silence by the empty answer.
    do {
        send(port, command);
        sleepMs(kAnswerWaitMs);
        answer.Clear();
        readInto(port, answer);
        if (answer.Length() > 0)
            return;
        sleepMs(kRetryWaitMs);
        budget -= kRetryWaitMs;
    } while (budget >= 0);
}

// At 9600 baud a silent line may be a LUMINA printer; the check closes the port.
bool luminaCheck(FastCom& port, iBuffer& answer, std::string& command)
{
    // This extends the caller's own string: the query is sent behind the caller's earlier request,
    // and the string stays longer afterwards.
    command.append(kLuminaQuery);
    send(port, command);
    sleepMs(kAnswerWaitMs);
    answer.Clear();
    readInto(port, answer, kLuminaReadLimit);
    port.Close();
    return foundAfterStart(answer, "LUMINA");
}

int probeOrdinaryPort(FastCom& port, iBuffer& answer, int budget, int speed)
{
    // Only the presence of a reply to the wake-up matters. Its bytes are dropped when
    // askUntilSized clears the buffer.
    std::string command(kWakeUp);
    sendUntilAnswer(port, answer, command, kWakeUpBudgetMs);
    if (answer.Length() == 0 && speed == kMinSpeed && luminaCheck(port, answer, command))
        return kProbeLumina;
    // The requests accumulate: each send repeats the earlier ones.
    command.append(kVersionRequest);
    budget = askUntilSized(port, answer, command, budget, 15, 50);
    port.Close();
    // Must come before namesMaker, which compares with capitals only; this way a name in small
    // letters is found too.
    answer.ToUpper();
    if (budget < 0)
        return kProbeWrongDevice;
    return namesMaker(answer) ? kProbeFiscalPrinter : kProbeWrongDevice;
}

// No record says what to expect here, so the replies decide: first any answer to a status query,
// then the last byte after a second query, and only for a status byte the identification batch.
int probePlain(FastCom& port, iBuffer& answer, int speed)
{
    std::string command(kStatusQuery);
    sendUntilAnswer(port, answer, command, kStatusBudgetMs);
    if (answer.Length() == 0 && speed == kMinSpeed && luminaCheck(port, answer, command))
        return kProbeLumina;

    // assign instead of append sends this request without the earlier ones. The answer is not
    // cleared, so up to ten new bytes join the first reply and the tests below see both.
    command.assign(kStatusJournalQuery);
    send(port, command);
    sleepMs(kStatusJournalWaitMs);
    readInto(port, answer, kStatusJournalReadLimit);

    // The upper four bits select 0x60 to 0x7F: 0x65 gives 6 and passes, while the closing SUB 0x1A
    // gives 1 and does not. The value counts only when the answer is not empty.
    const int high = answer.LastByte() >> 4;
    if (answer.Length() == 0 || (high != 6 && high != 7)) {
        // A longer answer may be an electronic copy's text still arriving, so up to ten reads, 50
        // ms apart, wait for its SUB. Running out of time is no failure here: what has come is
        // searched either way.
        if (answer.Length() > 8) {
            for (int left = kCopyTailMs; left > 0 && answer.LastByte() != kSub; left -= kCopyTailStepMs) {
                sleepMs(kCopyTailStepMs);
                readInto(port, answer);
            }
            port.Close();
            if (contains(answer, "NUMER_UNIKATOWY"))
                return kProbeCopyDevice;
        }
        port.Close();
        return kProbeNoAnswer;
    }

    // A status byte 60..7F: a fiscal printer. Identify it.
    answer.Clear();
    send(port, kIdentificationBatch);
    int budget = kIdentBudgetMs;
    answer.Clear();
    // Unlike in the other probes, a used-up budget is the normal end of this loop, and whatever
    // was gathered is judged below. Below ten bytes it reads every 100 ms, at most fifteen times.
    while (budget > 0) {
        readInto(port, answer);
        if (answer.Length() < 10) {
            sleepMs(kIdentIdleStepMs);
            budget -= kIdentIdleStepMs;
        } else if (budget > kIdentTailMs) {
            // No pause follows this cut. The next pass reads at once, finds the budget no longer
            // above 500 and goes on in 50 ms steps, so further bytes cannot extend the wait.
            budget = kIdentTailMs;
        } else {
            sleepMs(kIdentTailStepMs);
            budget -= kIdentTailStepMs;
        }
    }
    port.Close();
    // The maker's name outweighs NUMER_UNIKATOWY: an answer holding both is not taken for a copy
    // device and is judged by its length.
    if (contains(answer, "NUMER_UNIKATOWY") && !contains(answer, "KORVEL") && !contains(answer, "KORWEL")) {
        return kProbeCopyDevice;
    }
    // The maker's name is not required here, only eleven bytes or more. Exactly ten switch the
    // loop above to its short tail but still give kProbeNoAnswer.
    return answer.Length() > 10 ? kProbeFiscalPrinter : kProbeNoAnswer;
}

// Changes only a to z, so the bytes of other UTF-8 letters stay intact whatever the locale.
std::string upperAscii(std::string s)
{
    for (char& c : s) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return s;
}

} // namespace

// The probe itself; ProbePort below tells the thread's observer around it.
static int probePortSteps(FastCom& port, const std::string& name, int speed, const KorvelPortsType* record)
{
    // Covers -1, the value for no speed. The LUMINA check compares the speed with kMinSpeed
    // exactly, so a lower value must not reach it.
    if (speed < kMinSpeed)
        speed = kMinSpeed;
    port.SetBaudRate(speed);
    // The record's number wins over `name`; FindPrinter relies on this when it passes "com1" along
    // with every candidate.
    const std::string target = record != nullptr ? "com" + std::to_string(record->portNumber) : name;
    korvel::BusyScope busy(korvel::busyPortText("Szukam drukarki", target, speed));
    if (!port.OpenByName(target.c_str()))
        return kProbeNoAnswer;
    sleepMs(kAfterOpenMs);

    iBuffer answer;
    int budget = kQuietBudgetMs;
    // Discards what the line still sends, so that it is not taken for an answer. The first empty
    // read ends the wait; eleven reads with bytes (budget 2000 down to 0) leave -200 and mean
    // failure. The rest of the budget passes to the probes that follow a record.
    while (budget >= 0) {
        answer.Clear();
        readInto(port, answer, kQuietReadLimit);
        if (answer.Length() == 0)
            break;
        sleepMs(kQuietStepMs);
        budget -= kQuietStepMs;
    }
    if (budget < 0) {
        port.Close();
        return kProbeNeverQuiet;
    }

    // The plain probe has budgets of its own, so a slow start of the line does not shorten it.
    if (record == nullptr)
        return probePlain(port, answer, speed);
    switch (record->deviceCode) {
    case 1:
    case 2:
    case 4:
        return probeVersion(port, answer, budget);
    case 3:
    case 5:
    case 7:
        return probeJournal(port, answer, budget, record->deviceCode);
    case 6:
        return probeLumina(port, answer, budget);
    default:
        return probeOrdinaryPort(port, answer, budget, speed);
    }
}

// Target and raised speed are worked out here just as in probePortSteps. Keep the two in step, or
// the observer is told of another port or speed than the one probed.
int ProbePort(FastCom& port, const std::string& name, int speed, const KorvelPortsType* record)
{
    const std::string target = record != nullptr ? "com" + std::to_string(record->portNumber) : name;
    korvel::noteProbeStarted(target, speed < kMinSpeed ? kMinSpeed : speed,
                             record != nullptr ? record->deviceCode : -1);
    const int r = probePortSteps(port, name, speed, record);
    // A successful open clears the port's failure: one left means it never opened.
    if (port.LastFailure() != korvel::LineFailure::None)
        korvel::noteProbeOpenFailed(target, port.LastFailure(), port.LastFailureDetail());
    korvel::noteProbeFinished(r);
    return r;
}

int FindPrinter(ConnectionState* window, std::string& name, int& speed)
{
    FastCom port;
    // Copies: a port search while a probe waits rebuilds the port list.
    std::optional<KorvelPortsType> record;
    int r = kProbeNoAnswer;
    int lastSpeed = kMinSpeed;

    if (name.empty()) {
        name = "com1";
        std::vector<KorvelPortsType> candidates;
        const UsbClass& list = PortList();
        for (int i = 0; i < list.Count(); ++i) {
            if (list.At(i)->vendorId == korvel::kFamilyUsbVendorId)
                candidates.push_back(*list.At(i));
        }
        // Candidates are tried at 9600 only, and the first positive result ends the search, be it
        // a printer, a copy device or a LUMINA. If none is positive, the single results give way
        // to kProbeNoAnswer and `name` stays "com1".
        for (const KorvelPortsType& candidate : candidates) {
            r = ProbePort(port, name, kMinSpeed, &candidate);
            if (r > 0) {
                record = candidate;
                break;
            }
        }
        if (!record)
            return kProbeNoAnswer;
    } else {
        if (const KorvelPortsType* found = PortList().FindByName(name.c_str()))
            record = *found;
        if (record)
            r = ProbePort(port, name, kMinSpeed, &*record);
        // Also the second chance for a known port whose own probe failed. The record stays set
        // then, so a success here still shows its port name and description. If all three speeds
        // fail, the result of the last one, 38400, is returned.
        if (!record || r <= 0) {
            for (const int s : {9600, 19200, 38400}) {
                lastSpeed = s;
                r = ProbePort(port, name, s, nullptr);
                if (r >= 0)
                    break;
            }
            if (r < 1)
                return r;
        }
    }

    // The name becomes the found record's port also without a window, so
    // that a caller of the automatic search learns where the printer is.
    std::string text = name;
    if (record) {
        text = record->portName + " " + korvel::Utf8FromAnsi(record->description);
        name = record->portName;
    }
    if (window != nullptr)
        window->Fields().setFieldText("ComboCom", text);
    // Reached on success only, so a failed search leaves the caller's speed as it was. A port
    // found through its record reports 9600.
    speed = lastSpeed;
    return r;
}

int ConnectPrinter(ConnectionState& window)
{
    DrukarkaClass& printer = window.Printer();
    // Holds the exchange flag over the whole connection; the probe and the
    // readout use port objects of their own, so the main printer object's
    // port stays as the steps below leave it.
    PrinterExchange exchange(printer, PrinterExchange::Port::Leave);
    if (!exchange)
        return 0;
    // An optional, so that the copy device branch can end the busy display before its message;
    // elsewhere it lasts until the return.
    std::optional<korvel::BusyScope> busy(std::in_place, korvel::busyPortText("Szukam drukarki", {}, 0));

    std::string& name = window.PortName();
    int& speed = window.Speed();
    // `name` and `speed` refer to the window's own values, which FindPrinter may overwrite, so the
    // old ones are taken before the search for the last branch below.
    const int rememberedNumber = PortNumber(name.c_str());
    const int rememberedSpeed = speed;

    korvel::SearchRecording recording; // kept for the "Raport wyszukiwania" window
    const int r = FindPrinter(&window, name, speed);
    recording.finish(r);

    printer.Reset();
    if (PortNumber(name.c_str()) < 1)
        printer.SetPort(name.c_str(), speed);

    if (r == kProbeFiscalPrinter) {
        korvel::Form& fields = window.Fields();
        // The result is not checked: after an incomplete readout the connection goes on with the
        // replacement texts in the fields.
        ReadPrinterIntoWindow(fields, name, speed, &printer);
        const KorvelPortsType* record = PortList().FindByNumber(PortNumber(name.c_str()));
        if (record != nullptr && record->deviceCode > 0) {
            fields.setFieldText("AktualnyCom", "Korvel USB  ");
        } else {
            fields.setFieldText("AktualnyCom", std::to_string(speed) + " bodów ");
        }
        // Reads back the text just shown: "Tryb fiskalny." sets the flag, while "Tryb
        // szkoleniowy." and "Błąd komunikacji." both clear it.
        window.FiscalFlag() = fields.fieldText("EFiskalny").find("fiskalny") != std::string::npos;
        const std::string type = upperAscii(fields.fieldText("ETypDrukarki"));
        // The type is in capitals by now, so "qx-7" matches as well. The space in " EJ" demands a
        // word start. An unread type, "Nieokreślony", gives '1'.
        window.PrinterGeneration() =
            type.find("QX-7") != std::string::npos || type.find(" EJ") != std::string::npos ? '2' : '1';
        // Has to follow the assignment to FiscalFlag(), from which it sets the controls.
        window.ApplyFiscalFlag();
        window.ConnectLog();
        // The exchange was taken with Port::Leave, so the port is set, opened and closed
        // explicitly here.
        printer.SetPort(name.c_str(), speed);
        printer.OpenPort();
        printer.Identify(0);
        printer.ClosePort();
    } else if (r == kProbeCopyDevice) {
        // The box waits for the user with the port closed: no exchange is held meanwhile.
        busy.reset();
        exchange.pause();
        window.Dialogs().message(window.Caption(),
                                 "Znaleziono podłączoną Kopię Elektroniczną.\nProszę wybrać port ręcznie.",
                                 korvel::DialogButtons::Ok, korvel::DialogIcon::Information);
    } else {
        // A LUMINA ends up here too: the remembered port and speed come back although the returned
        // result is positive. An empty or overlong restored name is refused and the current one
        // stays.
        const std::string restored = PortNameWithNumber(name.c_str(), rememberedNumber);
        if (!restored.empty() && restored.size() <= kConnectionPortNameLimit)
            name = restored;
        speed = rememberedSpeed;
        if (PortNumber(name.c_str()) > 0)
            printer.SetPort(name.c_str(), speed);
    }
    return r;
}

// Uses a printer object of its own, so the caller's object keeps its port settings; only log,
// question/answer switch and observer are taken from it.
int ReadPrinterIntoWindow(korvel::Form& window, const std::string& name, int speed, DrukarkaClass* logLike)
{
    if (name.empty())
        return -1;
    korvel::BusyScope busy(korvel::busyPortText("Czytam dane drukarki", name, speed));
    DrukarkaClass printer;
    if (logLike != nullptr) {
        printer.Log() = logLike->Log();
        printer.SetQuestionAnswer(logLike->QuestionAnswer());
    }
    printer.SetPort(name.c_str(), speed);
    korvel::history::ObservedOperation history(printer, logLike ? logLike->Observer() : nullptr,
                                               korvel::history::kKindReadout);
    printer.OpenPort();

    // Stays 0 while all goes well and drops by one for each failed step.
    int counter = 0;
    // The answer of a query while nothing has failed yet; an empty text after.
    const auto ask = [&](auto query) -> std::string {
        // After the first failure nothing more is sent, so every later step fails as well. If the
        // mode is the first to fail and all fields exist, mode, rates, totals, number and clock
        // give -5.
        if (counter != 0)
            return {};
        sleepMs(kReadoutPauseMs);
        const char* text = query();
        return text != nullptr ? std::string(text) : std::string();
    };
    const auto show = [&](const char* field, const std::string& cp1250) {
        window.setFieldText(field, korvel::Utf8FromAnsi(cp1250));
    };

    // A field the window lacks costs no query and counts as no failure. The rates and totals below
    // are asked for in any case.
    if (window.hasField("ETypDrukarki")) {
        const std::string type = ask([&] { return printer.Identify(1); });
        if (!type.empty()) {
            show("ETypDrukarki", type);
        } else {
            window.setFieldText("ETypDrukarki", "Nieokreślony");
            --counter;
        }
    }
    if (window.hasField("EWersjaSoftu")) {
        const std::string version = ask([&] { return printer.Identify(2); });
        if (!version.empty()) {
            show("EWersjaSoftu", version);
        } else {
            window.setFieldText("EWersjaSoftu", "Nieokreślony");
            --counter;
        }
    }
    if (window.hasField("EFiskalny")) {
        const std::string mode = ask([&] { return printer.ReadStatus(0, 1); });
        if (!mode.empty() && mode[0] == '0') {
            window.setFieldText("EFiskalny", "Tryb szkoleniowy.");
        } else if (!mode.empty() && mode[0] == '1') {
            window.setFieldText("EFiskalny", "Tryb fiskalny.");
        } else {
            window.setFieldText("EFiskalny", "Błąd komunikacji.");
            --counter;
        }
    }
    // Converted to CP1250 because show() turns every item back into UTF-8.
    const std::string failedItems = korvel::AnsiFromUtf8("Błąd;Błąd;Błąd;Błąd;Błąd;Błąd;Błąd;Błąd;");
    std::string rates = ask([&] { return printer.ReadStatus(23, 6); });
    // Fewer than five bytes count as a failed answer; the replacement then puts "Błąd" into each
    // of the seven rate fields.
    if (rates.size() < 5) {
        rates = failedItems;
        --counter;
    }
    std::string totals = ask([&] { return printer.ReadStatus(23, 8); });
    if (totals.size() < 5) {
        totals = failedItems;
        --counter;
    }
    // Item up to the first ';', consumed with it; without ';' an empty item.
    const auto nextItem = [](std::string& text) {
        // For "23.00;8.00;-1;" the calls give 23.00, 8.00 and -1, then empty items. A last item
        // without its ';' is not returned.
        const std::size_t at = text.find(';');
        if (at == std::string::npos)
            return std::string();
        std::string item = text.substr(0, at);
        text.erase(0, at + 1);
        return item;
    };
    for (char letter = 'A'; letter <= 'G'; ++letter) {
        std::string item = nextItem(rates);
        if (item == "-1")
            item = "nakt";
        show((std::string("EVat") + letter).c_str(), item);
        nextItem(totals); // the window has no field for the totals
    }
    if (window.hasField("ENumerPF")) {
        const std::string number = ask([&] { return printer.ReadStatus(0, 10); });
        if (!number.empty()) {
            show("ENumerPF", number);
        } else {
            window.setFieldText("ENumerPF", "Brak");
            --counter;
        }
    }
    if (window.hasField("ECzasDrukarki")) {
        const std::string clockText = ask([&] { return printer.ReadClock(); });
        if (!clockText.empty()) {
            show("ECzasDrukarki", clockText);
        } else {
            window.setFieldText("ECzasDrukarki", "Brak");
            --counter;
        }
    }
    printer.ClosePort();
    // The state is taken from the fields, so it has to be gathered after they are filled, and it
    // includes replacement texts such as "Brak".
    if (history.active()) {
        korvel::history::PrinterState state;
        state.port = name;
        state.speed = speed;
        state.type = window.fieldText("ETypDrukarki");
        state.firmware = window.fieldText("EWersjaSoftu");
        state.mode = window.fieldText("EFiskalny");
        state.uniqueNumber = window.fieldText("ENumerPF");
        state.clock = window.fieldText("ECzasDrukarki");
        for (std::size_t i = 0; i < state.vat.size(); ++i)
            state.vat[i] = window.fieldText(std::string("EVat") + static_cast<char>('A' + i));
        history.Readout(state);
        history.Result(counter == 0 ? korvel::history::kResultOk
                                    : "niepełny odczyt (" + std::to_string(-counter) + " błędów)");
    }
    // Never 0. A -1 can mean an empty name as well as a single failed step, such as the clock at
    // the end.
    return counter == 0 ? 1 : counter;
}
