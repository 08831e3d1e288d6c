#pragma once
// Small histories for the protocol tests: readouts, an exchange line of a
// question frame as the printer object logs it, and a device row.

#include <string>

#include "Frames.h"
#include "history/HistoryStore.h"
#include "link/CodePage.h"

namespace korvel::test {

inline history::Readout readoutOf(const std::string& mode, const std::string& clock,
                                  const std::string& firmware = "3.10")
{
    history::Readout r;
    r.time = "2026-12-18 10:00:00";
    r.port = "com3";
    r.speed = 9600;
    r.type = "KORVEL STRADA";
    r.firmware = firmware;
    r.mode = mode;
    r.uniqueNumber = "KRV00012345";
    r.clock = clock;
    r.vat = {"23.00", "8.00", "5.00", "0.00", "zw", "nakt", "nakt"};
    return r;
}

// The log line of a question frame whose payload is CP1250 text (sent in Mazovia).
inline std::string questionLine(const std::string& cp1250Payload)
{
    std::string mazovia = cp1250Payload;
    ToMazovia(mazovia.data(), mazovia.size());
    return "<com3><,> Zapytanie: " + escapedFrameOf(mazovia) + "\n";
}

inline history::OperationRow operationOf(std::int64_t id, std::int64_t visit, const std::string& kind,
                                         const std::string& time, const std::string& result = "ok")
{
    history::OperationRow op;
    op.id = id;
    op.visit = visit;
    op.kind = kind;
    op.time = time;
    op.port = "com3";
    op.speed = 9600;
    op.result = result;
    return op;
}

inline history::DeviceRow deviceOf(const std::string& number = "KRV00012345")
{
    history::DeviceRow d;
    d.id = 1;
    d.uniqueNumber = number;
    d.model = "KORVEL STRADA";
    d.firmware = "3.10";
    return d;
}

} // namespace korvel::test
