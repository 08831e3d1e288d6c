// What the procedures record: a fiscalization of the in-process virtual
// printer (one device, its visit, the operations in order, the before-state
// in training mode and the after-state in fiscal mode, the frames exactly as
// they went over the line), and the readout and refusals around it.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "Frames.h"
#include "app/Fiscalization.h"
#include "app/HeaderRates.h"
#include "app/Reports.h"
#include "app/ServiceFixture.h"
#include "history/HistoryRecorder.h"
#include "history/HistoryStore.h"

using namespace korvel::test;
using korvel::history::HistoryRecorder;
using korvel::history::HistoryStore;

namespace {

// The bytes of the question lines of a recorded exchange, in order.
std::string questionBytes(const std::string& exchange)
{
    std::string bytes;
    std::size_t at = 0;
    while (at < exchange.size()) {
        std::size_t end = exchange.find('\n', at);
        if (end == std::string::npos)
            end = exchange.size();
        const std::string line = exchange.substr(at, end - at);
        at = end + 1;
        const std::string marker = "> Zapytanie: ";
        const std::size_t q = line.find(marker);
        if (q == std::string::npos)
            continue;
        iBuffer text(std::string_view(line).substr(q + marker.size()));
        text.Unescape();
        bytes += text.ToString();
    }
    return bytes;
}

class HistoryRecording : public ServiceFixture {
protected:
    void SetUp() override
    {
        ServiceFixture::SetUp();
        dir = std::filesystem::path(::testing::TempDir()) /
              ("recording-" + std::to_string(::getpid()) + "-" +
               std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        ASSERT_TRUE(store.Open((dir / HistoryStore::kFileName).string())) << store.LastError();
        window.printer.SetObserver(&recorder);
        // The log monitor is closed: the history still gets every line.
        window.printer.SetQuestionAnswer(false);
        window.printer.Log().SetLineField(&answerField);
    }
    void TearDown() override
    {
        store.Close();
        std::filesystem::remove_all(dir);
        ServiceFixture::TearDown();
    }

    struct Lines : LogSink {
        void addLine(const std::string& line) override { lines.push_back(line); }
        std::vector<std::string> lines;
    };

    std::filesystem::path dir;
    HistoryStore store;
    HistoryRecorder recorder{store};
    Lines answerField;
};

TEST_F(HistoryRecording, AFiscalizationKeepsItsStepsStatesAndFrames)
{
    connect();
    setEntity({"FIRMA", "ADRES"}, {"23", "8", "5", "0", "zw", "nak", "nak"}, "123-45-67-890");
    const std::size_t before = ports.written("com3").size();
    FiskalizacjaProcedure(window);
    const std::string onTheLine = ports.written("com3").substr(before);
    ASSERT_TRUE(sim->fiscal());

    const auto devices = store.Devices();
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].uniqueNumber, "KRV00012345");
    EXPECT_EQ(devices[0].operations, 2);
    const auto ops = store.Operations("KRV00012345");
    ASSERT_EQ(ops.size(), 2u);
    EXPECT_EQ(ops[0].kind, "readout");
    EXPECT_EQ(ops[1].kind, "fiscalization");
    EXPECT_EQ(ops[0].visit, ops[1].visit);
    EXPECT_EQ(ops[1].result, "ok");
    EXPECT_EQ(ops[1].port, "com3");
    EXPECT_EQ(ops[1].speed, 9600);
    ASSERT_TRUE(ops[0].after.has_value());
    EXPECT_EQ(ops[0].after->mode, "Tryb szkoleniowy.");
    ASSERT_TRUE(ops[1].before && ops[1].after);
    EXPECT_EQ(ops[1].before->mode, "Tryb szkoleniowy.");
    EXPECT_EQ(ops[1].after->mode, "Tryb fiskalny.");
    EXPECT_EQ(ops[1].after->vat[0], "23.00");

    // Every step in order, each with its result.
    const std::string x = "\n" + ops[1].exchange;
    std::size_t at = 0;
    for (const char* step :
         {"-- daily-report 2009-05-17 14:", "-- daily-report: ok", "-- header", "-- header: ok",
          "-- clock czas komputera", "-- clock: ok", "-- nip 123-45-67-890", "-- nip: ok",
          "-- clock czas komputera", "-- clock: ok", "-- vat", "-- vat: ok", "-- daily-report 2009.05.17",
          "-- daily-report: ok", "-- readout", "-- readout: ok"}) {
        const std::size_t found = x.find(std::string("\n") + step, at);
        ASSERT_NE(found, std::string::npos) << step << "\n" << x;
        at = found + 1;
    }
    // The frames as on the line: all of it, but for the probe of the printer
    // search (its own port object) between the procedure and the readout.
    const std::string q = questionBytes(x);
    std::size_t same = 0;
    while (same < q.size() && same < onTheLine.size() && q[same] == onTheLine[same])
        ++same;
    ASSERT_GT(same, 0u);
    const std::string rest = q.substr(same);
    ASSERT_GE(onTheLine.size(), rest.size());
    EXPECT_EQ(onTheLine.substr(onTheLine.size() - rest.size()), rest);
    EXPECT_EQ(onTheLine[same], '\x10') << "the gap is the probe's status query";
    EXPECT_NE(q.find(CheckedFrame("1$fNIP 123-45-67-890\xFF")), std::string::npos);
    // The answers are there too.
    EXPECT_NE(x.find("> Odpowiedź: "), std::string::npos);

    // With the monitor closed the Answer field saw none of the question lines.
    for (const std::string& line : answerField.lines)
        EXPECT_EQ(line.find("Zapytanie"), std::string::npos) << line;
    EXPECT_FALSE(window.printer.RecordingLines());
    EXPECT_EQ(window.printer.Log().Recorder(), nullptr);
}

TEST_F(HistoryRecording, RefusalsAreRecordedAndNothingBeforeTheFirstReadout)
{
    // No readout yet: the printer is unknown, nothing can be kept.
    setEntity({"FIRMA"}, {"23", "8", "5", "0", "zw", "nak", "nak"}, "1");
    WriteHeader(context());
    EXPECT_TRUE(store.Devices().empty());

    connect();
    window.fields.setFieldText("E_VatC", "abc");
    EXPECT_FALSE(WriteVatRates(context()));
    window.dialogs.answer(korvel::DialogAnswer::Ok);
    EXPECT_TRUE(WriteHeader(context()));
    const auto ops = store.Operations("KRV00012345");
    ASSERT_EQ(ops.size(), 3u);
    EXPECT_EQ(ops[1].kind, "vat");
    EXPECT_EQ(ops[1].result, "odrzucono: stawka C");
    EXPECT_EQ(ops[1].exchange, "");
    EXPECT_EQ(ops[2].kind, "header");
    EXPECT_EQ(ops[2].result, "ok");
    EXPECT_EQ(ops[2].before->uniqueNumber, "KRV00012345");
    EXPECT_FALSE(ops[2].after.has_value());
    EXPECT_EQ(questionBytes(ops[2].exchange), CheckedFrame("0$f" + std::string(17, ' ') + "FIRMA\r\xFF"));
}

TEST_F(HistoryRecording, AnOperationThatCouldNotStartIsNotRecorded)
{
    connect();
    window.printer.SetInExchange(true);
    EXPECT_FALSE(PrintTestReceipt(context()));
    window.printer.SetInExchange(false);
    EXPECT_EQ(store.Operations("KRV00012345").size(), 1u);
}

} // namespace
