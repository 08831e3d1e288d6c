#pragma once
// The fake serial line: FastCom talks to an in-process peer (a script or the
// virtual printer) in virtual time. FakePorts installs a SerialLine factory
// whose lines connect to the peer registered under the opened name
// ("com3", "\\.\com12", a path; matched without regard to letter case, and
// "\\.\comN" names the same port as "comN", as on the original platform);
// other names do not open (NotFound). A name that is already open on another
// fake line does not open again (Busy), as the exclusive backend behaves.
// In virtual time, waitReadable advances the clock to the peer's next
// arrival or to the end of the wait, whichever comes first.

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "VirtualClock.h"
#include "link/SerialLine.h"

namespace korvel::test {

class LinePeer {
public:
    virtual ~LinePeer() = default;
    virtual void opened(const std::string& /*name*/) {}
    virtual void closed() {}
    virtual void configured(const LineSettings& /*settings*/) {}
    virtual void purged(unsigned /*flags*/) {}
    // The tool wrote these bytes at virtual time `now`.
    virtual void received(const std::uint8_t* data, std::size_t n, std::int64_t now) = 0;
    // Bytes the tool can read at `now`; take removes up to n of them.
    virtual std::size_t available(std::int64_t now) = 0;
    virtual std::size_t take(std::uint8_t* dst, std::size_t n, std::int64_t now) = 0;
    // When the next byte becomes available (> now), or -1 when none is due.
    virtual std::int64_t nextArrival(std::int64_t now) = 0;
    // True once the far side has hung up.
    virtual bool hungUp(std::int64_t /*now*/) { return false; }
    // How many of n bytes the driver takes (a stalled line takes 0).
    virtual std::size_t accepts(std::size_t n) { return n; }
    virtual std::uint32_t outputQueue(std::int64_t /*now*/) { return 0; }
};

// A peer that answers by rules: when the bytes received so far end with
// `trigger`, `reply` becomes available `delayMs` later. The first matching
// rule wins; bytes that matched never match again; received bytes are kept
// for inspection. An empty trigger matches every write.
class ScriptedPeer : public LinePeer {
public:
    struct Rule {
        std::string trigger;
        std::string reply;
        int delayMs = 0;
        int times = -1; // -1: every time
    };
    void on(std::string trigger, std::string reply, int delayMs = 0, int times = -1);
    // Bytes that arrive at the given virtual time regardless of input.
    void sendAt(std::int64_t time, std::string bytes);
    void setHangUpAt(std::int64_t time) { m_hangUpAt = time; }
    void setAccepting(bool on) { m_accepting = on; }
    // Caps what one write may take (a driver that takes part of a buffer).
    void setAcceptLimit(std::size_t n) { m_acceptLimit = n; }
    // Output queue count reported to the tool until virtual time `until`.
    void setOutputQueue(std::uint32_t count, std::int64_t until)
    {
        m_outQueue = count;
        m_outQueueUntil = until;
    }
    const std::string& receivedBytes() const { return m_received; }
    void clearReceived()
    {
        m_received.clear();
        m_matchFrom = 0;
    }
    // Bytes scheduled but not yet taken by the tool (any arrival time).
    std::size_t pendingBytes() const;

    void received(const std::uint8_t* data, std::size_t n, std::int64_t now) override;
    std::size_t available(std::int64_t now) override;
    std::size_t take(std::uint8_t* dst, std::size_t n, std::int64_t now) override;
    std::int64_t nextArrival(std::int64_t now) override;
    bool hungUp(std::int64_t now) override { return m_hangUpAt >= 0 && now >= m_hangUpAt; }
    std::size_t accepts(std::size_t n) override;
    std::uint32_t outputQueue(std::int64_t now) override { return now < m_outQueueUntil ? m_outQueue : 0; }

private:
    void schedule(std::int64_t time, std::string bytes);

    std::vector<Rule> m_rules;
    std::vector<std::pair<std::int64_t, std::string>> m_pending; // arrival time, bytes; sorted by time
    std::string m_received;
    std::size_t m_matchFrom = 0;
    std::int64_t m_hangUpAt = -1;
    bool m_accepting = true;
    std::size_t m_acceptLimit = static_cast<std::size_t>(-1);
    std::uint32_t m_outQueue = 0;
    std::int64_t m_outQueueUntil = 0;
};

// Everything the tool did on a fake line, in order.
struct LineEvent {
    enum Kind { Open, Configure, Purge, Write, Close } kind;
    std::int64_t time = 0;
    std::string bytes; // Write: the bytes accepted
    LineSettings settings;
    unsigned purgeFlags = 0;
};

class FakeLine;

// FakePorts must outlive the FastCom objects that opened lines through it;
// lines still open when it goes are cut off (they behave as lost).
class FakePorts {
public:
    explicit FakePorts(VirtualClock& clock); // installs the factory
    ~FakePorts();                            // puts back the line factory before
    FakePorts(const FakePorts&) = delete;
    FakePorts& operator=(const FakePorts&) = delete;
    // Puts a device (peer) on the port, or none (nullptr); the port's record
    // of events, time-outs and queues starts afresh.
    void add(const std::string& systemName, LinePeer* peer);
    // Names that fail to open with the given failure.
    void refuse(const std::string& systemName, LineFailure failure);
    const std::vector<LineEvent>& events(const std::string& systemName) const;
    // All bytes written to the named line, in order.
    std::string written(const std::string& systemName) const;
    // Names the tool tried to open, in order (also refused and unknown ones).
    const std::vector<std::string>& openAttempts() const { return m_attempts; }
    // Queue sizes and time-outs the tool last asked for on the named line.
    LineTimeouts lastTimeouts(const std::string& systemName) const;
    std::pair<std::uint32_t, std::uint32_t> lastQueues(const std::string& systemName) const;
    // Whether the named line is open now.
    bool isOpen(const std::string& systemName) const;

    // Used by the lines themselves.
    LinePeer* peer(const std::string& systemName) const;
    LineFailure refused(const std::string& systemName) const;
    void record(const std::string& systemName, LineEvent e);
    void noteAttempt(const std::string& name) { m_attempts.push_back(name); }
    void noteTimeouts(const std::string& systemName, const LineTimeouts& t);
    void noteQueues(const std::string& systemName, std::uint32_t rx, std::uint32_t tx);
    bool claim(const std::string& systemName, FakeLine* line);
    void release(const std::string& systemName, FakeLine* line);
    void detach(FakeLine* line) { m_lines.erase(line); }
    void attach(FakeLine* line) { m_lines.insert(line); }
    VirtualClock& clock() { return m_clock; }

private:
    VirtualClock& m_clock;
    SerialLineFactory m_previous; // the line factory before, back at the end
    std::map<std::string, LinePeer*> m_peers;
    std::map<std::string, LineFailure> m_refused;
    std::map<std::string, std::vector<LineEvent>> m_events;
    std::map<std::string, LineTimeouts> m_timeouts;
    std::map<std::string, std::pair<std::uint32_t, std::uint32_t>> m_queues;
    std::map<std::string, FakeLine*> m_openLines;
    std::set<FakeLine*> m_lines;
    std::vector<std::string> m_attempts;
};

} // namespace korvel::test
