/*
 * Talks to the printer over m_port: frames payloads and writes them, polls for one-byte states,
 * and turns longer answers into text. SetPort gives name and speed, and OpenPort must succeed
 * before an exchange gets through. A query then runs send, ReadReply, parser and setResult. The
 * texts share m_result and the raw bytes m_answer, so a later call replaces what an earlier one
 * returned. Question and answer lines are logged while m_questionAnswer is set; ReadAnswer logs
 * regardless.
 */
#include "link/Drukarka.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "platform/Clock.h"

using korvel::DecimalText;

namespace {

constexpr std::uint8_t kEsc = 0x1B;
constexpr std::uint8_t kEnq = 0x05;
constexpr std::uint8_t kDle = 0x10;
constexpr std::uint8_t kBel = 0x07;
constexpr const char kFrameEnd[] = "\x1B\\";

constexpr int kPortNameMax = 127;
constexpr int kDefaultSpeed = 9600;
// The printer object opens its port with the shortest read time-out.
constexpr int kOpenReadTimeout = 1;

// One-byte queries: pause before each poll and the number of polls.
constexpr int kDlePolls = 80;
constexpr int kDlePauseMs = 10;
// 300 polls of 5 ms let ENQ wait 1500 ms; the DLE values above give 80 x 10 = 800 ms.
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

} // namespace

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
    // Reset changes m_speed without telling the port, so the speed is handed over again before
    // opening.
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
    // The returned pointer is into m_result and holds until its next change. DateParams writes
    // there too, so DailyReport and PeriodicReport also replace an earlier query's text.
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

// Writes the query, then polls until a byte arrives or the deadline passes. The write's result is
// not looked at: on a closed port WaitForInput sleeps instead, so the call takes its full time and
// ends with -1.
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

    // The last byte wins when several came at once. The value is signed: 0x80 reads as -128, and
    // 0xFF as -1, the same value as silence.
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
        // Added after logging, so the log shows the piece without its ENQ. WriteRetry repeats only
        // when no byte was taken, so a piece is not sent twice.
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
                // High nibble 6 marks a status, bit 0x04 acceptance: 0x64 goes on to the next
                // piece, 0x61 ends the sequence with false, 0x15 leads to another ENQ.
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
            // The pause doubles, 10, 20, 40 and so on, but is cut to the time left, and arriving
            // input ends it early.
            m_port.WaitForInput(static_cast<int>(std::min<std::int64_t>(left, pause)));
            if (pause < kPieceBudgetMs)
                pause *= 2;
        }
        if (!accepted)
            return false;
    }
    return true;
}

// Takes what has already arrived, without waiting. The destination is zero-filled first, so it is
// terminated even with no answer; an answer longer than size - 1 is cut there, and the result is
// still true.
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
    // Read fails only on a closed port. A silent printer gives true with an empty answer, so the
    // parsers must cope with no bytes.
    if (!m_port.Read(answer, silenceMs, kFrameEnd)) {
        answer.Clear();
        logNoAnswer();
        return false;
    }
    logAnswer(answer);
    return true;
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
    // The fixed date stands for a port closed after the question went out; silence goes to
    // ParseClockAnswer as an empty answer.
    if (!ReadReply(m_answer, kClockSilenceMs))
        return setResult("1980-01-01 00:00");
    return setResult(korvel::ParseClockAnswer(m_answer));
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
    // The result can be ignored because a failed ReadReply leaves m_answer empty and the parser
    // runs on that.
    ReadReply(m_answer, kIdentifySilenceMs);
    const IdentityType id = korvel::ParseIdentityAnswer(m_answer, form);
    // An unrecognised answer keeps the model known so far, on which SetVatRates bases its format.
    if (id.recognised) {
        m_modelCode = id.modelCode;
        m_modelVariant = id.modelVariant;
    }
    return setResult(id.text);
}

const char* DrukarkaClass::ReadStatus(int command, int selector)
{
    m_answer.Clear();
    iBuffer question((DecimalText(command) + "#s").c_str());
    if (!SendFrameNoChecksum(question)) {
        logNoAnswer();
        return setResult("");
    }
    if (!ReadReply(m_answer, kStatusSilenceMs))
        return setResult("");
    return setResult(korvel::StatusItem(m_answer, selector));
}

const char* DrukarkaClass::DateParams(const char* date)
{
    // The returned pointer is into m_dateParams, so the next call overwrites the text;
    // PeriodicReport copies it for that reason.
    m_dateParams = korvel::FormatDateParams(date);
    m_result.Assign(m_dateParams.c_str());
    return m_dateParams.c_str();
}
