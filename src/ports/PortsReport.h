#pragma once
// The serial ports report as the ports report window and `korvel-cli ports`
// show it: a discovery object of its own (never the program-wide port list),
// enumerated for the present or all installed ports, its records printed by
// AppendReport and the text split into lines, one list entry each.

#include <string>
#include <vector>

#include "link/Ibuffer.h"

namespace korvel {

struct PortsReport {
    std::vector<std::u16string> lines;
    int count = 0;           // records listed
    bool enumerated = false; // Enumerate's result
    bool errorFlag = false;
    std::string errorText; // CP1250, CR LF lines
};

// Splits report text into lines. Each byte goes through one ConversionClass,
// so the code page it detects holds for the rest of the text. CR or LF ends
// a line, and the other one right behind it belongs to the same line end
// (CR LF and LF CR are one end, CR CR and LF LF two); every ended line is
// kept, also an empty one; a last line without an end is kept unless empty.
std::vector<std::u16string> SplitReportLines(const iBuffer& text);

// A report line in UTF-8 (for the terminal).
std::string ReportLineUtf8(const std::u16string& line);

// One report over the device source in force (makeDeviceSource).
PortsReport MakePortsReport(bool allClasses);

} // namespace korvel
