#include "VirtualPrinter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "SimText.h"
#include "platform/AtomicFile.h"

namespace korvel::sim {

namespace {

constexpr std::uint8_t kEnq = 0x05;
constexpr std::uint8_t kBel = 0x07;
constexpr std::uint8_t kDle = 0x10;
constexpr std::uint8_t kCan = 0x18;
constexpr std::uint8_t kSub = 0x1A;
constexpr std::uint8_t kEsc = 0x1B;

// Time from the last byte of a request to the first byte of its answer.
constexpr std::int64_t kLatencyUs = 1000;
// A never-quiet line sends one byte this often.
constexpr std::int64_t kChatterPeriodUs = 20000;
// Bytes a line holds for a reader that does not read (the tool's driver buffer).
constexpr std::size_t kMaxQueued = 4096;
// Longest frame payload the receiver takes; a longer one overflows (error 24).
constexpr std::size_t kMaxPayload = 1024;
constexpr int kMaxGoods = 200;
constexpr int kMaxFiscalRateChanges = 30;
constexpr std::size_t kNameMax = 40;
constexpr std::size_t kCodeMax = 8;
constexpr int kLineWidth = 40;

// Error numbers the printer reports.
// Commands return 0 when done; "unknown command" is error number 0 on the
// wire, so inside it has a number of its own.
enum Err {
    kUnknownCommand = 1000,
    kChecksum = 2,
    kParamCount = 3,
    kBadData = 4,
    kDateBeforeMemory = 7,
    kNonZeroTotals = 8,
    kClockJump = 10,
    kBadRates = 11,
    kBadHeader = 12,
    kAlreadyFiscal = 13,
    kBadNip = 14,
    kBadName = 16,
    kBadQuantity = 17,
    kBadVat = 18,
    kBadPrice = 19,
    kBadGross = 20,
    kNoTransaction = 21,
    kBadLineCount = 23,
    kOverflow = 24,
    kBadCode = 25,
    kBadPayment = 26,
    kBadTotal = 27,
    kEndWithoutTransaction = 29,
    kPaymentSyntax = 30,
    kSameDate = 36,
    kNoRates = 83,
    kTooManyRateChanges = 84,
    kGoodsFull = 85,
    kInTransaction = 95,
    kSecondStart = 99,
};

struct ModelInfo {
    Model model;
    const char* key;  // option value
    const char* name; // in the identity
    const char* version;
    const char* description;
    int productId;
};

constexpr ModelInfo kModels[] = {
    {Model::Kaptor, "kaptor", "KORVEL KAPTOR", "2.04", "KORVEL KAPTOR USB", 0x0101},
    {Model::Strada, "strada", "KORVEL STRADA", "3.10", "KORVEL STRADA USB", 0x0102},
    {Model::StradaEj, "strada-ej", "KORVEL STRADA EJ", "4.02", "KORVEL STRADA USB", 0x0112},
    {Model::Qx7, "qx7", "KORVEL QX-7", "1.07", "KORVEL QX-7 COM0", 0x0104},
    {Model::Qx7Lt, "qx7lt", "KORVEL QX-7LT", "1.12", "KORVEL QX-7 COM0", 0x0114},
    {Model::Rz410, "rz410", "KORVEL RZ410", "2.00", "KORVEL RZ410 USB", 0x0107},
    {Model::Orbita, "orbita", "KORWEL ORBITA", "1.02", "KORWEL ORBITA USB", 0x0108},
    {Model::CopyDevice, "kopia", "KOPIA ELEKTRONICZNA KE-1", "1.05", "KORVEL KOPIA ELEKTRONICZNA", 0x0103},
    {Model::Lumina, "lumina", "LUMINA LX-100", "3.02", "LUMINA COM0", 0x0106},
};

const ModelInfo& info(Model m)
{
    for (const auto& i : kModels)
        if (i.model == m)
            return i;
    return kModels[1];
}

struct FaultInfo {
    Fault fault;
    const char* key;
};
constexpr FaultInfo kFaults[] = {
    {Fault::None, "brak"},      {Fault::Silent, "cisza"}, {Fault::NeverQuiet, "gadanie"},
    {Fault::Garbage, "smieci"}, {Fault::Slow, "wolna"},   {Fault::HangUp, "rozlaczenie"},
};

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isUpperHex(char c)
{
    return isDigit(c) || (c >= 'A' && c <= 'F');
}

std::uint8_t checksumOf(std::string_view s)
{
    std::uint8_t c = 0xFF;
    for (char ch : s)
        c ^= static_cast<std::uint8_t>(ch);
    return c;
}

std::string hex2(std::uint8_t v)
{
    char b[3];
    std::snprintf(b, sizeof b, "%02X", v);
    return b;
}

std::string money(double v)
{
    char b[48];
    std::snprintf(b, sizeof b, "%.2f", v);
    return b;
}

double round2(double v)
{
    return std::round(v * 100.0) / 100.0;
}

bool sameAmount(double a, double b)
{
    return std::fabs(a - b) < 0.005;
}

// A plain decimal number: digits with at most one '.' followed by digits.
bool parseAmount(std::string_view s, double& v)
{
    if (s.empty() || s.size() > 15)
        return false;
    bool dot = false;
    bool digits = false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (isDigit(s[i])) {
            digits = true;
        } else if (s[i] == '.' && !dot && i > 0 && i + 1 < s.size()) {
            dot = true;
        } else {
            return false;
        }
    }
    if (!digits)
        return false;
    v = std::strtod(std::string(s).c_str(), nullptr);
    return true;
}

// Takes text up to (not including) `sep` from the front of `rest`; false when
// `sep` does not occur.
bool takeUntil(std::string_view& rest, char sep, std::string_view& out)
{
    auto p = rest.find(sep);
    if (p == std::string_view::npos)
        return false;
    out = rest.substr(0, p);
    rest.remove_prefix(p + 1);
    return true;
}

int yearOf2(std::int64_t yy)
{
    return static_cast<int>(yy < 50 ? 2000 + yy : 1900 + yy);
}

int daysInMonth(int y, int m)
{
    static const int d[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0))
        return 29;
    return d[m - 1];
}

bool validDate(int y, std::int64_t m, std::int64_t d)
{
    return m >= 1 && m <= 12 && d >= 1 && d <= daysInMonth(y, static_cast<int>(m));
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
std::int64_t daysFromCivil(int y, int m, int d)
{
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void civilFromDays(std::int64_t z, int& y, int& m, int& d)
{
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

std::int64_t secondsOf(const LocalTime& t)
{
    return daysFromCivil(t.year, t.month, t.day) * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

LocalTime timeOf(std::int64_t s)
{
    LocalTime t;
    std::int64_t days = s >= 0 ? s / 86400 : -((-s + 86399) / 86400);
    std::int64_t rest = s - days * 86400;
    civilFromDays(days, t.year, t.month, t.day);
    t.hour = static_cast<int>(rest / 3600);
    t.minute = static_cast<int>(rest / 60 % 60);
    t.second = static_cast<int>(rest % 60);
    return t;
}

std::string dateText(int y, int m, int d)
{
    char b[32];
    std::snprintf(b, sizeof b, "%04d-%02d-%02d", y, m, d);
    return b;
}

int dateKey(int y, int m, int d)
{
    return y * 10000 + m * 100 + d;
}

std::string padRight(std::string left, const std::string& right)
{
    int used = utf8Length(left) + utf8Length(right);
    if (used < kLineWidth)
        left.append(static_cast<std::size_t>(kLineWidth - used), ' ');
    else
        left += ' ';
    return left + right;
}

std::string centre(const std::string& s)
{
    int n = utf8Length(s);
    if (n >= kLineWidth)
        return s;
    return std::string(static_cast<std::size_t>((kLineWidth - n) / 2), ' ') + s;
}

const std::string kRule(kLineWidth, '-');

} // namespace

// A received frame taken apart: parameters, command letters, data.
struct VirtualPrinter::Frame {
    std::vector<std::int64_t> params;
    std::string command;
    std::string data; // Mazovia bytes between the command letters and the checksum
};

VirtualPrinter::VirtualPrinter(PrinterOptions options) : m_opt(std::move(options)), m_lineSpeed(m_opt.speed)
{
    if (!m_opt.wallClock)
        m_opt.wallClock = [] { return korvel::clock().localNow(); };
    m_opt.uniqueNumber.resize(11, ' ');
}

// ---------------------------------------------------------------- profile texts

const char* VirtualPrinter::modelName(Model m)
{
    return info(m).name;
}

std::string VirtualPrinter::identity(const PrinterOptions& o)
{
    const ModelInfo& i = info(o.model);
    const bool qx = o.model == Model::Qx7 || o.model == Model::Qx7Lt;
    const char digit = qx ? static_cast<char>('0' + std::clamp(o.variant, 0, 9)) : '1';
    return std::string("\x1BP") + digit + "#R" + i.name + "/" + i.version + "\x1B\\";
}

const char* VirtualPrinter::description(Model m)
{
    return info(m).description;
}

int VirtualPrinter::productId(Model m)
{
    return info(m).productId;
}

bool VirtualPrinter::parseModel(std::string_view text, Model& m)
{
    for (const auto& i : kModels)
        if (text == i.key) {
            m = i.model;
            return true;
        }
    return false;
}

bool VirtualPrinter::parseFault(std::string_view text, Fault& f)
{
    for (const auto& i : kFaults)
        if (text == i.key) {
            f = i.fault;
            return true;
        }
    return false;
}

bool VirtualPrinter::newVatForm() const
{
    return (m_opt.model == Model::Qx7 || m_opt.model == Model::Qx7Lt) &&
           (m_opt.variant == 3 || m_opt.variant == 4);
}

bool VirtualPrinter::newGeneration() const
{
    return m_opt.model == Model::Qx7 || m_opt.model == Model::Qx7Lt || m_opt.model == Model::StradaEj;
}

bool VirtualPrinter::isFiscalPrinter() const
{
    return m_opt.model != Model::CopyDevice && m_opt.model != Model::Lumina;
}

// ---------------------------------------------------------------- line

void VirtualPrinter::setLineSpeed(std::int64_t baud)
{
    if (baud >= 1)
        m_lineSpeed = baud;
}

bool VirtualPrinter::answersAtThisSpeed() const
{
    return m_lineSpeed == m_opt.speed;
}

void VirtualPrinter::lineReset()
{
    m_out.clear();
    m_lineFreeUs = 0;
    m_rx = Rx::Idle;
    m_payload.clear();
    m_lastIdle = 0;
}

void VirtualPrinter::input(std::string_view bytes, std::int64_t nowMs)
{
    input(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), nowMs);
}

void VirtualPrinter::input(const std::uint8_t* data, std::size_t n, std::int64_t nowMs)
{
    const std::int64_t nowUs = nowMs * 1000;
    if (n == 0 || hungUp(nowMs))
        return;
    switch (m_opt.fault) {
    case Fault::Silent:
    case Fault::NeverQuiet:
        return;
    case Fault::Garbage: {
        // Bytes that form no frame and no status byte (never 0x60..0x7F, ESC,
        // SUB, nor 0xFF, which the tool cannot tell from silence).
        std::string junk;
        const int count = 3 + static_cast<int>(m_noise % 6);
        for (int i = 0; i < count; ++i) {
            m_noise ^= m_noise << 13;
            m_noise ^= m_noise >> 17;
            m_noise ^= m_noise << 5;
            std::uint8_t b = static_cast<std::uint8_t>(m_noise);
            if ((b & 0xE0) == 0x60 || b == kEsc || b == kSub)
                b ^= 0x80;
            if (b == 0xFF)
                b = 0xFE;
            junk += static_cast<char>(b);
        }
        answer(junk, nowUs);
        return;
    }
    default:
        break;
    }
    // At another speed than its own the printer sees noise and frames nothing.
    if (!answersAtThisSpeed())
        return;
    for (std::size_t i = 0; i < n; ++i)
        feed(data[i], nowUs);
}

void VirtualPrinter::answer(std::string_view bytes, std::int64_t nowUs)
{
    if (bytes.empty() || m_opt.fault == Fault::Silent)
        return;
    std::int64_t start = std::max(nowUs + kLatencyUs, m_lineFreeUs);
    if (m_opt.fault == Fault::Slow)
        start += static_cast<std::int64_t>(m_opt.slowDelayMs) * 1000;
    const std::int64_t byteUs = 10'000'000 / std::max<std::int64_t>(m_opt.speed, 1);
    std::size_t count = bytes.size();
    bool cut = false;
    if (m_opt.fault == Fault::HangUp && m_hangUpUs < 0 && count >= 2) {
        count /= 2;
        cut = true;
    }
    std::int64_t t = start;
    for (std::size_t i = 0; i < count; ++i) {
        t += byteUs;
        if (m_out.size() < kMaxQueued)
            m_out.emplace_back(t, static_cast<std::uint8_t>(bytes[i]));
    }
    m_lineFreeUs = t;
    if (cut)
        m_hangUpUs = t + 1;
}

void VirtualPrinter::generateChatter(std::int64_t untilUs)
{
    if (m_opt.fault != Fault::NeverQuiet || hungUp(untilUs / 1000))
        return;
    if (m_chatterUs < 0)
        m_chatterUs = untilUs;
    while (m_chatterUs <= untilUs) {
        if (m_out.size() < kMaxQueued)
            m_out.emplace_back(m_chatterUs, static_cast<std::uint8_t>(0x00));
        m_chatterUs += kChatterPeriodUs;
    }
}

std::size_t VirtualPrinter::available(std::int64_t nowMs)
{
    generateChatter(nowMs * 1000);
    std::size_t n = 0;
    for (const auto& [due, b] : m_out) {
        if (due > nowMs * 1000)
            break;
        ++n;
    }
    return n;
}

std::string VirtualPrinter::takeOutput(std::int64_t nowMs, std::size_t max)
{
    generateChatter(nowMs * 1000);
    std::string out;
    while (!m_out.empty() && out.size() < max && m_out.front().first <= nowMs * 1000) {
        out += static_cast<char>(m_out.front().second);
        m_out.pop_front();
    }
    return out;
}

std::int64_t VirtualPrinter::nextOutputMs(std::int64_t nowMs)
{
    generateChatter(nowMs * 1000 + kChatterPeriodUs);
    if (m_out.empty())
        return -1;
    return (m_out.front().first + 999) / 1000;
}

bool VirtualPrinter::hungUp(std::int64_t nowMs) const
{
    return m_hangUpUs >= 0 && nowMs * 1000 >= m_hangUpUs;
}

// ---------------------------------------------------------------- receiver

void VirtualPrinter::feed(std::uint8_t b, std::int64_t nowUs)
{
    const bool printer = isFiscalPrinter();
    // One-byte queries are answered at once, also between the bytes of a frame.
    if (printer && (b == kEnq || b == kDle)) {
        answer(std::string(1, static_cast<char>(b == kEnq ? enqStatus() : dleStatus())), nowUs);
        return;
    }
    if (printer && b == kBel) {
        ++m_bells;
        return;
    }
    if (b == kCan) {
        m_rx = Rx::Idle;
        m_payload.clear();
        m_lastIdle = b;
        return;
    }
    switch (m_rx) {
    case Rx::Idle:
        if (b == kEsc)
            m_rx = Rx::Esc;
        else
            m_lastIdle = b;
        break;
    case Rx::Esc:
        if (b == 'P') {
            m_rx = Rx::Frame;
            m_payload.clear();
        } else if (b == 'S') {
            if (m_opt.model == Model::CopyDevice && m_lastIdle == kSub) {
                answer("KOPIA ELEKTRONICZNA KE-1\r\nNUMER_UNIKATOWY=" + m_opt.uniqueNumber +
                           "\r\nWERSJA=1.05\r\n\x1A",
                       nowUs);
            }
            m_lastIdle = 0;
            m_rx = Rx::Idle;
        } else if (b != kEsc) {
            m_lastIdle = b;
            m_rx = Rx::Idle;
        }
        break;
    case Rx::Frame:
        if (b == kEsc) {
            m_rx = Rx::FrameEsc;
        } else if (m_payload.size() >= kMaxPayload) {
            m_rx = Rx::Idle;
            m_payload.clear();
            if (printer)
                fail(kOverflow, nowUs);
        } else {
            m_payload += static_cast<char>(b);
        }
        break;
    case Rx::FrameEsc:
        if (b == '\\') {
            m_rx = Rx::Idle;
            m_lastIdle = 0;
            frameDone(nowUs);
        } else if (b == 'P') {
            m_rx = Rx::Frame; // a new frame replaces the unfinished one
            m_payload.clear();
        } else {
            m_payload += static_cast<char>(kEsc);
            if (b == kEsc)
                break;
            m_payload += static_cast<char>(b);
            m_rx = Rx::Frame;
        }
        break;
    }
}

void VirtualPrinter::frameDone(std::int64_t nowUs)
{
    std::string payload;
    payload.swap(m_payload);
    if (m_opt.model == Model::Lumina) {
        if (payload.size() == 4 && payload.compare(0, 2, "0^") == 0 &&
            payload.substr(2) == hex2(checksumOf(payload.substr(0, 2)))) {
            answer(std::string("\x1BP1^") + info(Model::Lumina).name + ";WERSJA " +
                       info(Model::Lumina).version + ";NR " + m_opt.uniqueNumber + "\x1B\\",
                   nowUs);
        }
        return;
    }
    if (!isFiscalPrinter())
        return;
    execute(payload, nowUs);
}

void VirtualPrinter::fail(int error, std::int64_t nowUs)
{
    if (error == kUnknownCommand)
        error = 0;
    m_lastError = error;
    m_lastCommandOk = false;
    if (m_opt.errorFrames)
        answer("\x1BP1#E" + std::to_string(error) + "\x1B\\", nowUs);
}

void VirtualPrinter::execute(const std::string& payload, std::int64_t nowUs)
{
    static const char* const kCommands[] = {"#c", "#v", "#s", "#e", "#r", "#o", "#b",
                                            "&c", "$h", "$l", "$e", "$f", "$p", "$c"};
    static const char* const kQueries[] = {"#c", "#v", "#s", "#e"};
    Frame f;
    std::size_t i = 0;
    while (i < payload.size() && (isDigit(payload[i]) || payload[i] == ';'))
        ++i;
    const std::string paramText = payload.substr(0, i);
    if (i + 2 <= payload.size())
        f.command = payload.substr(i, 2);
    const bool known = std::any_of(std::begin(kCommands), std::end(kCommands),
                                   [&](const char* c) { return f.command == c; });
    auto finish = [&](int error) {
        if (error != 0) {
            fail(error, nowUs);
        } else {
            m_lastError = -1;
            m_lastCommandOk = true;
        }
        m_commands.push_back({known ? f.command : std::string(), error == 0, m_lastError});
    };
    if (!known)
        return finish(kUnknownCommand);

    // The checksum: two upper-case hexadecimal characters over everything before
    // them. Queries may come without one.
    std::string tail = payload.substr(i + 2);
    const bool query =
        std::any_of(std::begin(kQueries), std::end(kQueries), [&](const char* c) { return f.command == c; });
    const std::size_t n = payload.size();
    if (n >= i + 4 && isUpperHex(payload[n - 2]) && isUpperHex(payload[n - 1]) &&
        payload.substr(n - 2) == hex2(checksumOf(std::string_view(payload).substr(0, n - 2)))) {
        f.data = tail.substr(0, tail.size() - 2);
    } else if (query && tail.empty()) {
        f.data.clear();
    } else {
        return finish(kChecksum);
    }

    if (!paramText.empty()) {
        std::string_view rest(paramText);
        for (;;) {
            auto p = rest.find(';');
            std::string_view item = rest.substr(0, p);
            if (item.empty() || item.size() > 9)
                return finish(kBadData);
            f.params.push_back(std::stoll(std::string(item)));
            if (p == std::string_view::npos)
                break;
            rest.remove_prefix(p + 1);
        }
    }

    std::string reply;
    const int error = run(f, reply);
    finish(error);
    if (error == 0)
        answer(reply, nowUs);
}

int VirtualPrinter::run(const Frame& f, std::string& reply)
{
    const std::string& c = f.command;
    if (c == "#c")
        return cmdClock(f, reply);
    if (c == "#v") {
        if (f.params.size() > 1)
            return kParamCount;
        reply = identity(m_opt);
        return 0;
    }
    if (c == "#s")
        return cmdStatus(f, reply);
    if (c == "#e")
        return cmdCancel();
    if (c == "#r")
        return cmdDailyReport(f);
    if (c == "#o")
        return cmdPeriodicReport(f);
    if (c == "#b")
        return cmdGoodsQuery(f);
    if (c == "&c")
        return cmdGoodsPrint(f);
    if (c == "$h")
        return cmdReceiptStart(f);
    if (c == "$l")
        return cmdReceiptLine(f);
    if (c == "$e")
        return cmdReceiptEnd(f);
    if (c == "$f")
        return cmdHeaderOrNip(f);
    if (c == "$p")
        return cmdVatRates(f);
    if (c == "$c")
        return cmdSetClock(f);
    return kUnknownCommand;
}

// ---------------------------------------------------------------- status

std::uint8_t VirtualPrinter::enqStatus() const
{
    return static_cast<std::uint8_t>(0x60 | (m_opt.fiscal ? 0x08 : 0) | (m_lastCommandOk ? 0x04 : 0) |
                                     (m_inTransaction ? 0x02 : 0) | (m_lastTransactionOk ? 0x01 : 0));
}

std::uint8_t VirtualPrinter::dleStatus() const
{
    return static_cast<std::uint8_t>(0x70 | (m_opt.offline ? 0 : 0x04) | (m_opt.paperOut ? 0x02 : 0) |
                                     (m_opt.mechanismError ? 0x01 : 0));
}

std::int64_t VirtualPrinter::printerSeconds() const
{
    return secondsOf(m_opt.wallClock()) + m_opt.clockOffsetSeconds;
}

LocalTime VirtualPrinter::printerTime() const
{
    return timeOf(printerSeconds());
}

int VirtualPrinter::cmdClock(const Frame& f, std::string& reply)
{
    if (f.params.size() > 1)
        return kParamCount;
    const LocalTime t = printerTime();
    char b[64];
    std::snprintf(b, sizeof b, "\x1BP1#C%d;%d;%d;%d;%d;%d\x1B\\", t.year % 100, t.month, t.day, t.hour,
                  t.minute, t.second);
    reply = b;
    return 0;
}

int VirtualPrinter::cmdStatus(const Frame& f, std::string& reply)
{
    if (f.params.size() > 1)
        return kParamCount;
    int y, m, d;
    if (!m_memory.empty()) {
        y = m_memory.back().year;
        m = m_memory.back().month;
        d = m_memory.back().day;
    } else {
        const LocalTime t = printerTime();
        y = t.year;
        m = t.month;
        d = t.day;
    }
    std::string s = "\x1BP1#X";
    s += std::to_string(std::max(m_lastError, 0)) + ";" + (m_opt.fiscal ? "1" : "0") + ";" +
         (m_inTransaction ? "1" : "0") + ";" + std::to_string(m_receiptsSinceReport) + ";" +
         std::to_string(m_opt.rateChanges) + ";" + std::to_string(m_receipt.size()) + ";" +
         std::to_string(y % 100) + ";" + std::to_string(m) + ";" + std::to_string(d) + ";";
    // The rates as the status parser reads them: the new form marks exempt and
    // inactive rates with 100 and 101; the old form lists the rates up to the
    // first inactive one (exempt counting 0), and G reads as exempt.
    std::array<bool, 7> counted{};
    if (newVatForm()) {
        for (int i = 0; i < 7; ++i) {
            const double r = m_opt.rates[static_cast<std::size_t>(i)];
            s += (r == -2 ? std::string("100.00") : r == -1 ? std::string("101.00") : money(r)) + "/";
            counted[static_cast<std::size_t>(i)] = r >= 0;
        }
    } else {
        for (int i = 0; i < 7; ++i) {
            const double r = m_opt.rates[static_cast<std::size_t>(i)];
            if (r == -1)
                break;
            s += money(std::max(r, 0.0)) + "/";
            counted[static_cast<std::size_t>(i)] = i < 6;
        }
    }
    s += std::to_string(m_memory.size()) + ";";
    double cash = 0;
    for (int i = 0; i < 6; ++i)
        if (counted[static_cast<std::size_t>(i)])
            s += money(m_totals[static_cast<std::size_t>(i)]) + "/";
    s += money(m_totals[6]) + "/";
    for (double t : m_totals)
        cash += t;
    s += money(cash) + "/";
    s += m_opt.uniqueNumber;
    s += "\x1B\\";
    reply = s;
    return 0;
}

// ---------------------------------------------------------------- printing

void VirtualPrinter::print(std::string line)
{
    m_roll.push_back(std::move(line));
}

void VirtualPrinter::printHeader()
{
    for (const auto& h : m_opt.header)
        print(h.centred ? centre(h.text) : h.text);
    const LocalTime t = printerTime();
    char b[32];
    std::snprintf(b, sizeof b, "%02d:%02d", t.hour, t.minute);
    print(padRight(dateText(t.year, t.month, t.day), b));
    if (!m_opt.fiscal)
        print(centre("*** TRYB SZKOLENIOWY ***"));
}

void VirtualPrinter::endDocument()
{
    if (!m_opt.fiscal)
        print(centre("NIEFISKALNY"));
    if (!m_opt.nip.empty())
        print(centre("NIP " + m_opt.nip));
    print(centre("NR " + m_opt.uniqueNumber));
    print(kRule);
    if (m_onDocument)
        m_onDocument();
}

std::string VirtualPrinter::paperRollText() const
{
    std::string s;
    for (const auto& l : m_roll)
        s += l + "\n";
    return s;
}

bool VirtualPrinter::writePaperRoll(const std::string& path) const
{
    const std::string s = paperRollText();
    return korvel::writeFileAtomically(path, s.data(), s.size());
}

// ---------------------------------------------------------------- reports

int VirtualPrinter::cmdDailyReport(const Frame& f)
{
    if (f.params.size() != 1 && f.params.size() != 4)
        return kParamCount;
    if (m_inTransaction)
        return kInTransaction;
    const LocalTime now = printerTime();
    if (f.params.size() == 4 && f.params[0] == 1) {
        const int y = yearOf2(f.params[1]);
        if (!validDate(y, f.params[2], f.params[3]))
            return kBadData;
        const int key = dateKey(y, static_cast<int>(f.params[2]), static_cast<int>(f.params[3]));
        if (!m_memory.empty() &&
            key < dateKey(m_memory.back().year, m_memory.back().month, m_memory.back().day))
            return kDateBeforeMemory;
        if (key != dateKey(now.year, now.month, now.day))
            return kBadData;
    }
    if (m_opt.fiscal) {
        for (const auto& r : m_memory)
            if (r.year == now.year && r.month == now.month && r.day == now.day)
                return kSameDate;
    }
    printHeader();
    print(centre(m_opt.fiscal ? "RAPORT DOBOWY FISKALNY" : "RAPORT DOBOWY"));
    double sum = 0;
    for (int i = 0; i < 7; ++i) {
        const double r = m_opt.rates[static_cast<std::size_t>(i)];
        const std::string letter(1, static_cast<char>('A' + i));
        const std::string rate = r == -1 ? "nieaktywna" : r == -2 ? "zwolniona" : money(r) + "%";
        print(padRight("Sprzedaż " + letter + " " + rate, money(m_totals[static_cast<std::size_t>(i)])));
        sum += m_totals[static_cast<std::size_t>(i)];
    }
    print(padRight("ŁĄCZNIE", money(sum)));
    print(padRight("Liczba paragonów", std::to_string(m_receiptsSinceReport)));
    if (m_opt.fiscal) {
        FiscalRecord rec;
        rec.number = static_cast<int>(m_memory.size()) + 1;
        rec.year = now.year;
        rec.month = now.month;
        rec.day = now.day;
        rec.totals = m_totals;
        rec.receipts = m_receiptsSinceReport;
        m_memory.push_back(rec);
        print(padRight("Raport dobowy nr", std::to_string(rec.number)));
    }
    m_totals = {};
    m_receiptsSinceReport = 0;
    m_clockJumpsSinceReport = 0;
    endDocument();
    return 0;
}

int VirtualPrinter::cmdPeriodicReport(const Frame& f)
{
    if (f.params.size() != 7)
        return kParamCount;
    if (m_inTransaction)
        return kInTransaction;
    const int y1 = yearOf2(f.params[0]);
    const int y2 = yearOf2(f.params[3]);
    if (!validDate(y1, f.params[1], f.params[2]) || !validDate(y2, f.params[4], f.params[5]))
        return kBadData;
    const int from = dateKey(y1, static_cast<int>(f.params[1]), static_cast<int>(f.params[2]));
    const int to = dateKey(y2, static_cast<int>(f.params[4]), static_cast<int>(f.params[5]));
    if (from > to || (f.params[6] != 0 && f.params[6] != 1))
        return kBadData;
    printHeader();
    print(centre(m_opt.fiscal ? "RAPORT OKRESOWY" : "RAPORT OKRESOWY NIEFISKALNY"));
    print("Od " + dateText(y1, static_cast<int>(f.params[1]), static_cast<int>(f.params[2])) + " do " +
          dateText(y2, static_cast<int>(f.params[4]), static_cast<int>(f.params[5])));
    double sum = 0;
    int count = 0;
    for (const auto& r : m_memory) {
        const int k = dateKey(r.year, r.month, r.day);
        if (k < from || k > to)
            continue;
        double s = 0;
        for (double t : r.totals)
            s += t;
        if (f.params[6] == 0)
            print(padRight("Raport nr " + std::to_string(r.number) + " " + dateText(r.year, r.month, r.day),
                           money(s)));
        sum += s;
        ++count;
    }
    if (count == 0)
        print("Brak zapisów w pamięci fiskalnej");
    print(padRight("Liczba raportów", std::to_string(count)));
    print(padRight("ŁĄCZNIE", money(sum)));
    endDocument();
    return 0;
}

// ---------------------------------------------------------------- goods

int VirtualPrinter::cmdGoodsQuery(const Frame& f)
{
    if (m_opt.model == Model::Qx7Lt || m_opt.model == Model::Rz410)
        return kUnknownCommand;
    if (f.params.size() != 1)
        return kParamCount;
    const std::int64_t mode = f.params[0];
    if (mode == 0 || mode == 2 || mode == 3)
        return 0;
    if (mode != 1)
        return kBadData;
    std::string_view rest(f.data);
    std::string_view rawName;
    if (!takeUntil(rest, '\r', rawName))
        return kBadName;
    const std::string name = mazoviaToUtf8(rawName);
    if (name.empty() || utf8Length(name) > static_cast<int>(kNameMax))
        return kBadName;
    if (rest.size() != 2 || rest[1] != '/')
        return kBadVat;
    const char letter = rest[0];
    if (!((letter >= 'A' && letter <= 'G') || letter == 'Z'))
        return kBadVat;
    printHeader();
    print(centre("ZAPYTANIE O TOWAR"));
    const GoodsItem* found = nullptr;
    for (const auto& g : m_opt.goods)
        if (g.name == name && (letter == 'Z' || g.vat == letter))
            found = &g;
    if (found == nullptr)
        print(name + " - brak w bazie");
    else
        print(padRight(name + " PTU " + std::string(1, found->vat),
                       found->blocked ? "ZABLOKOWANY" : "AKTYWNY"));
    endDocument();
    return 0;
}

int VirtualPrinter::cmdGoodsPrint(const Frame& f)
{
    if (m_opt.model != Model::Qx7Lt && m_opt.model != Model::Rz410)
        return kUnknownCommand;
    if (f.params.size() != 1)
        return kParamCount;
    if (f.params[0] != 1 && f.params[0] != 2)
        return kBadData;
    const bool blockedOnly = f.params[0] == 2;
    printHeader();
    print(centre(blockedOnly ? "TOWARY ZABLOKOWANE" : "BAZA TOWAROWA"));
    int count = 0;
    for (const auto& g : m_opt.goods) {
        if (blockedOnly && !g.blocked)
            continue;
        print(padRight(g.name, std::string("PTU ") + g.vat));
        ++count;
    }
    print(padRight("Liczba towarów", std::to_string(count)));
    endDocument();
    return 0;
}

// ---------------------------------------------------------------- receipt

int VirtualPrinter::cmdReceiptStart(const Frame& f)
{
    if (f.params.size() != 1)
        return kParamCount;
    if (m_inTransaction)
        return kSecondStart;
    if (std::all_of(m_opt.rates.begin(), m_opt.rates.end(), [](double r) { return r == -1; }))
        return kNoRates;
    m_inTransaction = true;
    m_receipt.clear();
    printHeader();
    print(centre(m_opt.fiscal ? "PARAGON FISKALNY" : "PARAGON"));
    print(kRule);
    return 0;
}

int VirtualPrinter::cmdReceiptLine(const Frame& f)
{
    auto bad = [this](int e) {
        m_lastTransactionOk = false;
        return e;
    };
    if (f.params.size() != 1 && f.params.size() != 2)
        return bad(kParamCount);
    if (!m_inTransaction)
        return bad(kNoTransaction);
    std::string_view rest(f.data);
    std::string_view rawName, qtyText, priceText, grossText, discountText;
    if (!takeUntil(rest, '\r', rawName))
        return bad(kBadName);
    const std::string name = mazoviaToUtf8(rawName);
    if (name.empty() || utf8Length(name) > static_cast<int>(kNameMax))
        return bad(kBadName);
    double qty = 0, price = 0, gross = 0, discount = 0;
    if (!takeUntil(rest, '\r', qtyText) || !parseAmount(qtyText, qty) || qty <= 0)
        return bad(kBadQuantity);
    if (rest.size() < 2 || rest[1] != '/')
        return bad(kBadVat);
    const char letter = rest[0];
    rest.remove_prefix(2);
    if (letter < 'A' || letter > 'G' || m_opt.rates[static_cast<std::size_t>(letter - 'A')] == -1)
        return bad(kBadVat);
    if (!takeUntil(rest, '/', priceText) || !parseAmount(priceText, price))
        return bad(kBadPrice);
    if (!takeUntil(rest, '/', grossText) || !parseAmount(grossText, gross))
        return bad(kBadGross);
    if (!sameAmount(round2(qty * price), gross))
        return bad(kBadGross);
    const bool withDiscount = f.params.size() == 2 && f.params[1] > 0;
    if (withDiscount && (!takeUntil(rest, '/', discountText) || !parseAmount(discountText, discount)))
        return bad(kBadGross);
    if (gross - discount < -0.001)
        return bad(kBadGross);
    if (!rest.empty())
        return bad(kBadData);

    auto it = std::find_if(m_opt.goods.begin(), m_opt.goods.end(),
                           [&](const GoodsItem& g) { return g.name == name; });
    if (it != m_opt.goods.end() && it->blocked)
        return bad(kBadVat);
    if (it == m_opt.goods.end()) {
        if (static_cast<int>(m_opt.goods.size()) >= kMaxGoods)
            return bad(kGoodsFull);
        m_opt.goods.push_back({name, letter, false});
    }
    m_receipt.emplace_back(letter, gross - discount);
    char b[96];
    std::snprintf(b, sizeof b, "%s x %s", std::string(qtyText).c_str(), money(price).c_str());
    print(name);
    print(padRight(std::string("   ") + b, money(gross) + " " + letter));
    if (withDiscount)
        print(padRight("   rabat", "-" + money(discount) + " " + letter));
    return 0;
}

int VirtualPrinter::cmdCancel()
{
    if (!m_inTransaction)
        return 0;
    m_inTransaction = false;
    m_receipt.clear();
    m_lastTransactionOk = false;
    print(centre("PARAGON ANULOWANY"));
    endDocument();
    return 0;
}

int VirtualPrinter::cmdReceiptEnd(const Frame& f)
{
    if (!f.params.empty() && f.params[0] == 0)
        return cmdCancel();
    auto bad = [this](int e) {
        m_lastTransactionOk = false;
        return e;
    };
    if (f.params.size() != 4 && f.params.size() != 5)
        return bad(kParamCount);
    if (!m_inTransaction)
        return bad(kEndWithoutTransaction);
    if (f.params[0] != 1)
        return bad(kBadData);
    if (m_receipt.empty())
        return bad(kBadLineCount);
    std::string_view rest(f.data);
    std::string_view code;
    if (!takeUntil(rest, '\r', code) || code.size() > kCodeMax)
        return bad(kBadCode);
    std::vector<std::string> footer;
    for (std::int64_t i = 0; i < f.params[2]; ++i) {
        std::string_view line;
        if (!takeUntil(rest, '\r', line) || line.empty() || line.size() > kNameMax)
            return bad(kBadCode);
        footer.push_back(mazoviaToUtf8(line));
    }
    std::string_view paidText, totalText;
    double paid = 0, total = 0, discount = 0;
    if (!takeUntil(rest, '/', paidText) || !parseAmount(paidText, paid))
        return bad(kPaymentSyntax);
    if (!takeUntil(rest, '/', totalText) || !parseAmount(totalText, total))
        return bad(kBadTotal);
    const bool withDiscount = f.params.size() == 5 && f.params[4] != 0;
    if (withDiscount && !parseAmount(rest, discount))
        return bad(kBadTotal);
    if (!withDiscount && !rest.empty())
        return bad(kBadData);
    double sum = 0;
    for (const auto& [letter, value] : m_receipt)
        sum += value;
    if (!sameAmount(sum - discount, total) || total < 0)
        return bad(kBadTotal);
    if (paid + 0.001 < total)
        return bad(kBadPayment);

    for (const auto& [letter, value] : m_receipt)
        m_totals[static_cast<std::size_t>(letter - 'A')] += value;
    m_inTransaction = false;
    m_receipt.clear();
    m_lastTransactionOk = true;
    ++m_receiptsSinceReport;
    print(kRule);
    if (withDiscount)
        print(padRight("RABAT", "-" + money(discount)));
    print(padRight("SUMA PLN", money(total)));
    print(padRight("Gotówka", money(paid)));
    print(padRight("Reszta", money(paid - total)));
    for (const auto& l : footer)
        print(l);
    print("#" + mazoviaToUtf8(code));
    endDocument();
    return 0;
}

// ---------------------------------------------------------------- header, NIP

int VirtualPrinter::cmdHeaderOrNip(const Frame& f)
{
    if (f.params.size() != 1)
        return kParamCount;
    if (f.params[0] == 0)
        return cmdHeader(f);
    if ((f.params[0] == 1 || f.params[0] == 2) && f.data.compare(0, 4, "NIP ") == 0)
        return cmdFiscalize(f);
    return kBadData;
}

int VirtualPrinter::cmdHeader(const Frame& f)
{
    if (m_inTransaction)
        return kInTransaction;
    if (f.data.empty() || static_cast<std::uint8_t>(f.data.back()) != 0xFF)
        return kBadHeader;
    std::string_view rest = std::string_view(f.data).substr(0, f.data.size() - 1);
    std::vector<HeaderLine> lines;
    while (!rest.empty()) {
        auto p = rest.find('\r');
        std::string_view raw = rest.substr(0, p);
        rest.remove_prefix(p == std::string_view::npos ? rest.size() : p + 1);
        HeaderLine h;
        if (!raw.empty() && raw.front() == 0x0E) {
            if (raw.size() < 2 || raw.back() != 0x14)
                return kBadHeader;
            raw = raw.substr(1, raw.size() - 2);
            h.doubleWidth = true;
        }
        if (raw.size() > (h.doubleWidth ? 20u : 40u))
            return kBadHeader;
        for (char ch : raw)
            if (static_cast<std::uint8_t>(ch) < 0x20 || ch == 0x7F)
                return kBadHeader;
        std::size_t lead = raw.find_first_not_of(' ');
        if (lead == std::string_view::npos)
            lead = raw.size();
        h.centred = lead > 0 && lead < raw.size();
        h.text = mazoviaToUtf8(raw.substr(h.centred ? lead : std::min(lead, raw.size())));
        lines.push_back(h);
    }
    if (lines.empty() || lines.size() > 8)
        return kBadHeader;
    if (std::all_of(lines.begin(), lines.end(), [](const HeaderLine& h) { return h.text.empty(); }))
        return kBadHeader;
    m_opt.header = lines;
    return 0;
}

int VirtualPrinter::cmdFiscalize(const Frame& f)
{
    if (m_opt.fiscal)
        return kAlreadyFiscal;
    if (m_inTransaction)
        return kInTransaction;
    if (static_cast<std::uint8_t>(f.data.back()) != 0xFF)
        return kBadNip;
    const std::string nip = f.data.substr(4, f.data.size() - 5);
    auto matches = [&nip](const char* form) {
        if (nip.size() != std::strlen(form))
            return false;
        for (std::size_t i = 0; i < nip.size(); ++i)
            if (form[i] == '9' ? !isDigit(nip[i]) : nip[i] != form[i])
                return false;
        return true;
    };
    if (!matches("999-99-99-999") && !matches("999-999-99-99") && !matches("9999999999"))
        return kBadNip;
    // The procedure digit names the printer generation that the tool found.
    if (f.params[0] != (newGeneration() ? 2 : 1))
        return kBadData;
    if (m_opt.header.empty())
        return kBadHeader;
    if (std::any_of(m_totals.begin(), m_totals.end(), [](double t) { return t != 0; }))
        return kNonZeroTotals;
    m_opt.fiscal = true;
    m_opt.nip = nip;
    m_opt.rateChanges = 0;
    // Older printers lose their training rates and ask for new ones after the restart.
    if (!newGeneration())
        m_opt.rates = {-1, -1, -1, -1, -1, -1, -1};
    printHeader();
    print(centre("FISKALIZACJA"));
    print(centre("NIP " + nip));
    print(centre("Urządzenie pracuje w trybie fiskalnym"));
    print(kRule);
    if (m_onDocument)
        m_onDocument();
    return 0;
}

// ---------------------------------------------------------------- VAT, clock

int VirtualPrinter::cmdVatRates(const Frame& f)
{
    const bool newForm = newVatForm();
    if (f.params.size() != (newForm ? 1u : 8u))
        return kParamCount;
    if (f.params[0] != 7)
        return kBadRates;
    if (m_inTransaction)
        return kInTransaction;
    std::array<double, 7> rates{};
    std::string_view rest(f.data);
    for (int i = 0; i < 7; ++i) {
        std::string_view v;
        double x = 0;
        if (!takeUntil(rest, '/', v) || !parseAmount(v, x))
            return kBadRates;
        double r = x;
        if (newForm) {
            if (sameAmount(x, 100))
                r = -2;
            else if (sameAmount(x, 101))
                r = -1;
            else if (x >= 100)
                return kBadRates;
        } else {
            if (x >= 100)
                return kBadRates;
            const std::int64_t flag = f.params[static_cast<std::size_t>(i) + 1];
            if (flag == 1)
                r = -1;
            else if (flag == 2)
                r = -2;
            else if (flag != 0)
                return kBadRates;
        }
        rates[static_cast<std::size_t>(i)] = r;
    }
    if (!rest.empty())
        return kBadRates;
    if (std::count(rates.begin(), rates.end(), -2.0) > 1)
        return kBadRates;
    if (rates == m_opt.rates)
        return 0; // nothing to change: the printer does nothing
    if (m_opt.fiscal) {
        if (m_opt.rateChanges >= kMaxFiscalRateChanges)
            return kTooManyRateChanges;
        if (std::any_of(m_totals.begin(), m_totals.end(), [](double t) { return t != 0; }))
            return kNonZeroTotals;
    }
    m_opt.rates = rates;
    ++m_opt.rateChanges;
    printHeader();
    print(centre("ZMIANA STAWEK PTU"));
    for (int i = 0; i < 7; ++i) {
        const double r = rates[static_cast<std::size_t>(i)];
        print(padRight(std::string("PTU ") + static_cast<char>('A' + i), r == -1   ? "nieaktywna"
                                                                         : r == -2 ? "zwolniona"
                                                                                   : money(r) + "%"));
    }
    print(padRight("Zmiana nr", std::to_string(m_opt.rateChanges)));
    endDocument();
    return 0;
}

int VirtualPrinter::cmdSetClock(const Frame& f)
{
    if (f.params.size() != 6)
        return kParamCount;
    if (m_inTransaction)
        return kInTransaction;
    const auto& p = f.params;
    if (p[0] > 99)
        return kBadData;
    const int y = yearOf2(p[0]);
    if (!validDate(y, p[1], p[2]) || p[3] > 23 || p[4] > 59 || p[5] > 59)
        return kBadData;
    LocalTime t;
    t.year = y;
    t.month = static_cast<int>(p[1]);
    t.day = static_cast<int>(p[2]);
    t.hour = static_cast<int>(p[3]);
    t.minute = static_cast<int>(p[4]);
    t.second = static_cast<int>(p[5]);
    const std::int64_t target = secondsOf(t);
    if (m_opt.fiscal) {
        if (!m_memory.empty() &&
            dateKey(t.year, t.month, t.day) <
                dateKey(m_memory.back().year, m_memory.back().month, m_memory.back().day))
            return kDateBeforeMemory;
        // In fiscal mode the clock may move more than an hour only once between daily reports.
        if (std::llabs(target - printerSeconds()) > 3600) {
            if (m_clockJumpsSinceReport > 0)
                return kClockJump;
            ++m_clockJumpsSinceReport;
        }
    }
    m_opt.clockOffsetSeconds = target - secondsOf(m_opt.wallClock());
    return 0;
}

} // namespace korvel::sim
