#pragma once
// VirtualPrinter: a fiscal printer of the family (or one of its companion
// devices) as a pure byte machine with time. The owner feeds it the bytes the
// tool wrote (input), tells it the line speed the tool set (setLineSpeed), and
// collects the bytes that are due on the line by a given time (takeOutput).
// The pseudo-terminal server and the in-process fake-line peer both drive it.
//
// Times are milliseconds of the owner's monotonic clock. The printer's own
// clock is the computer's local time (through the Clock seam) plus an offset.

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Clock.h"

namespace korvel::sim {

// What answers on the line.
enum class Model {
    Kaptor,     // KORVEL KAPTOR
    Strada,     // KORVEL STRADA
    StradaEj,   // KORVEL STRADA EJ (type with " EJ": newer fiscalization)
    Qx7,        // KORVEL QX-7, variant digit before #R
    Qx7Lt,      // KORVEL QX-7LT, variant digit before #R
    Rz410,      // KORVEL RZ410
    Orbita,     // KORWEL ORBITA: no model code, renamed by Identify
    CopyDevice, // electronic copy device: answers only the journal query
    Lumina,     // LUMINA printer: answers only its own identification query
};

// How the line misbehaves.
enum class Fault {
    None,
    Silent,     // answers nothing at all
    NeverQuiet, // keeps sending bytes, whatever arrives
    Garbage,    // answers every input with meaningless bytes
    Slow,       // every answer starts slowDelayMs late
    HangUp,     // hangs up in the middle of its first answer of 2+ bytes
};

struct HeaderLine {
    std::string text; // UTF-8, without the centring spaces
    bool doubleWidth = false;
    bool centred = false;
};

struct GoodsItem {
    std::string name; // UTF-8
    char vat = 'A';
    bool blocked = false;
};

// One daily report stored in the fiscal memory.
struct FiscalRecord {
    int number = 0;
    int year = 0, month = 0, day = 0;
    std::array<double, 7> totals{};
    int receipts = 0;
};

// Profile and initial state. Rates: -1 inactive, -2 exempt.
struct PrinterOptions {
    Model model = Model::Strada;
    int variant = 3; // QX-7 models: 3 or 4 speak the new VAT form, others the old
    int speed = 9600;
    Fault fault = Fault::None;
    int slowDelayMs = 500;
    // From the last byte of a request to the first bit of its answer. The
    // family's own figure is not documented; 0.3 ms is a quick controller.
    int turnaroundUs = 300;
    bool fiscal = false;
    bool errorFrames = false; // a failed command is answered with ESC P 1#E n ESC \ .
    std::array<double, 7> rates{23, 8, 5, 0, -1, -1, -2};
    int rateChanges = 0;
    std::int64_t clockOffsetSeconds = 0;
    std::string uniqueNumber = "KRV00012345"; // 11 characters
    std::string nip;
    std::vector<HeaderLine> header{
        {"KORVEL SERWIS", true, true}, {"ul. Testowa 1", false, true}, {"00-950 Warszawa", false, true}};
    std::vector<GoodsItem> goods{{"Chleb", 'D', false},
                                 {"Mleko", 'C', false},
                                 {"Cukier", 'B', true},
                                 {"Towar testowy 1gr", 'A', false}};
    bool paperOut = false;
    bool mechanismError = false;
    bool offline = false;
    // The computer's local time; default: korvel::clock().localNow().
    std::function<LocalTime()> wallClock;
};

// One printed document: its title (e.g. "RAPORT DOBOWY", "ZMIANA NAGŁÓWKA")
// and its lines on the paper roll, header and footer included.
struct PrintedDocument {
    std::string title;
    std::vector<std::string> lines;
};

// Executed commands, for tests.
struct CommandRecord {
    std::string command; // e.g. "#v", "$p"; empty for an unrecognised frame
    bool ok = true;
    int error = -1; // the error number when not ok
};

class VirtualPrinter {
public:
    explicit VirtualPrinter(PrinterOptions options = {});

    // The line in both directions. The tool's bytes arrive one after another
    // at the tool's line speed, 10 bits a byte, behind what it wrote before;
    // an answer starts turnaroundUs after its request's last byte has arrived
    // (and after the answers before it), and its bytes are on the line at the
    // printer's speed, 10 bits a byte. The printer's state changes as soon as
    // the bytes are handed over; only the answers wait for the wire.
    //
    // Times in milliseconds (the fake line's virtual time) or, with the Ns
    // names, in nanoseconds (the pseudo-terminal server's real time), of one
    // monotonic clock of the owner's.
    //
    // The tool wrote these bytes at nowMs (nowNs).
    void input(const std::uint8_t* data, std::size_t n, std::int64_t nowMs);
    void input(std::string_view bytes, std::int64_t nowMs);
    void inputNs(const std::uint8_t* data, std::size_t n, std::int64_t nowNs);
    // Bytes the tool wrote that have not arrived whole by nowMs (what a
    // driver's output queue would still hold).
    std::size_t pendingInput(std::int64_t nowMs) const;
    // The speed the tool set on the line (baud); below 1 keeps the current one.
    void setLineSpeed(std::int64_t baud);
    std::int64_t lineSpeed() const { return m_lineSpeed; }
    // The far side opened or closed the line: answer bytes in flight and a
    // half received frame are lost.
    void lineReset();

    // Answer bytes on the line by then; take removes up to max of them.
    std::size_t available(std::int64_t nowMs);
    std::size_t availableNs(std::int64_t nowNs);
    std::string takeOutput(std::int64_t nowMs, std::size_t max = SIZE_MAX);
    std::string takeOutputNs(std::int64_t nowNs, std::size_t max = SIZE_MAX);
    // When the next byte will be on the line (ms rounded up; ns exact), or -1.
    std::int64_t nextOutputMs(std::int64_t nowMs);
    std::int64_t nextOutputNs(std::int64_t nowNs);
    bool hungUp(std::int64_t nowMs) const;
    bool hungUpNs(std::int64_t nowNs) const;

    // State, for tests and the demo. What the service requests leave behind:
    //   fiscal()        the mode: true after a fiscalization request with the
    //                   model's procedure digit and a valid NIP (or --fiskalna);
    //   header()        the stored header lines with their attributes;
    //   rates(), rateChanges()  the VAT rates A to G (-1 inactive, -2 exempt)
    //                   and how often they changed (reset at fiscalization);
    //   printerTime()   the printer's clock now (the computer's plus the offset
    //                   that the last clock request set);
    //   nip(), fiscalMemory()  the stored NIP and daily reports;
    //   paperRoll(), documents()  what was printed, line by line and by document;
    //   lastError(), commands()  how each frame command ended.
    const PrinterOptions& options() const { return m_opt; }
    bool fiscal() const { return m_opt.fiscal; }
    const std::array<double, 7>& rates() const { return m_opt.rates; }
    int rateChanges() const { return m_opt.rateChanges; }
    const std::vector<HeaderLine>& header() const { return m_opt.header; }
    const std::string& nip() const { return m_opt.nip; }
    const std::vector<GoodsItem>& goods() const { return m_opt.goods; }
    const std::vector<FiscalRecord>& fiscalMemory() const { return m_memory; }
    // Sales since the last daily report, A to G.
    const std::array<double, 7>& totals() const { return m_totals; }
    bool inTransaction() const { return m_inTransaction; }
    // Between the goods query's start (0#b) and end (2#b) commands.
    bool goodsSession() const { return m_goodsSession; }
    // Error number of the last frame command, -1 when it was carried out.
    int lastError() const { return m_lastError; }
    std::uint8_t enqStatus() const;
    std::uint8_t dleStatus() const;
    // The printer's clock now.
    LocalTime printerTime() const;
    std::int64_t clockOffsetSeconds() const { return m_opt.clockOffsetSeconds; }
    const std::vector<CommandRecord>& commands() const { return m_commands; }
    // How often BEL rang the bell.
    int bells() const { return m_bells; }
    void setPaperOut(bool on) { m_opt.paperOut = on; }
    void setMechanismError(bool on) { m_opt.mechanismError = on; }
    void setOffline(bool on) { m_opt.offline = on; }

    // The paper roll: every printed line, in order, UTF-8.
    const std::vector<std::string>& paperRoll() const { return m_roll; }
    std::string paperRollText() const; // lines joined with LF
    // The finished documents, in order (a receipt or a goods query session
    // still open is not among them yet).
    const std::vector<PrintedDocument>& documents() const { return m_documents; }
    // Titles of the finished documents, in order.
    std::vector<std::string> documentTitles() const;
    bool writePaperRoll(const std::string& path) const;
    // Called after every printed document (the server saves the roll then).
    void setDocumentListener(std::function<void()> listener) { m_onDocument = std::move(listener); }

    // Texts of the profile.
    static const char* modelName(Model m);                // as in the identity, e.g. "KORVEL STRADA"
    static std::string identity(const PrinterOptions& o); // the #v answer
    static const char* description(Model m);              // USB interface description for ports.kvl
    static int productId(Model m);                        // USB product id for ports.kvl
    static bool parseModel(std::string_view text, Model& m);
    static bool parseFault(std::string_view text, Fault& f);

private:
    struct Frame;
    // Times below are nanoseconds of the owner's clock: atNs when the byte
    // (or the frame's last byte) has arrived whole.
    void feed(std::uint8_t b, std::int64_t atNs);
    void frameDone(std::int64_t atNs);
    void execute(const std::string& payload, std::int64_t atNs);
    int run(const Frame& f, std::string& answer);
    // Queues an answer to a request whose last byte arrived at requestEndNs.
    void answer(std::string_view bytes, std::int64_t requestEndNs);
    void fail(int error, std::int64_t atNs);
    void generateChatter(std::int64_t untilNs);

    // Commands; each returns the error number, 0 when done.
    int cmdClock(const Frame& f, std::string& answer);
    int cmdStatus(const Frame& f, std::string& answer);
    int cmdDailyReport(const Frame& f);
    int cmdPeriodicReport(const Frame& f);
    int cmdGoodsQuery(const Frame& f);
    int cmdGoodsPrint(const Frame& f);
    void finishGoodsDocument();
    int cmdReceiptStart(const Frame& f);
    int cmdReceiptLine(const Frame& f);
    int cmdReceiptEnd(const Frame& f);
    int cmdCancel();
    int cmdHeaderOrNip(const Frame& f);
    int cmdHeader(const Frame& f);
    int cmdFiscalize(const Frame& f);
    int cmdVatRates(const Frame& f);
    int cmdSetClock(const Frame& f);

    bool newVatForm() const;
    bool newGeneration() const;
    bool isFiscalPrinter() const;
    bool answersAtThisSpeed() const;
    void print(std::string line);
    void printHeader();
    // A document: the header, the date, the mode and the title; at its end the
    // footer (mode, NIP, unique number, rule).
    void beginDocument(const std::string& title);
    void endDocument();
    std::int64_t printerSeconds() const;

    PrinterOptions m_opt;
    std::int64_t m_lineSpeed;
    // Output queue: due time (ns) and byte.
    std::deque<std::pair<std::int64_t, std::uint8_t>> m_out;
    std::int64_t m_txFreeNs = 0; // the printer's sending side is busy until then
    std::int64_t m_rxFreeNs = 0; // the last byte the tool wrote arrives then
    std::int64_t m_hangUpNs = -1;
    std::int64_t m_chatterNs = -1;
    std::uint32_t m_noise = 0x2545F491u;

    // Receiver.
    enum class Rx { Idle, Esc, Frame, FrameEsc } m_rx = Rx::Idle;
    std::string m_payload;
    std::uint8_t m_lastIdle = 0;

    // Printer state.
    int m_lastError = -1;
    bool m_lastCommandOk = true;
    bool m_lastTransactionOk = true;
    bool m_inTransaction = false;
    std::vector<std::pair<char, double>> m_receipt; // letter, value
    std::array<double, 7> m_totals{};
    int m_receiptsSinceReport = 0;
    int m_clockJumpsSinceReport = 0;
    std::vector<FiscalRecord> m_memory;
    bool m_goodsSession = false; // between the goods query's start and end commands
    int m_goodsQueries = 0;      // queries printed on the open goods document
    std::vector<CommandRecord> m_commands;
    int m_bells = 0;
    std::vector<std::string> m_roll;
    std::vector<PrintedDocument> m_documents;
    std::size_t m_docStart = 0;
    std::string m_docTitle;
    std::function<void()> m_onDocument;
};

} // namespace korvel::sim
