#pragma once
// USB vendor identifier of the printer family's USB interfaces. The automatic
// printer search probes only discovered ports that carry it.

namespace korvel {

constexpr int kFamilyUsbVendorId = 0xF15C;
constexpr const char* kFamilyUsbVendorIdText = "F15C";

} // namespace korvel
