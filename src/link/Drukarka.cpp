#include "link/Drukarka.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "platform/Clock.h"

namespace {

constexpr std::uint8_t kEsc = 0x1B;
constexpr std::uint8_t kEnq = 0x05;
constexpr std::uint8_t kDle = 0x10;
constexpr std::uint8_t kBel = 0x07;
constexpr std::uint8_t kCr = 0x0D;
constexpr std::uint8_t kNipEnd = 0xFF;
constexpr std::uint8_t kDoubleWidthOn = 0x0E;
constexpr std::uint8_t kDoubleWidthOff = 0x14;
constexpr const char kFrameEnd[] = "\x1B\\";

constexpr int kPortNameMax = 127;
constexpr int kDefaultSpeed = 9600;
// The printer object opens its port with the shortest read time-out.
constexpr int kOpenReadTimeout = 1;

// One-byte queries: pause before each poll and the number of polls.
constexpr int kDlePolls = 80;
constexpr int kDlePauseMs = 10;
constexpr int kEnqPolls = 300;
constexpr int kEnqPauseMs = 5;
// Bounds the polling when pauses keep ending early without bytes.
constexpr int kWakeRoundsPerPoll = 8;

// A sequence piece must be acknowledged within this time after it was written.
constexpr std::int64_t kPieceBudgetMs = 5000;
constexpr int kPieceFirstPauseMs = 10;
// Bounds the ENQ repeats for a piece on a line that answers every ENQ with
// something other than a status at once.
constexpr int kPieceEnqRepeatsMax = 20000;

// Silence after which a query's answer counts as complete.
constexpr int kClockSilenceMs = 200;
constexpr int kIdentifySilenceMs = 2000;
constexpr int kStatusSilenceMs = 1000;

constexpr int kAnswerRoomMax = 65536;

constexpr int kHeaderLinesMax = 8;
constexpr int kHeaderCommandMax = 220;
constexpr int kIdentityMax = 39;
constexpr int kUniqueNumberLength = 11;

constexpr std::int32_t kHeaderDoubleWidth = 1;
constexpr std::int32_t kHeaderCentred = 2;

// Numbers in command texts never depend on the process locale (a Polish
// locale would write a decimal comma).
std::string fixed(double value, int decimals)
{
    char text[400];
    auto [end, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    if (ec != std::errc())
        return "0";
    return std::string(text, end);
}

std::string integer(std::int64_t value)
{
    return std::to_string(value);
}

// printf's "%0Nd" of the low 32 bits of a reading.
std::string padded(std::int64_t value, int width)
{
    char text[32];
    std::snprintf(text, sizeof text, "%0*d", width,
                  static_cast<std::int32_t>(static_cast<std::uint32_t>(value)));
    return text;
}

bool contains(std::string_view hay, std::string_view needle)
{
    return hay.find(needle) != std::string_view::npos;
}

// The rate markers: the integer part decides, so (-2, -1] is inactive and
// (-3, -2] exempt; 0 for a rate that is sent as a value.
int rateMarker(double rate)
{
    if (rate <= -1.0 && rate > -2.0)
        return -1;
    if (rate <= -2.0 && rate > -3.0)
        return -2;
    return 0;
}

std::string rateText(double rate)
{
    if (rate >= 0)
        return fixed(rate, 2);
    if (rate == -2.0)
        return "zw";
    return "-1";
}

} // namespace

// ---------------------------------------------------------------- parsers

std::string FormatDateParams(const char* date)
{
    iBuffer copy(date);
    std::int64_t year = copy.TakeInt();
    const std::int64_t month = copy.TakeInt();
    const std::int64_t day = copy.TakeInt();
    if (year > 99)
        year -= year < 2000 ? 1900 : 2000;
    return padded(year, 2) + ";" + padded(month, 2) + ";" + padded(day, 2);
}

std::string ParseClockAnswer(const iBuffer& answer)
{
    iBuffer a(answer);
    std::int64_t year = a.TakeIntAfter("#C");
    const std::int64_t month = a.TakeInt();
    const std::int64_t day = a.TakeInt();
    const std::int64_t hour = a.TakeInt();
    const std::int64_t minute = a.TakeInt();
    year += year < 50 ? 2000 : 1900;
    return padded(year, 4) + "-" + padded(month, 2) + "-" + padded(day, 2) + " " + padded(hour, 2) + ":" +
           padded(minute, 2);
}

IdentityType ParseIdentityAnswer(const iBuffer& answer, int form)
{
    IdentityType id;
    iBuffer a(answer);
    const int p = a.Find("#R");
    if (p <= 0)
        return id;
    id.recognised = true;
    const std::string_view whole = a.View();
    const int variant = static_cast<int>(a.ByteAt(p - 1)) - '0';
    if (contains(whole, "QX-7LT")) {
        id.modelCode = 6;
        id.modelVariant = variant;
    } else if (contains(whole, "QX-7")) {
        id.modelCode = 4;
        id.modelVariant = variant;
    } else if (contains(whole, "STRADA")) {
        id.modelCode = contains(whole, "EJ") ? 3 : 2;
    } else if (contains(whole, "KAPTOR")) {
        id.modelCode = 1;
    } else if (contains(whole, "RZ410")) {
        id.modelCode = 7;
    }

    a.Delete(0, p + 2);
    const int end = a.Find(kFrameEnd);
    if (end <= 0)
        return id;
    a.Delete(end, 2);
    const int slash = a.Find("/");
    if (slash <= 0)
        return id;
    if (form == 1) {
        a.Delete(slash, a.Length() - slash);
        while (a.Length() > 0 && a.LastByte() == ' ')
            a.Delete(a.Length() - 1, 1);
        if (a.Find("KORWEL ORBITA") >= 0)
            a.Assign("KORVEL ORBITA TQ58RL");
    } else if (form == 2) {
        a.Delete(0, slash + 1);
    }
    const std::string_view text = a.View();
    id.text = std::string(text.substr(0, std::min<std::size_t>(text.size(), kIdentityMax)));
    return id;
}

StatusRecordType ParseStatusAnswer(const iBuffer& answer)
{
    StatusRecordType r;
    iBuffer a(answer);
    if (a.LastByte() == '\\' && a.Length() > 0)
        a.Delete(a.Length() - 1, 1);
    if (a.LastByte() == kEsc && a.Length() > 0)
        a.Delete(a.Length() - 1, 1);

    r.number[0] = a.TakeIntAfter("#X");
    for (int i = 1; i <= 4; ++i)
        r.number[i] = a.TakeInt();
    const std::uint8_t mark = a.ByteAt(0);
    if (a.Length() > 0 && (mark == '<' || mark == '>')) {
        a.Delete(0, 1);
        r.number[5] = -1;
        a.TakeInt();
    } else {
        r.number[5] = a.TakeInt();
    }

    r.year = a.TakeInt();
    r.year += r.year > 50 ? 1900 : 2000;
    r.month = a.TakeInt();
    r.day = a.TakeInt();

    bool newForm = false;
    for (double& rate : r.rate) {
        if (!a.HasDecimalPoint()) {
            rate = -1;
            continue;
        }
        rate = a.TakeFloat();
        if (rate > 99.99 && rate < 100.01) {
            rate = -2;
            newForm = true;
        } else if (rate > 100.99 && rate < 101.01) {
            rate = -1;
            newForm = true;
        }
    }
    if (!newForm)
        r.rate[6] = -2;

    r.number7 = a.TakeInt();
    for (int i = 0; i < 6; ++i)
        if (r.rate[i] >= 0)
            r.total[i] = a.TakeFloat();
    r.total[6] = a.TakeFloat();
    r.amount = a.TakeFloat();

    const std::string_view rest = a.View();
    r.text = std::string(rest.substr(0, std::min<std::size_t>(rest.size(), kUniqueNumberLength)));
    return r;
}

std::string StatusItem(const iBuffer& answer, int selector)
{
    if (answer.Length() == 0)
        return {};
    if (selector < 0 || selector > 10)
        return answer.ToString();
    const StatusRecordType r = ParseStatusAnswer(answer);
    std::string out;
    switch (selector) {
    case 0:
    case 1:
    case 2:
    case 3:
        return integer(r.number[selector]);
    case 4:
        return integer(r.number[5]);
    case 5:
        return padded(r.year, 2) + "-" + padded(r.month, 2) + "-" + padded(r.day, 2);
    case 6:
        for (double rate : r.rate)
            out += rateText(rate) + ";";
        return out;
    case 7:
        return integer(r.number7);
    case 8:
        for (double total : r.total)
            out += fixed(total, 2) + ";";
        return out;
    case 9:
        return fixed(r.amount, 2);
    default:
        return r.text;
    }
}

// ---------------------------------------------------------------- object and port

DrukarkaClass::DrukarkaClass() = default;

DrukarkaClass::~DrukarkaClass()
{
    ClosePort();
}

void DrukarkaClass::SetPort(const char* name, int speed)
{
    const std::string text = name ? name : "";
    m_portName = text.substr(0, std::min<std::size_t>(text.size(), kPortNameMax));
    m_speed = speed;
    m_port.SetBaudRate(speed);
}

void DrukarkaClass::Reset()
{
    ClosePort();
    m_portName.clear();
    m_speed = kDefaultSpeed;
}

bool DrukarkaClass::OpenPort()
{
    if (m_portName.empty())
        return false;
    m_port.SetBaudRate(m_speed);
    return m_port.Open(m_portName.c_str(), kOpenReadTimeout);
}

bool DrukarkaClass::ClosePort()
{
    return m_port.Close();
}

// ---------------------------------------------------------------- log lines

std::string DrukarkaClass::linePrefix() const
{
    return "<" + m_portName + "><" + m_tag1 + "," + m_tag2 + ">";
}

void DrukarkaClass::logQuestion(const iBuffer& bytes)
{
    if (!m_questionAnswer || bytes.Length() == 0)
        return;
    iBuffer line((linePrefix() + " Zapytanie: ").c_str());
    line.Append(bytes);
    line.Escape();
    m_log.Add(line.ToString());
}

void DrukarkaClass::logAnswer(const iBuffer& answer)
{
    if (!m_questionAnswer)
        return;
    if (answer.Length() == 0) {
        logNoAnswer();
        return;
    }
    iBuffer escaped(answer);
    escaped.Escape();
    m_log.Add(linePrefix() + " Odpowiedź: " + escaped.ToString());
}

void DrukarkaClass::logNoAnswer()
{
    if (m_questionAnswer)
        m_log.Add(linePrefix() + " Brak odpowiedzi.");
}

const char* DrukarkaClass::setResult(const std::string& text)
{
    m_result = iBuffer(std::string_view(text));
    return m_result.Data();
}

// ---------------------------------------------------------------- frames and one-byte queries

bool DrukarkaClass::SendFrame(iBuffer& payload)
{
    payload.ToMazovia();
    const std::uint8_t sum = payload.Xor(0, 0xFF);
    iBuffer digits;
    payload.Append(digits.FormatByteHex(sum));
    payload.Prepend(iBuffer("\x1BP"));
    payload.Append(kFrameEnd);
    logQuestion(payload);
    return m_port.Write(payload);
}

bool DrukarkaClass::SendFrameNoChecksum(iBuffer& payload)
{
    payload.ToMazovia();
    payload.Prepend(iBuffer("\x1BP"));
    payload.Append(kFrameEnd);
    logQuestion(payload);
    return m_port.Write(payload);
}

bool DrukarkaClass::SendCommand(const char* text)
{
    iBuffer payload(text);
    return SendFrame(payload);
}

std::int8_t DrukarkaClass::queryByte(std::uint8_t query, int polls, int pauseMs)
{
    iBuffer buffer(query);
    logQuestion(buffer);
    m_port.Write(buffer);
    buffer.Clear();

    // The pauses wake early when input arrives; the deadline keeps a silent
    // line costing the full polls x pause.
    korvel::Clock& clock = korvel::clock();
    const std::int64_t deadline = clock.nowMs() + static_cast<std::int64_t>(polls) * pauseMs;
    for (int round = 0; round < polls * kWakeRoundsPerPoll; ++round) {
        const std::int64_t left = deadline - clock.nowMs();
        if (left > 0)
            m_port.WaitForInput(static_cast<int>(std::min<std::int64_t>(left, pauseMs)));
        m_port.ReadAvailable(buffer, 0);
        if (buffer.Length() > 0 || clock.nowMs() >= deadline)
            break;
    }

    const std::int8_t answer =
        buffer.Length() > 0 ? static_cast<std::int8_t>(buffer.LastByte()) : std::int8_t{-1};
    if (m_questionAnswer) {
        if (answer == -1) {
            logNoAnswer();
        } else {
            char text[16];
            std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned>(static_cast<int>(answer)));
            m_log.Add(linePrefix() + " Odpowiedź: " + text);
        }
    }
    return answer;
}

std::int8_t DrukarkaClass::QueryDLE()
{
    return queryByte(kDle, kDlePolls, kDlePauseMs);
}

std::int8_t DrukarkaClass::QueryENQ()
{
    return queryByte(kEnq, kEnqPolls, kEnqPauseMs);
}

void DrukarkaClass::SendBEL()
{
    iBuffer buffer(kBel);
    logQuestion(buffer);
    m_port.Write(buffer);
}

bool DrukarkaClass::SendSequence(const iBuffer& bytes, int limit)
{
    const int length = bytes.Length();
    const char* data = bytes.Data();
    korvel::Clock& clock = korvel::clock();
    int pos = 0;
    while (pos < length - 1) {
        // A piece runs to the first frame end past `limit` bytes, or to the end.
        iBuffer piece;
        while (pos < length) {
            if (pos + 1 < length && data[pos] == static_cast<char>(kEsc) && data[pos + 1] == '\\') {
                piece.AppendBytes(data + pos, 2);
                pos += 2;
                if (piece.Length() > limit)
                    break;
                continue;
            }
            piece.AppendBytes(data + pos, 1);
            ++pos;
        }
        if (piece.Length() == 0)
            continue;

        logQuestion(piece);
        piece.AppendByte(kEnq);
        if (!m_port.WriteRetry(piece))
            return false;

        // The budget runs from the write, so a line that keeps sending other
        // bytes cannot hold the wait open.
        const std::int64_t deadline = clock.nowMs() + kPieceBudgetMs;
        int pause = kPieceFirstPauseMs;
        int repeats = 0;
        iBuffer answer;
        bool accepted = false;
        for (;;) {
            answer.Clear();
            m_port.ReadAvailable(answer, 0);
            if (answer.Length() > 0) {
                const std::uint8_t b = answer.LastByte();
                if ((b & 0xF0) == 0x60) {
                    if ((b & 0x04) == 0)
                        return false;
                    accepted = true;
                    break;
                }
                // Not a status: ask again and go on waiting in the same budget.
                if (++repeats > kPieceEnqRepeatsMax)
                    break;
                m_port.WriteRetry(iBuffer(kEnq));
                if (clock.nowMs() >= deadline)
                    break;
                continue;
            }
            const std::int64_t left = deadline - clock.nowMs();
            if (left <= 0)
                break;
            m_port.WaitForInput(static_cast<int>(std::min<std::int64_t>(left, pause)));
            if (pause < kPieceBudgetMs)
                pause *= 2;
        }
        if (!accepted)
            return false;
    }
    return true;
}

bool DrukarkaClass::ReadAnswer(char* destination, int size)
{
    iBuffer answer;
    // Room for what the driver can hold, whatever the destination's size.
    if (size > 0)
        answer.Reserve(std::min(size, kAnswerRoomMax));
    m_port.ReadAvailable(answer, 0);
    if (destination && size > 0) {
        std::memset(destination, 0, static_cast<std::size_t>(size));
        // Always leave room for the terminating zero.
        const int n = std::min(size - 1, answer.Length());
        std::memcpy(destination, answer.Data(), static_cast<std::size_t>(n));
    }
    if (answer.Length() == 0) {
        m_log.Add(linePrefix() + " Brak odpowiedzi");
        return false;
    }
    iBuffer escaped(answer);
    escaped.Escape();
    m_log.Add(linePrefix() + " Odpowiedź: " + escaped.ToString());
    return true;
}

bool DrukarkaClass::ReadReply(iBuffer& answer, int silenceMs)
{
    if (!m_port.Read(answer, silenceMs, kFrameEnd)) {
        answer.Clear();
        logNoAnswer();
        return false;
    }
    logAnswer(answer);
    return true;
}

// ---------------------------------------------------------------- commands without answer

bool DrukarkaClass::DailyReport(int n, const char* date)
{
    iBuffer text((integer(n) + ";" + DateParams(date) + "#r").c_str());
    return SendFrame(text);
}

bool DrukarkaClass::PeriodicReport(const char* from, const char* to, int kind)
{
    const std::string first = DateParams(from);
    const std::string second = DateParams(to);
    iBuffer text((first + ";" + second + ";" + integer(kind) + "#o").c_str());
    return SendFrame(text);
}

bool DrukarkaClass::GoodsQuery(int mode, const char* name, char vatLetter)
{
    iBuffer text;
    if (mode == 1) {
        text.Append("1#b");
        text.Append(name);
        text.AppendByte(kCr);
        text.AppendByte(static_cast<std::uint8_t>(vatLetter));
        text.Append("/");
    } else if (mode == 0 || mode == 2 || mode == 3) {
        text.Append((integer(mode) + "#b").c_str());
    } else {
        return false;
    }
    return SendFrame(text);
}

bool DrukarkaClass::GoodsPrint(int n)
{
    iBuffer text((integer(n) + "&c").c_str());
    return SendFrame(text);
}

bool DrukarkaClass::ReceiptStart(int n)
{
    iBuffer text((integer(n) + "$h").c_str());
    return SendFrame(text);
}

bool DrukarkaClass::SetNip(int first, const char* nip)
{
    iBuffer text;
    text.AppendByte(static_cast<std::uint8_t>(first >= 0 && first <= 9 ? '0' + first : first));
    text.Append("$fNIP ");
    text.Append(nip);
    text.AppendByte(kNipEnd);
    return SendFrame(text);
}

bool DrukarkaClass::SetHeader(const std::vector<HeaderLineType>& header)
{
    iBuffer text("0$f");
    const std::size_t lines = std::min<std::size_t>(header.size(), kHeaderLinesMax);
    for (std::size_t i = 0; i < lines; ++i) {
        const HeaderLineType& line = header[i];
        const bool wide = (line.attribute & kHeaderDoubleWidth) != 0;
        const long long length = static_cast<long long>(line.text.size());
        long long lead = 0;
        if (line.attribute & kHeaderCentred)
            lead = ((wide ? 20 : 40) - length) / 2;
        const std::string spaces(lead > 0 ? static_cast<std::size_t>(lead) : 0, ' ');
        if (wide)
            text.AppendByte(kDoubleWidthOn);
        text.AppendBytes(spaces.data(), static_cast<int>(spaces.size()));
        text.AppendBytes(line.text.data(), static_cast<int>(line.text.size()));
        if (wide)
            text.AppendByte(kDoubleWidthOff);
        text.AppendByte(kCr);
    }
    if (text.Length() > kHeaderCommandMax)
        text.Delete(kHeaderCommandMax, text.Length() - kHeaderCommandMax);
    text.AppendByte(kNipEnd);
    return SendFrame(text);
}

bool DrukarkaClass::ReceiptLine(const ReceiptLineType& line)
{
    const double gross = iBuffer::RoundTo(line.quantity * line.price, 2);
    iBuffer text(integer(line.first).c_str());
    if (line.second > 0)
        text.Append((";" + integer(line.second)).c_str());
    text.Append("$l");
    text.AppendBytes(line.name.data(), static_cast<int>(line.name.size()));
    text.AppendByte(kCr);
    text.Append(fixed(line.quantity, 0).c_str());
    text.AppendByte(kCr);
    text.AppendByte(static_cast<std::uint8_t>(line.vatLetter));
    text.Append(("/" + fixed(line.price, 2) + "/" + fixed(gross, 2) + "/").c_str());
    if (line.second > 0)
        text.Append((fixed(line.extra, 0) + "/").c_str());
    return SendFrame(text);
}

bool DrukarkaClass::ReceiptEnd(const ReceiptEndType& end)
{
    int count = 0;
    for (const std::string& footer : end.footer)
        if (!footer.empty())
            ++count;
    iBuffer text((integer(end.first) + ";0;" + integer(count) + ";0").c_str());
    if (end.third != 0)
        text.Append((";" + integer(end.third)).c_str());
    text.Append("$e");
    text.AppendBytes(end.code.data(), static_cast<int>(end.code.size()));
    text.AppendByte(kCr);
    for (const std::string& footer : end.footer) {
        if (footer.empty())
            continue;
        text.AppendBytes(footer.data(), static_cast<int>(footer.size()));
        text.AppendByte(kCr);
    }
    text.Append((fixed(end.amount[0], 2) + "/" + fixed(end.amount[1], 2) + "/").c_str());
    if (end.third != 0)
        text.Append(fixed(end.amount[2], 2).c_str());
    return SendFrame(text);
}

bool DrukarkaClass::SetVatRates(const double rates[7])
{
    std::string text = "7";
    if (m_modelVariant == 3 || m_modelVariant == 4) {
        text += "$p";
        for (int i = 0; i < 7; ++i) {
            const int marker = rateMarker(rates[i]);
            text += marker == -1 ? "101/" : marker == -2 ? "100/" : fixed(rates[i], 2) + "/";
        }
    } else {
        for (int i = 0; i < 7; ++i) {
            const int marker = rateMarker(rates[i]);
            text += marker == -1 ? ";1" : marker == -2 ? ";2" : ";0";
        }
        text += "$p";
        for (int i = 0; i < 7; ++i)
            text += fixed(rateMarker(rates[i]) != 0 ? 0.0 : rates[i], 2) + "/";
    }
    iBuffer payload(text.c_str());
    return SendFrame(payload);
}

bool DrukarkaClass::SetClock(std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t hour,
                             std::int64_t minute, std::int64_t second)
{
    const std::int64_t year2 = year < 2000 ? year - 1900 : year - 2000;
    if (year2 < 0 || year2 >= 100 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 ||
        hour > 23 || minute < 0 || minute > 60 || second < 0 || second > 60)
        return false;
    iBuffer text((integer(year2) + ";" + integer(month) + ";" + integer(day) + ";" + integer(hour) + ";" +
                  integer(minute) + ";" + integer(second) + "$c")
                     .c_str());
    return SendFrame(text);
}

bool DrukarkaClass::SetClockText(const char* text)
{
    iBuffer copy(text);
    const std::int64_t year = copy.TakeInt();
    const std::int64_t month = copy.TakeInt();
    const std::int64_t day = copy.TakeInt();
    const std::int64_t hour = copy.TakeInt();
    const std::int64_t minute = copy.TakeInt();
    const std::int64_t second = copy.TakeInt();
    return SetClock(year, month, day, hour, minute, second);
}

// ---------------------------------------------------------------- queries

const char* DrukarkaClass::ReadClock()
{
    m_result.Clear();
    m_answer.Clear();
    iBuffer question("0#c");
    if (!SendFrameNoChecksum(question)) {
        logNoAnswer();
        return setResult("");
    }
    if (!ReadReply(m_answer, kClockSilenceMs))
        return setResult("1980-01-01 00:00");
    return setResult(ParseClockAnswer(m_answer));
}

const char* DrukarkaClass::Identify(int form)
{
    m_result.Clear();
    m_answer.Clear();
    iBuffer question("#v");
    if (!SendFrameNoChecksum(question)) {
        logNoAnswer();
        return setResult("");
    }
    ReadReply(m_answer, kIdentifySilenceMs);
    const IdentityType id = ParseIdentityAnswer(m_answer, form);
    if (id.recognised) {
        m_modelCode = id.modelCode;
        m_modelVariant = id.modelVariant;
    }
    return setResult(id.text);
}

const char* DrukarkaClass::ReadStatus(int command, int selector)
{
    m_answer.Clear();
    iBuffer question((integer(command) + "#s").c_str());
    if (!SendFrameNoChecksum(question)) {
        logNoAnswer();
        return setResult("");
    }
    if (!ReadReply(m_answer, kStatusSilenceMs))
        return setResult("");
    return setResult(StatusItem(m_answer, selector));
}

const char* DrukarkaClass::DateParams(const char* date)
{
    m_dateParams = FormatDateParams(date);
    m_result.Assign(m_dateParams.c_str());
    return m_dateParams.c_str();
}
