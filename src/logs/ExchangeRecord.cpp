/*
 * Writes the traffic of serial lines to a text file and turns such a file back into questions and
 * answers. While a recording runs, the serial line factory is replaced by one that wraps each line
 * it makes in a RecordingLine, which forwards calls to the real line and notes openings, speeds,
 * bytes and closings in a shared ExchangeRecorder. Lines made before the start are not wrapped. On
 * the way back ParseExchangeRecord yields entries and ExchangesOf pairs them. RecordLine and
 * parseLine must agree on the format, so a change to one needs the other.
 */
#include "logs/ExchangeRecord.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "link/Ibuffer.h"
#include "link/SerialLinePosix.h"
#include "logs/MonitorLines.h"
#include "platform/FileReader.h"

namespace korvel {

namespace {

// The leading '#' makes the parser skip this line like a comment; its text is not compared with
// anything on reading.
constexpr const char* kHeader = "# KORVEL zapis wymiany 1";
// A recording is text of modest size; anything larger is not one.
constexpr std::size_t kRecordFileLimit = 256u * 1024u * 1024u;

} // namespace

// ---------------------------------------------------------------- writer

struct ExchangeRecorder::State {
    // Guards the two fields below, not the m_state pointer: open replaces that without a lock, so
    // it must finish before the recorder is shared, as StartExchangeRecording does.
    std::mutex mutex;
    // Null once closed. The State itself stays, so failedLines still answers after close.
    std::FILE* file = nullptr;
    // Lines not fully written or flushed. add returns nothing, so this count is the only sign of
    // them.
    std::size_t failed = 0;
};

ExchangeRecorder::~ExchangeRecorder()
{
    close();
}

// Closes an earlier recording first, even when the new file then cannot be created. The new State
// reaches m_state only after the header is written and flushed, so a failed open leaves the
// recorder closed.
bool ExchangeRecorder::open(const std::string& path, std::string& error)
{
    close();
    auto state = std::make_shared<State>();
    // Binary mode keeps the "\r\n" endings as written, and an existing file is emptied.
    state->file = std::fopen(path.c_str(), "wb");
    if (state->file == nullptr) {
        error = "nie można utworzyć pliku " + path + ": " + std::strerror(errno);
        return false;
    }
    const std::string header = std::string(kHeader) + "\r\n";
    if (std::fwrite(header.data(), 1, header.size(), state->file) != header.size() ||
        std::fflush(state->file) != 0) {
        // The message is built before fclose, which may change errno.
        error = "nie można zapisać pliku " + path + ": " + std::strerror(errno);
        std::fclose(state->file);
        return false;
    }
    m_state = std::move(state);
    return true;
}

void ExchangeRecorder::close()
{
    if (!m_state)
        return;
    std::lock_guard<std::mutex> lock(m_state->mutex);
    if (m_state->file != nullptr)
        std::fclose(m_state->file);
    m_state->file = nullptr;
}

bool ExchangeRecorder::isOpen() const
{
    if (!m_state)
        return false;
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->file != nullptr;
}

std::size_t ExchangeRecorder::failedLines() const
{
    if (!m_state)
        return 0;
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->failed;
}

void ExchangeRecorder::add(const RecordEntry& entry)
{
    if (!m_state)
        return;
    // The text is made before the lock is taken, so other lines wait only for the file.
    const std::string line = RecordLine(entry) + "\r\n";
    std::lock_guard<std::mutex> lock(m_state->mutex);
    if (m_state->file == nullptr)
        return;
    // Flushing after each line means that a program which dies loses at most the line in progress,
    // and the parser tolerates a last line cut short.
    if (std::fwrite(line.data(), 1, line.size(), m_state->file) != line.size() ||
        std::fflush(m_state->file) != 0)
        ++m_state->failed;
}

// parseLine counts on TimeText giving exactly 12 characters, hh:mm:ss.mmm, and on HexText
// separating its digit pairs with spaces.
std::string RecordLine(const RecordEntry& e)
{
    std::string out = TimeText(e.time);
    switch (e.kind) {
    case RecordKind::Open:
        return out + " open " + e.name;
    case RecordKind::Speed:
        return out + " speed " + std::to_string(e.speed);
    case RecordKind::Write:
        return out + " > " + HexText(e.bytes);
    case RecordKind::Read:
        return out + " < " + HexText(e.bytes);
    case RecordKind::Close:
        return out + " close";
    }
    return out;
}

// ---------------------------------------------------------------- recording line

namespace {

// Owns the real line alone but shares the recorder, so a line that outlives the recording still
// has a valid object to call; its entries are then dropped.
class RecordingLine final : public SerialLine {
public:
    RecordingLine(std::unique_ptr<SerialLine> inner, std::shared_ptr<ExchangeRecorder> recorder)
        : m_inner(std::move(inner)), m_recorder(std::move(recorder))
    {
    }

    bool open(const std::string& name) override
    {
        const bool ok = m_inner->open(name);
        if (ok) {
            RecordEntry e = entry(RecordKind::Open);
            e.name = name;
            m_recorder->add(e);
        }
        return ok;
    }
    void close() override
    {
        // Asked before the close, because afterwards the answer would be false; closing a line
        // that is not open leaves no entry.
        const bool wasOpen = m_inner->isOpen();
        m_inner->close();
        if (wasOpen)
            m_recorder->add(entry(RecordKind::Close));
    }
    bool isOpen() const override { return m_inner->isOpen(); }
    bool setQueues(std::uint32_t rx, std::uint32_t tx) override { return m_inner->setQueues(rx, tx); }
    bool purge(unsigned flags) override { return m_inner->purge(flags); }
    bool counts(std::uint32_t& input, std::uint32_t& output) override
    {
        return m_inner->counts(input, output);
    }
    bool configure(const LineSettings& settings) override
    {
        const bool ok = m_inner->configure(settings);
        // A speed below 1 keeps the line's speed: nothing changes on the wire.
        if (ok && settings.baudRate >= 1) {
            RecordEntry e = entry(RecordKind::Speed);
            e.speed = static_cast<long>(settings.baudRate);
            m_recorder->add(e);
        }
        return ok;
    }
    bool setTimeouts(const LineTimeouts& timeouts) override { return m_inner->setTimeouts(timeouts); }
    bool read(std::uint8_t* dst, std::size_t n, std::size_t& got) override
    {
        const bool ok = m_inner->read(dst, n, got);
        // Recorded whatever ok says: bytes that arrived before a failure still passed through the
        // line.
        recordBytes(RecordKind::Read, dst, got, n);
        return ok;
    }
    bool write(const std::uint8_t* src, std::size_t n, std::size_t& written) override
    {
        const bool ok = m_inner->write(src, n, written);
        recordBytes(RecordKind::Write, src, written, n);
        return ok;
    }
    void waitReadable(int ms) override { m_inner->waitReadable(ms); }
    LineFailure failure() const override { return m_inner->failure(); }
    std::string failureDetail() const override { return m_inner->failureDetail(); }

private:
    static RecordEntry entry(RecordKind kind)
    {
        RecordEntry e;
        // Callers build the entry after the real call returns, so the time of a read is when it
        // ended, not when it began.
        e.time = clock().localNow();
        e.kind = kind;
        return e;
    }
    // The bytes that went through the line (a count beyond what was asked for
    // is the backend's fault and is not recorded).
    void recordBytes(RecordKind kind, const std::uint8_t* bytes, std::size_t count, std::size_t asked)
    {
        // An entry without bytes would also make a line that parseLine refuses.
        if (count == 0 || count > asked)
            return;
        RecordEntry e = entry(kind);
        e.bytes.assign(reinterpret_cast<const char*>(bytes), count);
        m_recorder->add(e);
    }

    std::unique_ptr<SerialLine> m_inner;
    std::shared_ptr<ExchangeRecorder> m_recorder;
};

// Guards the two variables below and keeps a start and a stop from interleaving.
std::mutex g_recordingMutex;
std::shared_ptr<ExchangeRecorder> g_recorder;
SerialLineFactory g_previousFactory;

} // namespace

std::unique_ptr<SerialLine> MakeRecordingLine(std::unique_ptr<SerialLine> inner,
                                              std::shared_ptr<ExchangeRecorder> recorder)
{
    return std::make_unique<RecordingLine>(std::move(inner), std::move(recorder));
}

// The file is opened before the factory is touched, so a failed start changes nothing for later
// lines.
bool StartExchangeRecording(const std::string& path, std::string& error)
{
    std::lock_guard<std::mutex> lock(g_recordingMutex);
    if (g_recorder) {
        error = "zapis wymiany już trwa";
        return false;
    }
    auto recorder = std::make_shared<ExchangeRecorder>();
    if (!recorder->open(path, error))
        return false;
    g_recorder = recorder;
    g_previousFactory = serialLineFactory();
    SerialLineFactory inner = g_previousFactory;
    // The lambda holds its own copies of the recorder and the former factory, so making a line
    // needs neither the globals nor their mutex.
    setSerialLineFactory([recorder, inner]() -> std::unique_ptr<SerialLine> {
        // An empty former factory cannot be called, so the POSIX backend is made here instead.
        std::unique_ptr<SerialLine> line = inner ? inner() : std::make_unique<SerialLinePosix>();
        return MakeRecordingLine(std::move(line), recorder);
    });
    return true;
}

void StopExchangeRecording()
{
    std::lock_guard<std::mutex> lock(g_recordingMutex);
    if (!g_recorder)
        return;
    // The factory goes back first, so that new lines are no longer wrapped when the file closes.
    // It is the one saved at the start, whatever was set meanwhile.
    setSerialLineFactory(g_previousFactory);
    g_previousFactory = nullptr;
    g_recorder->close();
    g_recorder.reset();
}

bool ExchangeRecordingActive()
{
    std::lock_guard<std::mutex> lock(g_recordingMutex);
    return g_recorder != nullptr;
}

// ---------------------------------------------------------------- reader

namespace {

// Takes exactly the given number of digits, leading zeros included: "045" with 3 gives 45. On
// false the value may be partly filled.
bool parseNumber(std::string_view s, int digits, int& value)
{
    if (s.size() != static_cast<std::size_t>(digits))
        return false;
    value = 0;
    for (const char c : s) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

bool parseTime(std::string_view s, LocalTime& t)
{
    // hh:mm:ss.mmm
    if (s.size() != 12 || s[2] != ':' || s[5] != ':' || s[8] != '.')
        return false;
    // A second of 60 passes, which leaves room for a leap second.
    return parseNumber(s.substr(0, 2), 2, t.hour) && parseNumber(s.substr(3, 2), 2, t.minute) &&
           parseNumber(s.substr(6, 2), 2, t.second) && parseNumber(s.substr(9, 3), 3, t.millisecond) &&
           t.hour < 24 && t.minute < 60 && t.second < 61;
}

bool parseHex(std::string_view s, std::string& bytes)
{
    bytes.clear();
    std::size_t i = 0;
    while (i < s.size()) {
        if (s[i] == ' ') {
            ++i;
            continue;
        }
        if (i + 1 >= s.size())
            return false;
        const int hi = HexDigitValue(s[i]);
        const int lo = HexDigitValue(s[i + 1]);
        // A pair must be followed by a space or the end: "1B 5A" gives two bytes, while "1B5A" is
        // refused.
        if (hi < 0 || lo < 0 || (i + 2 < s.size() && s[i + 2] != ' '))
            return false;
        bytes += static_cast<char>((hi << 4) | lo);
        i += 2;
    }
    return !bytes.empty();
}

bool parseLine(std::string_view line, RecordEntry& e)
{
    // The time fills columns 0 to 11 and a space column 12, so the shortest line that can hold an
    // entry has 14 characters.
    if (line.size() < 14 || line[12] != ' ' || !parseTime(line.substr(0, 12), e.time))
        return false;
    const std::string_view rest = line.substr(13);
    if (rest.size() > 2 && (rest[0] == '>' || rest[0] == '<') && rest[1] == ' ') {
        e.kind = rest[0] == '>' ? RecordKind::Write : RecordKind::Read;
        return parseHex(rest.substr(2), e.bytes);
    }
    if (rest.rfind("open ", 0) == 0 && rest.size() > 5) {
        e.kind = RecordKind::Open;
        e.name = std::string(rest.substr(5));
        return true;
    }
    if (rest.rfind("speed ", 0) == 0) {
        e.kind = RecordKind::Speed;
        const std::string_view n = rest.substr(6);
        // Nine digits give at most 999999999, which fits a 32-bit long, so the loop below cannot
        // overflow.
        if (n.empty() || n.size() > 9)
            return false;
        long v = 0;
        for (const char c : n) {
            if (c < '0' || c > '9')
                return false;
            v = v * 10 + (c - '0');
        }
        e.speed = v;
        return v > 0;
    }
    if (rest == "close") {
        e.kind = RecordKind::Close;
        return true;
    }
    return false;
}

} // namespace

// On false, entries keeps the lines parsed before the bad one. The line number in the error counts
// blank and '#' lines too, so it matches a text editor.
bool ParseExchangeRecord(std::string_view text, std::vector<RecordEntry>& entries, std::string& error)
{
    entries.clear();
    std::size_t pos = 0;
    int number = 0;
    while (pos < text.size()) {
        ++number;
        const std::size_t lf = text.find('\n', pos);
        const bool ended = lf != std::string_view::npos;
        std::string_view line = text.substr(pos, ended ? lf - pos : std::string_view::npos);
        pos = ended ? lf + 1 : text.size();
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty() || line[0] == '#')
            continue;
        RecordEntry e;
        if (!parseLine(line, e)) {
            // Only a last line without its newline may be unreadable; if it still parses, it is
            // kept.
            if (!ended)
                break; // cut short while it was written
            error = "wiersz " + std::to_string(number) + ": nieczytelny zapis";
            return false;
        }
        entries.push_back(std::move(e));
    }
    return true;
}

bool ReadExchangeRecord(const std::string& path, std::vector<RecordEntry>& entries, std::string& error)
{
    entries.clear();
    std::string text;
    int err = 0;
    switch (ReadRegularFile(path, text, kRecordFileLimit, &err)) {
    case FileReadStatus::Ok:
        break;
    case FileReadStatus::Missing:
    case FileReadStatus::Unreadable:
        error = "nie można otworzyć pliku " + path + ": " + std::strerror(err);
        return false;
    case FileReadStatus::TooLarge:
        error = "plik " + path + " jest za duży na zapis wymiany";
        return false;
    case FileReadStatus::NotRegular:
    case FileReadStatus::ReadError:
        error = "błąd odczytu pliku " + path;
        return false;
    }
    if (!ParseExchangeRecord(text, entries, error)) {
        error = path + ", " + error;
        return false;
    }
    return true;
}

// Joins writes in a row into one question and the reads after them into its answer. Write A, write
// B, read C, read D, write E gives AB with CD, then E with an empty answer.
std::vector<RecordedExchange> ExchangesOf(const std::vector<RecordEntry>& entries)
{
    std::vector<RecordedExchange> out;
    long speed = 0;
    bool inExchange = false; // the last exchange may still take bytes
    for (const RecordEntry& e : entries) {
        switch (e.kind) {
        case RecordKind::Open:
        case RecordKind::Close:
            // An opening ends the exchange as well as a closing, so a missing close entry does not
            // join the bytes of two openings.
            inExchange = false;
            break;
        case RecordKind::Speed:
            speed = e.speed;
            inExchange = false;
            break;
        case RecordKind::Write:
            // inExchange is true only after a push, so out.back() exists here. Once an answer has
            // begun, the next write starts a new exchange.
            if (inExchange && out.back().answer.empty() && out.back().speed == speed) {
                out.back().question += e.bytes;
            } else {
                out.push_back(RecordedExchange{speed, e.bytes, {}});
                inExchange = true;
            }
            break;
        case RecordKind::Read:
            // Bytes before any question of this opening are left over from before.
            if (inExchange)
                out.back().answer += e.bytes;
            break;
        }
    }
    return out;
}

} // namespace korvel
