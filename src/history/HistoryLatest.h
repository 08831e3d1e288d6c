#pragma once
// The latest readout the history holds of one device, read without the
// store's write connection: a command that names the printer by its unique
// number alone takes its before-state from there instead of reading the
// whole printer again.

#include <cstdint>
#include <string>

namespace korvel::history {

// The id of the latest readout of the device with `uniqueNumber` in the
// history database at `path`; 0 when the file, the device or a readout of it
// is missing, or the file cannot be read as a history of this schema.
std::int64_t LatestReadoutOf(const std::string& path, const std::string& uniqueNumber);

} // namespace korvel::history
