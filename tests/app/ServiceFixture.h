#pragma once
// The service procedures against the in-process virtual printer on com3, in
// virtual time: the main window's state as a plain double with the entity
// fields and fiscalization boxes, the printer connected as at start, and the
// frames each procedure wrote.

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "Frames.h"
#include "SimPeer.h"
#include "app/ProcedureContext.h"
#include "connection/TestWindow.h"
#include "ports/DeviceSource.h"
#include "ports/Usbclass.h"

namespace korvel::test {

// The ESC P ... ESC \ frames in the bytes, in order.
inline std::vector<std::string> FramesIn(const std::string& bytes)
{
    std::vector<std::string> frames;
    std::size_t at = 0;
    while ((at = bytes.find("\x1bP", at)) != std::string::npos) {
        const std::size_t end = bytes.find("\x1b\\", at + 2);
        if (end == std::string::npos)
            break;
        frames.push_back(bytes.substr(at, end + 2 - at));
        at = end + 2;
    }
    return frames;
}

// A clock request of the computer's date (2009-05-17, the virtual clock's) at any time of day.
inline bool IsClockFrame(const std::string& frame)
{
    static const std::regex clock("\x1bP9;5;17;14;[0-9]+;[0-9]+\\$c[0-9A-F]{2}\x1b\\\\");
    return std::regex_match(frame, clock);
}

class ServiceFixture : public ::testing::Test {
protected:
    explicit ServiceFixture(sim::PrinterOptions options = {}) : sim(std::move(options)) {}

    void SetUp() override
    {
        setDeviceSourceFactory(
            [] { return std::make_unique<FixedDeviceSource>(std::vector<DeviceFacts>{}); });
        ASSERT_TRUE(PortList().Enumerate());
        ports.add("com3", &sim);
        for (int n = 1; n <= 8; ++n) {
            window.fields.add("Line" + std::to_string(n));
            window.fields.add("BLine" + std::to_string(n), "0");
            window.fields.add("CLine" + std::to_string(n), "1");
        }
        for (char letter : std::string("ABCDEFG"))
            window.fields.add(std::string("E_Vat") + letter);
        window.fields.add("ENIP");
        for (const char* box : {"FHeaderCheck", "FDateCheck", "FVatCheck"})
            window.fields.add(box, "1");
        window.printer.SetPort("com3", 9600);
    }
    void TearDown() override { setDeviceSourceFactory({}); }

    // Connects as the main window does at start (type, clock, generation, model).
    void connect()
    {
        window.portName = "com3";
        window.speed = 9600;
        ASSERT_EQ(ConnectPrinter(window), 1);
        mark();
    }
    void mark() { m_mark = ports.written("com3").size(); }
    // Bytes written since the last mark.
    std::string sent()
    {
        const std::string all = ports.written("com3");
        const std::string s = all.substr(m_mark);
        m_mark = all.size();
        return s;
    }
    void setEntity(const std::vector<std::string>& lines, const std::vector<std::string>& rates,
                   const std::string& nip)
    {
        for (std::size_t i = 0; i < lines.size(); ++i)
            window.fields.setFieldText("Line" + std::to_string(i + 1), lines[i]);
        for (std::size_t i = 0; i < rates.size(); ++i)
            window.fields.setFieldText(std::string("E_Vat") + static_cast<char>('A' + i), rates[i]);
        window.fields.setFieldText("ENIP", nip);
    }
    ProcedureContext context() { return {window.printer, window.fields, window.dialogs, window.Caption()}; }
    std::vector<std::string> messages() const { return window.dialogs.messages(); }

    VirtualClock clock;
    FakePorts ports{clock};
    SimPeer sim;
    TestWindow window;

private:
    std::size_t m_mark = 0;
};

} // namespace korvel::test
