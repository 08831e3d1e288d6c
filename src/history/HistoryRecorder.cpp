#include "history/HistoryRecorder.h"

#include <cstdio>

#include "platform/Clock.h"

namespace korvel::history {

namespace {

// What the readout shows when the printer did not give its unique number.
bool knownNumber(const std::string& number)
{
    return !number.empty() && number != "Brak";
}

} // namespace

std::string HistoryTimeNow()
{
    const LocalTime t = clock().localNow();
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                  t.minute, t.second);
    return text;
}

void HistoryRecorder::addLine(const std::string& line)
{
    for (Open& open : m_open)
        open.operation.exchange += line + "\n";
}

void HistoryRecorder::OperationStarted(const std::string& kind, const std::string& port, int speed,
                                       const std::string& detail)
{
    if (!m_open.empty()) {
        addLine("-- " + kind + (detail.empty() ? "" : " " + detail));
        // A step adds no record of its own; it only needs a place on the stack.
        m_open.push_back({});
        m_open.back().operation.kind = kind;
        return;
    }
    Open open;
    open.operation.kind = kind;
    open.operation.detail = detail;
    open.operation.time = HistoryTimeNow();
    open.operation.port = port;
    open.operation.speed = speed;
    open.operation.beforeReadout = m_latestReadout;
    open.device = m_device;
    m_open.push_back(std::move(open));
}

void HistoryRecorder::ReadoutTaken(const PrinterState& state)
{
    if (!knownNumber(state.uniqueNumber)) {
        m_device.clear();
        m_latestReadout = 0;
        // A readout that did not name the printer cannot be kept.
        if (!m_open.empty() && m_open.front().operation.kind == kKindReadout)
            m_open.front().device.clear();
        return;
    }
    Readout r;
    r.time = HistoryTimeNow();
    r.port = state.port;
    r.speed = state.speed;
    r.type = state.type;
    r.firmware = state.firmware;
    r.mode = state.mode;
    r.uniqueNumber = state.uniqueNumber;
    r.clock = state.clock;
    r.vat = state.vat;
    const std::int64_t id = m_store.RecordReadout(r);
    m_device = state.uniqueNumber;
    m_latestReadout = id;
    if (!m_open.empty()) {
        Open& outer = m_open.front();
        if (outer.operation.kind == kKindReadout && outer.device != m_device) {
            // Another printer than the one read before: no before-state of its own yet.
            outer.operation.beforeReadout = 0;
            outer.device = m_device;
        }
        // A readout of another printer is no after-state of this one's operation.
        if (outer.device.empty() || outer.device == m_device) {
            outer.device = m_device;
            outer.operation.afterReadout = id;
        }
    }
}

void HistoryRecorder::OperationEnded(const std::string& result)
{
    if (m_open.empty())
        return;
    Open open = std::move(m_open.back());
    m_open.pop_back();
    if (!m_open.empty()) {
        addLine("-- " + open.operation.kind + ": " + (result.empty() ? "pominięto" : result));
        return;
    }
    if (result.empty() || open.device.empty())
        return;
    open.operation.result = result;
    open.operation.uniqueNumber = open.device;
    m_store.RecordOperation(open.operation);
}

} // namespace korvel::history
