/*
 * Routes serial lines to in-process peers so that code can talk to a scripted device in virtual
 * time. While a FakePorts object exists, the factory it installed hands out FakeLine objects that
 * point back to it. Opening checks for a refusal, finds the peer and claims the name; after that,
 * reads, writes and waits go to the peer, while FakePorts logs events, queue sizes and time-outs
 * under the lowered port name. ScriptedPeer matches incoming bytes against its rules and queues
 * replies by arrival time for reads to drain. Peers are held as raw pointers, so they must outlive
 * the lines using them.
 */
#include "FakeLine.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>

namespace korvel::test {

namespace {

// The key a port name is known by: letter case does not matter, and the
// "\\.\" device prefix names the same port as the bare name.
std::string lowered(const std::string& s)
{
    std::string out = s;
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // rfind with position 0 tests only the start, so "\\.\COM12" and "com12" both give "com12".
    if (out.rfind("\\\\.\\", 0) == 0)
        out.erase(0, 4);
    return out;
}

const std::vector<LineEvent>& noEvents()
{
    // Static because events() returns a reference, which must stay valid after the call for a port
    // with no record.
    static const std::vector<LineEvent> none;
    return none;
}

} // namespace

// ---------------------------------------------------------------- ScriptedPeer

void ScriptedPeer::on(std::string trigger, std::string reply, int delayMs, int times)
{
    m_rules.push_back(Rule{std::move(trigger), std::move(reply), delayMs, times});
}

void ScriptedPeer::sendAt(std::int64_t time, std::string bytes)
{
    schedule(time, std::move(bytes));
}

void ScriptedPeer::schedule(std::int64_t time, std::string bytes)
{
    // An empty entry would make nextArrival announce a time at which nothing can be read.
    if (bytes.empty())
        return;
    // Keep arrival order: after every entry due at the same time or earlier.
    auto it = std::upper_bound(m_pending.begin(), m_pending.end(), time,
                               [](std::int64_t t, const auto& p) { return t < p.first; });
    m_pending.insert(it, {time, std::move(bytes)});
}

std::size_t ScriptedPeer::pendingBytes() const
{
    std::size_t n = 0;
    for (const auto& p : m_pending)
        n += p.second.size();
    return n;
}

void ScriptedPeer::received(const std::uint8_t* data, std::size_t n, std::int64_t now)
{
    for (Rule& r : m_rules) {
        // Empty-trigger rules are tried once per call, not per byte, and leave m_matchFrom alone,
        // so the same write can also fire a rule with a trigger.
        if (r.trigger.empty() && r.times != 0 && n > 0) {
            if (r.times > 0)
                --r.times;
            schedule(now + r.delayMs, r.reply);
            break;
        }
    }
    // Matching after every byte lets one write fire several rules and lets a trigger arrive split
    // over writes.
    for (std::size_t i = 0; i < n; ++i) {
        m_received.push_back(static_cast<char>(data[i]));
        // Only bytes after the last match count. With trigger "AA" and input "AAA", the match at
        // the second byte sets m_matchFrom to 2, so the third byte leaves 1 unmatched, too short
        // to match again.
        const std::size_t unmatched = m_received.size() - m_matchFrom;
        for (Rule& r : m_rules) {
            if (r.trigger.empty() || r.times == 0 || r.trigger.size() > unmatched)
                continue;
            if (m_received.compare(m_received.size() - r.trigger.size(), r.trigger.size(), r.trigger) != 0)
                continue;
            if (r.times > 0)
                --r.times;
            schedule(now + r.delayMs, r.reply);
            m_matchFrom = m_received.size();
            break;
        }
    }
}

std::size_t ScriptedPeer::available(std::int64_t now)
{
    std::size_t n = 0;
    for (const auto& p : m_pending) {
        if (p.first > now)
            break;
        n += p.second.size();
    }
    return n;
}

std::size_t ScriptedPeer::take(std::uint8_t* dst, std::size_t n, std::int64_t now)
{
    std::size_t got = 0;
    while (got < n && !m_pending.empty() && m_pending.front().first <= now) {
        std::string& bytes = m_pending.front().second;
        // One read may span several due entries or stop inside one. With "abc" and "de" both due
        // and n = 4, it copies "abcd" and leaves "e" at the front for the next take.
        const std::size_t k = std::min(n - got, bytes.size());
        std::memcpy(dst + got, bytes.data(), k);
        got += k;
        bytes.erase(0, k);
        if (bytes.empty())
            m_pending.erase(m_pending.begin());
    }
    return got;
}

std::int64_t ScriptedPeer::nextArrival(std::int64_t now)
{
    for (const auto& p : m_pending)
        if (p.first > now)
            return p.first;
    return -1;
}

std::size_t ScriptedPeer::accepts(std::size_t n)
{
    if (!m_accepting)
        return 0;
    return std::min(n, m_acceptLimit);
}

// -------------------------------------------------------------------- FakeLine

class FakeLine final : public SerialLine {
public:
    explicit FakeLine(FakePorts* ports) : m_ports(ports) { m_ports->attach(this); }
    ~FakeLine() override
    {
        close();
        if (m_ports)
            m_ports->detach(this);
    }

    void cutOff()
    {
        m_ports = nullptr;
        m_peer = nullptr;
        m_open = false;
    }

    bool open(const std::string& name) override
    {
        if (!m_ports || m_open)
            return false;
        m_ports->noteAttempt(name);
        const LineFailure refusedAs = m_ports->refused(name);
        if (refusedAs != LineFailure::None)
            return fail(refusedAs, "refused by the test");
        LinePeer* p = m_ports->peer(name);
        if (!p)
            return fail(LineFailure::NotFound, "no such fake port");
        // Claiming comes last among the checks, so a failed open leaves no claim to undo.
        if (!m_ports->claim(name, this))
            return fail(LineFailure::Busy, "fake port already open");
        m_name = lowered(name);
        m_peer = p;
        m_open = true;
        m_lost = false;
        m_failure = LineFailure::None;
        m_detail.clear();
        m_ports->record(m_name, LineEvent{LineEvent::Open, now(), {}, {}, 0});
        m_peer->opened(name);
        return true;
    }

    void close() override
    {
        // Tests m_open rather than usable(), so a line whose peer hung up still records its Close
        // and gives the name back.
        if (!m_open)
            return;
        m_open = false;
        if (m_ports) {
            m_ports->record(m_name, LineEvent{LineEvent::Close, now(), {}, {}, 0});
            m_ports->release(m_name, this);
        }
        if (m_peer)
            m_peer->closed();
        m_peer = nullptr;
    }

    bool isOpen() const override { return m_open; }

    bool setQueues(std::uint32_t rx, std::uint32_t tx) override
    {
        if (!usable())
            return false;
        m_ports->noteQueues(m_name, rx, tx);
        return true;
    }

    bool purge(unsigned flags) override
    {
        if (!usable())
            return false;
        m_ports->record(m_name, LineEvent{LineEvent::Purge, now(), {}, {}, flags});
        m_peer->purged(flags);
        if (flags & kPurgeRxClear) {
            // Bytes the driver already held are gone, as on a real port.
            // Only what is there now: a peer that never stops still ends the purge.
            std::uint8_t sink[256];
            std::size_t left = m_peer->available(now());
            while (left > 0) {
                // When the peer hands over all it is asked for, 600 bytes go in takes of 256, 256
                // and 88. A take that yields nothing ends the loop, and the min below keeps left
                // from wrapping below zero.
                const std::size_t got = m_peer->take(sink, std::min(left, sizeof sink), now());
                if (got == 0)
                    break;
                left -= std::min(left, got);
            }
        }
        return true;
    }

    bool counts(std::uint32_t& input, std::uint32_t& output) override
    {
        input = 0;
        output = 0;
        if (!usable())
            return false;
        const std::size_t avail = m_peer->available(now());
        input = static_cast<std::uint32_t>(
            std::min<std::size_t>(avail, std::numeric_limits<std::uint32_t>::max()));
        output = m_peer->outputQueue(now());
        return true;
    }

    bool configure(const LineSettings& settings) override
    {
        if (!usable())
            return false;
        LineEvent e{LineEvent::Configure, now(), {}, settings, 0};
        m_ports->record(m_name, e);
        m_peer->configured(settings);
        return true;
    }

    bool setTimeouts(const LineTimeouts& timeouts) override
    {
        if (!usable())
            return false;
        // Time-outs are only noted for inspection; read does not consult them and returns with
        // whatever take gives at once.
        m_ports->noteTimeouts(m_name, timeouts);
        return true;
    }

    bool read(std::uint8_t* dst, std::size_t n, std::size_t& got) override
    {
        got = 0;
        if (!usable())
            return false;
        if (n > 0)
            got = m_peer->take(dst, n, now());
        return true;
    }

    bool write(const std::uint8_t* src, std::size_t n, std::size_t& written) override
    {
        written = 0;
        if (!usable())
            return false;
        // The min guards against a peer that accepts more than it was offered. When nothing is
        // accepted, the call still succeeds with written at 0 and no event is recorded.
        const std::size_t k = std::min(n, m_peer->accepts(n));
        if (k > 0) {
            m_ports->record(
                m_name,
                LineEvent{
                    LineEvent::Write, now(), std::string(reinterpret_cast<const char*>(src), k), {}, 0});
            m_peer->received(src, k, now());
        }
        written = k;
        return true;
    }

    void waitReadable(int ms) override
    {
        if (ms <= 0)
            return;
        VirtualClock* c = m_ports ? &m_ports->clock() : nullptr;
        if (!c) {
            korvel::clock().sleepMs(ms);
            return;
        }
        // An unusable line still lets the full wait pass, so a polling loop moves on towards its
        // deadline instead of spinning at one instant.
        if (!usable()) {
            c->sleepMs(ms);
            return;
        }
        const std::int64_t t = c->nowMs();
        if (m_peer->available(t) > 0)
            return;
        const std::int64_t next = m_peer->nextArrival(t);
        // At t = 100 with ms = 50, an arrival at 120 gives a sleep of 20, while one at 170, or -1
        // for none, gives the full 50. A hang-up due in between does not shorten the sleep.
        if (next > t && next < t + ms)
            c->sleepMs(static_cast<int>(next - t));
        else
            c->sleepMs(ms);
    }

    LineFailure failure() const override { return m_failure; }
    std::string failureDetail() const override { return m_detail; }

private:
    std::int64_t now() const { return m_ports ? m_ports->clock().nowMs() : korvel::clock().nowMs(); }

    bool fail(LineFailure f, const char* detail)
    {
        m_failure = f;
        m_detail = detail;
        return false;
    }

    // An open line whose peer is still there; a hang-up is noticed once.
    bool usable()
    {
        if (!m_open || !m_peer || !m_ports)
            return false;
        if (m_lost)
            return false;
        // m_lost sticks until a later open succeeds, which needs a close first because m_open
        // stays true. While it is set, replies still queued in the peer cannot be read through
        // this line.
        if (m_peer->hungUp(now())) {
            m_lost = true;
            fail(LineFailure::Lost, "the far side hung up");
            return false;
        }
        return true;
    }

    FakePorts* m_ports;
    LinePeer* m_peer = nullptr;
    std::string m_name;
    bool m_open = false;
    bool m_lost = false;
    LineFailure m_failure = LineFailure::None;
    std::string m_detail;
};

// ------------------------------------------------------------------- FakePorts

FakePorts::FakePorts(VirtualClock& clock) : m_clock(clock), m_previous(serialLineFactory())
{
    // m_previous was already saved by the initialiser list. The lambda captures this, so the
    // destructor has to replace the factory before the object goes.
    setSerialLineFactory(
        [this]() -> std::unique_ptr<SerialLine> { return std::make_unique<FakeLine>(this); });
}

FakePorts::~FakePorts()
{
    setSerialLineFactory(std::move(m_previous));
    // cutOff leaves m_lines untouched, so the iteration stays valid, and lines destroyed later
    // skip detach on the dead registry.
    for (FakeLine* line : m_lines)
        line->cutOff();
}

// A line already open keeps its old peer, since the lookup happens only in open. Refusals and
// claims on the name are left as they were.
void FakePorts::add(const std::string& systemName, LinePeer* peer)
{
    const std::string key = lowered(systemName);
    m_peers[key] = peer;
    // A new device on the port: its record starts empty.
    m_events.erase(key);
    m_timeouts.erase(key);
    m_queues.erase(key);
}

void FakePorts::refuse(const std::string& systemName, LineFailure failure)
{
    m_refused[lowered(systemName)] = failure;
}

const std::vector<LineEvent>& FakePorts::events(const std::string& systemName) const
{
    auto it = m_events.find(lowered(systemName));
    // The reference for a port with a record follows later events but dies when add() erases the
    // entry; for a port without one it stays on the shared empty list.
    return it == m_events.end() ? noEvents() : it->second;
}

std::string FakePorts::written(const std::string& systemName) const
{
    std::string out;
    for (const LineEvent& e : events(systemName))
        if (e.kind == LineEvent::Write)
            out += e.bytes;
    return out;
}

LineTimeouts FakePorts::lastTimeouts(const std::string& systemName) const
{
    auto it = m_timeouts.find(lowered(systemName));
    return it == m_timeouts.end() ? LineTimeouts{} : it->second;
}

std::pair<std::uint32_t, std::uint32_t> FakePorts::lastQueues(const std::string& systemName) const
{
    auto it = m_queues.find(lowered(systemName));
    return it == m_queues.end() ? std::pair<std::uint32_t, std::uint32_t>{0, 0} : it->second;
}

bool FakePorts::isOpen(const std::string& systemName) const
{
    return m_openLines.count(lowered(systemName)) > 0;
}

LinePeer* FakePorts::peer(const std::string& systemName) const
{
    auto it = m_peers.find(lowered(systemName));
    return it == m_peers.end() ? nullptr : it->second;
}

LineFailure FakePorts::refused(const std::string& systemName) const
{
    auto it = m_refused.find(lowered(systemName));
    return it == m_refused.end() ? LineFailure::None : it->second;
}

void FakePorts::record(const std::string& systemName, LineEvent e)
{
    m_events[lowered(systemName)].push_back(std::move(e));
}

void FakePorts::noteTimeouts(const std::string& systemName, const LineTimeouts& t)
{
    m_timeouts[lowered(systemName)] = t;
}

void FakePorts::noteQueues(const std::string& systemName, std::uint32_t rx, std::uint32_t tx)
{
    m_queues[lowered(systemName)] = {rx, tx};
}

bool FakePorts::claim(const std::string& systemName, FakeLine* line)
{
    return m_openLines.emplace(lowered(systemName), line).second;
}

void FakePorts::release(const std::string& systemName, FakeLine* line)
{
    auto it = m_openLines.find(lowered(systemName));
    // The owner check keeps a line from freeing a claim held by another.
    if (it != m_openLines.end() && it->second == line)
        m_openLines.erase(it);
}

} // namespace korvel::test
