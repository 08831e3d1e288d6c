#pragma once
// The records of the service history as the stores give and take them.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace korvel::history {

// The printer's state as the readout shows it.
struct Readout {
    std::string time; // yyyy-MM-dd HH:mm:ss of the computer
    std::string port;
    int speed = 0;
    std::string type;
    std::string firmware;
    std::string mode;
    std::string uniqueNumber;
    std::string clock;
    std::array<std::string, 7> vat; // A..G as shown
};

// One service operation as it is recorded.
struct Operation {
    std::string kind; // "readout", "header", "vat", "clock", "daily-report", ...
    std::string time; // yyyy-MM-dd HH:mm:ss of the computer
    std::string port;
    int speed = 0;
    std::string result;             // "ok", or what went wrong
    std::string uniqueNumber;       // empty: the device of the latest readout
    std::int64_t beforeReadout = 0; // 0: none; otherwise a RecordReadout result
    std::int64_t afterReadout = 0;
    std::string exchange; // the recorded exchange, one line per frame
    std::string detail;   // e.g. the name of the file sent
};

struct DeviceRow {
    std::int64_t id = 0;
    std::string uniqueNumber;
    std::string model;
    std::string firmware;
    std::string firstSeen;
    std::string lastSeen;
    int operations = 0;
    bool fromOthers = false; // holds records of another installation
};

struct OperationRow {
    std::int64_t id = 0;
    std::int64_t visit = 0;
    std::string kind;
    std::string time;
    std::string port;
    int speed = 0;
    std::string result;
    std::optional<Readout> before;
    std::optional<Readout> after;
    std::string exchange;
    std::string detail;
    std::string uuid;
    std::string installation; // who recorded it
    bool synced = false;      // the server has it (or it came from there)
};

} // namespace korvel::history
