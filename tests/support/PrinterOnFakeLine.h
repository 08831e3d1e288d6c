#pragma once
// The printer object on the fake line in virtual time: a scripted peer on
// com3, every exchange log line recorded, the question/answer switch on and
// the port open.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FakeLine.h"
#include "VirtualClock.h"
#include "link/Drukarka.h"
#include "link/Loging.h"

namespace korvel::test {

// A log target that keeps every line.
struct LogRecorder : LogSink {
    std::vector<std::string> lines;
    void addLine(const std::string& line) override { lines.push_back(line); }
};

class PrinterOnFakeLine : public ::testing::Test {
protected:
    void SetUp() override
    {
        ports.add("com3", &peer);
        printer.SetPort("COM3", 9600);
        printer.Log().SetTextArea(&log);
        printer.SetQuestionAnswer(true);
        ASSERT_TRUE(printer.OpenPort());
    }
    // Every byte the printer object wrote to the line.
    std::string written() const { return ports.written("com3"); }

    VirtualClock clock;
    FakePorts ports{clock};
    ScriptedPeer peer;
    LogRecorder log;
    DrukarkaClass printer;
};

} // namespace korvel::test
