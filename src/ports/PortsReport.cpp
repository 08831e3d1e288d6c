/*
 * Runs one port discovery and packs its outcome into a plain report. The discovery's 8-bit report
 * text is split into UTF-16 lines, and a separate helper turns such a line into UTF-8 for output.
 */
#include "ports/PortsReport.h"

#include "link/Conversion.h"
#include "ports/Usbclass.h"

namespace korvel {

std::vector<std::u16string> SplitReportLines(const iBuffer& text)
{
    std::vector<std::u16string> lines;
    ConversionClass conversion;
    // Unsigned bytes keep values above 0x7F from turning negative.
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.Data());
    const std::size_t size = static_cast<std::size_t>(text.Length());
    std::u16string line;
    for (std::size_t i = 0; i < size; ++i) {
        const unsigned char b = bytes[i];
        if (b == '\r' || b == '\n') {
            // Two different break characters in a row end one line, two equal ones end two:
            // "a\r\nb" gives two lines, "a\n\nb" three with an empty one between.
            if (i + 1 < size && (bytes[i + 1] == '\r' || bytes[i + 1] == '\n') && bytes[i + 1] != b)
                ++i;
            lines.push_back(line);
            line.clear();
            continue;
        }
        line.push_back(conversion.ToUnicode(b));
    }
    // Text after the last break is kept as a line; a text ending in a break gets no extra empty
    // one.
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

std::string ReportLineUtf8(const std::u16string& line)
{
    std::string out;
    for (std::size_t i = 0; i < line.size(); ++i) {
        char32_t c = line[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < line.size() && line[i + 1] >= 0xDC00 &&
            line[i + 1] <= 0xDFFF) {
            // Joins a surrogate pair into one code point: D83D DE00 becomes 1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (line[i + 1] - 0xDC00);
            ++i;
        }
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            // For example U+0105 becomes the bytes C4 85.
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// A failed enumeration does not cut this short: lines, count and error details are still filled
// in. They are taken after AppendReport, while the local discovery object exists.
PortsReport MakePortsReport(bool allClasses)
{
    PortsReport report;
    UsbClass discovery;
    discovery.allClasses = allClasses;
    report.enumerated = discovery.Enumerate();
    discovery.AppendReport();
    report.lines = SplitReportLines(discovery.reportText());
    report.count = discovery.Count();
    report.errorFlag = discovery.errorFlag();
    report.errorText = discovery.errorText().ToString();
    return report;
}

} // namespace korvel
