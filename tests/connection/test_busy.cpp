// What the tool shows while it is busy with the printer (busy scopes, the
// exchange guard, the probe and the connection), and the exchange guard's
// own rules, on the fake line in virtual time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FakeLine.h"
#include "Seams.h"
#include "SimPeer.h"
#include "TestWindow.h"
#include "VirtualClock.h"
#include "connection/Fiscalbiblio.h"
#include "link/PrinterExchange.h"
#include "platform/Busy.h"

using namespace korvel::test;

namespace {

using Events = std::vector<std::string>;

TEST(BusyScope, NestedScopesShowTheInnermostLineAndEndOnce)
{
    BusyRecorder busy;
    {
        korvel::BusyScope outer("zewnętrzny");
        {
            korvel::BusyScope inner("wewnętrzny");
            EXPECT_EQ(busy.line, "wewnętrzny");
            inner.setText("inny");
            outer.setText("zewnętrzny 2"); // not the innermost: not shown yet
            EXPECT_EQ(busy.line, "inny");
        }
        EXPECT_EQ(busy.line, "zewnętrzny 2");
        EXPECT_EQ(korvel::busyDepth(), 1);
    }
    EXPECT_EQ(busy.events, (Events{"begin", "zewnętrzny", "wewnętrzny", "inny", "zewnętrzny 2", "end"}));
    EXPECT_EQ(busy.depth, 0);
    EXPECT_EQ(korvel::busyDepth(), 0);
}

TEST(BusyScope, OuterScopeEndingFirstKeepsTheInnerOne)
{
    BusyRecorder busy;
    auto* outer = new korvel::BusyScope("a");
    {
        korvel::BusyScope inner("b");
        delete outer;
        EXPECT_EQ(busy.depth, 1);
        EXPECT_EQ(busy.line, "b");
    }
    EXPECT_EQ(busy.events, (Events{"begin", "a", "b", "end"}));
}

TEST(BusyScope, PortTexts)
{
    EXPECT_EQ(korvel::busyPortText("Szukam drukarki", "com3", 9600), "Szukam drukarki: com3, 9600 bodów…");
    EXPECT_EQ(korvel::busyPortText("Szukam drukarki", "com3", -1), "Szukam drukarki: com3…");
    EXPECT_EQ(korvel::busyPortText("Szukam drukarki", "", 9600), "Szukam drukarki…");
}

struct ExchangeFixture : ::testing::Test {
    VirtualClock clock;
    FakePorts ports{clock};
    ScriptedPeer peer;
    DrukarkaClass printer;
    BusyRecorder busy;

    void SetUp() override
    {
        ports.add("com3", &peer);
        printer.SetPort("com3", 19200);
    }
    // Whether the line was opened more often than closed.
    bool portOpen() const
    {
        int open = 0;
        for (const LineEvent& e : ports.events("com3"))
            open += e.kind == LineEvent::Open ? 1 : e.kind == LineEvent::Close ? -1 : 0;
        return open > 0;
    }
};

// The one re-entry guard: a held flag is left as it is (its holder gives it
// back), a taken one is given back however the scope ends, and a released
// guard takes it again only when it is free.
TEST(ReentryGuard, TakesOnlyAFreeFlagAndGivesBackOnlyWhatItTook)
{
    bool flag = true;
    {
        const korvel::ReentryGuard second(flag);
        EXPECT_FALSE(second);
    }
    EXPECT_TRUE(flag);

    flag = false;
    {
        korvel::ReentryGuard first(flag);
        EXPECT_TRUE(first);
        EXPECT_TRUE(flag);
        first.release();
        EXPECT_FALSE(flag);
        flag = true; // someone else took it meanwhile
        EXPECT_FALSE(first.take());
        flag = false;
        EXPECT_TRUE(first.take());
    }
    EXPECT_FALSE(flag);
}

TEST_F(ExchangeFixture, HoldsFlagPortAndBusyLineUntilItEnds)
{
    {
        PrinterExchange exchange(printer);
        ASSERT_TRUE(exchange);
        EXPECT_TRUE(exchange.portOpened());
        EXPECT_TRUE(printer.InExchange());
        EXPECT_TRUE(portOpen());
        EXPECT_EQ(busy.line, "Wymiana z drukarką: com3, 19200 bodów…");

        // A second handler meanwhile gets nothing and changes nothing.
        PrinterExchange second(printer);
        EXPECT_FALSE(second);
        EXPECT_FALSE(second.resume());
        second.end();
        EXPECT_TRUE(printer.InExchange());
        EXPECT_TRUE(portOpen());
    }
    EXPECT_FALSE(printer.InExchange());
    EXPECT_FALSE(portOpen());
    EXPECT_EQ(busy.events, (Events{"begin", "Wymiana z drukarką: com3, 19200 bodów…", "end"}));
}

TEST_F(ExchangeFixture, PauseAroundAMessageBoxLetsGoOfEverything)
{
    PrinterExchange exchange(printer);
    exchange.pause();
    EXPECT_FALSE(printer.InExchange());
    EXPECT_FALSE(portOpen());
    EXPECT_EQ(busy.depth, 0);

    // Another exchange ran while the box was open and is still running.
    printer.SetInExchange(true);
    EXPECT_FALSE(exchange.resume());
    printer.SetInExchange(false);

    EXPECT_TRUE(exchange.resume());
    EXPECT_TRUE(printer.InExchange());
    EXPECT_TRUE(portOpen());
    EXPECT_EQ(busy.depth, 1);
    exchange.end();
    EXPECT_FALSE(printer.InExchange());
    EXPECT_FALSE(portOpen());
    EXPECT_EQ(busy.depth, 0);
}

TEST_F(ExchangeFixture, PortThatDoesNotOpenStillCountsAsStarted)
{
    ports.refuse("com3", korvel::LineFailure::Busy);
    PrinterExchange exchange(printer);
    EXPECT_TRUE(exchange);
    EXPECT_FALSE(exchange.portOpened());
    EXPECT_TRUE(printer.InExchange());
}

TEST_F(ExchangeFixture, LeaveModeTouchesNoPort)
{
    {
        PrinterExchange exchange(printer, PrinterExchange::Port::Leave);
        EXPECT_TRUE(printer.InExchange());
    }
    EXPECT_FALSE(printer.InExchange());
    EXPECT_TRUE(ports.openAttempts().empty());
}

// A dialogs double that notes whether the tool showed itself busy while a
// message box waited for the user.
struct BusyAwareDialogs : ScriptedDialogs {
    int depthAtBox = -1;
    korvel::DialogAnswer message(const std::string& title, const std::string& text,
                                 korvel::DialogButtons buttons, korvel::DialogIcon icon) override
    {
        depthAtBox = korvel::busyDepth();
        return ScriptedDialogs::message(title, text, buttons, icon);
    }
};

struct ConnectBusyFixture : ::testing::Test {
    VirtualClock clock;
    FakePorts ports{clock};
    TestWindow window;
    BusyRecorder busy;
    // No discovered port: the plain path at each speed.
    DeviceSourceScope source{[] { return std::make_unique<korvel::FixedDeviceSource>(); }};

    void SetUp() override { ASSERT_TRUE(PortList().Enumerate()); }

    static korvel::sim::PrinterOptions profile(korvel::sim::Model model, int speed)
    {
        korvel::sim::PrinterOptions o;
        o.model = model;
        o.speed = speed;
        return o;
    }
    int begins() const
    {
        int n = 0;
        for (const std::string& e : busy.events)
            n += e == "begin" ? 1 : 0;
        return n;
    }
};

TEST_F(ConnectBusyFixture, SearchNamesEachPortAndSpeedAndEndsOnce)
{
    SimPeer printer(profile(korvel::sim::Model::Strada, 19200));
    ports.add("com3", &printer);
    window.portName = "com3";
    EXPECT_EQ(ConnectPrinter(window), kProbeFiscalPrinter);
    EXPECT_TRUE(busy.showed("Szukam drukarki: com3, 9600 bodów…"));
    EXPECT_TRUE(busy.showed("Szukam drukarki: com3, 19200 bodów…"));
    EXPECT_FALSE(busy.showed("Szukam drukarki: com3, 38400 bodów…"));
    EXPECT_TRUE(busy.showed("Czytam dane drukarki: com3, 19200 bodów…"));
    // One busy stretch over the whole connection.
    EXPECT_EQ(begins(), 1);
    EXPECT_EQ(busy.events.back(), "end");
    EXPECT_EQ(korvel::busyDepth(), 0);
}

TEST_F(ConnectBusyFixture, CopyDeviceBoxWaitsWhileNothingIsBusy)
{
    SimPeer copy(profile(korvel::sim::Model::CopyDevice, 19200));
    ports.add("com3", &copy);
    BusyAwareDialogs dialogs;
    struct Window : TestWindow {
        BusyAwareDialogs* boxes = nullptr;
        korvel::Dialogs& Dialogs() override { return *boxes; }
    } w;
    w.boxes = &dialogs;
    w.portName = "com3";
    EXPECT_EQ(ConnectPrinter(w), kProbeCopyDevice);
    EXPECT_EQ(dialogs.depthAtBox, 0);
    EXPECT_FALSE(w.printer.InExchange());
    EXPECT_EQ(busy.depth, 0);
}

TEST_F(ConnectBusyFixture, RefusedConnectionShowsNothing)
{
    window.printer.SetInExchange(true);
    EXPECT_EQ(ConnectPrinter(window), 0);
    EXPECT_TRUE(busy.events.empty());
}

} // namespace
