// Both fiscalization procedures against the virtual printer: the whole
// transcript of each, the questions, and where a refused or cancelled step
// stops them.
#include <gtest/gtest.h>

#include "ServiceFixture.h"
#include "app/Fiscalization.h"
#include "app/HeaderRates.h"
#include "app/Reports.h"

using namespace korvel::test;
using korvel::DialogAnswer;

namespace {

const std::string kNip = "123-45-67-890";
// The date is the printer's own, 2009-05-17, with the year cut to two digits. The same frame
// serves as the preliminary and the closing report.
const std::string kTodayReport = CheckedFrame("1;09;05;17#r");
// Both lines are centred: (40 - 5) / 2 = 17 spaces in whole numbers. A carriage return ends each
// line and \xFF ends the header.
const std::string kHeader =
    CheckedFrame("0$f" + std::string(17, ' ') + "FIRMA\r" + std::string(17, ' ') + "ADRES\r\xFF");
// Old form of the rates: the seven numbers after the leading 7 give the kind of each rate, 0 for a
// percentage, 2 for exempt and 1 for inactive. Exempt and inactive rates still take a place in the
// amounts, as 0.00.
const std::string kOldRates = CheckedFrame("7;0;0;0;0;2;1;1$p23.00/8.00/5.00/0.00/0.00/0.00/0.00/");

korvel::sim::PrinterOptions model(korvel::sim::Model m)
{
    korvel::sim::PrinterOptions o;
    o.model = m;
    return o;
}

// Stands for a clock frame in an expected list. expectFrames checks such an entry by its form with
// IsClockFrame, not by its exact text.
const char* const kClock = "<clock>";

} // namespace

class Fiscalization : public ServiceFixture {
protected:
    // The default argument lets GoogleTest construct this fixture without arguments, while a
    // derived fixture can pass another printer model to the base.
    explicit Fiscalization(korvel::sim::Model m = korvel::sim::Model::Strada) : ServiceFixture(model(m)) {}

    // The base version has to be called explicitly because this one overrides it. Every test then
    // starts with a connected printer, a valid two-line header, seven valid rates and a valid NIP,
    // so it changes only what it is about.
    void SetUp() override
    {
        ServiceFixture::SetUp();
        connect();
        setEntity({"FIRMA", "ADRES"}, {"23", "8", "5", "0", "zw", "nak", "nak"}, kNip);
    }
    void untick(const char* box) { window.fields.setFieldText(box, "0"); }
    // Runs the procedure; returns the service frames it sent before the
    // printer was read again, and whether it was read again.
    std::vector<std::string> run(bool& readAgain)
    {
        // The counter before the run; the readout counts as done only if it grows by exactly one.
        const int applied = window.fiscalApplied;
        FiskalizacjaProcedure(window);
        std::vector<std::string> frames = FramesIn(sent());
        // The readout starts with the probe's identification batch.
        const auto probe = std::find(frames.begin(), frames.end(), "\x1bP0#e89\x1b\\");
        // Needs both signs: the identification batch went out and the window took over the result.
        // It must be worked out before the erase below, which invalidates the iterator.
        readAgain = probe != frames.end() && window.fiscalApplied == applied + 1;
        // Cuts the readout off, leaving the service frames. If no probe was sent the iterator is
        // the end, and nothing is removed.
        frames.erase(probe, frames.end());
        return frames;
    }
    // The size check guards the indexing below. ASSERT_EQ leaves only this helper, so the calling
    // test goes on with its remaining checks; it also requires the helper to return void.
    static void expectFrames(const std::vector<std::string>& frames, const std::vector<std::string>& expected)
    {
        ASSERT_EQ(frames.size(), expected.size());
        for (std::size_t i = 0; i < frames.size(); ++i) {
            if (expected[i] == kClock)
                EXPECT_TRUE(IsClockFrame(frames[i])) << "frame " << i;
            else
                EXPECT_EQ(frames[i], expected[i]) << "frame " << i;
        }
    }
};

TEST_F(Fiscalization, OlderProcedureWithAllBoxesTicked)
{
    bool readAgain = false;
    // In the older procedure the NIP request comes before the rates, and the clock is set on both
    // sides of it. The closing report comes last, after the rates were confirmed.
    expectFrames(run(readAgain), {kTodayReport, kHeader, kClock, CheckedFrame("1$fNIP " + kNip + "\xFF"),
                                  kClock, kOldRates, kTodayReport});
    EXPECT_TRUE(readAgain);
    const std::vector<std::string> m = messages();
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[0], "Zostanie przeprowadzona fiskalizacja drukarki.\nAlgorytm dla starszych drukarek.\n"
                    "Zostaną przeprowadzona następujące czynności:\n\nwykonanie wstępnego Raportu Dobowego,\n"
                    "programowanie nagłówka,\nprzepisanie czasu komputera do drukarki,\nzapisanie numeru NIP "
                    "w drukarce,\npowtórne zaprogramowanie zegara,\nprogramowanie stawek VAT,\nwykonanie "
                    "pierwszego Rapotu Dobowego.\n\nSprawdź wszystko teraz i ewentualnie przerwij operację.");
    EXPECT_EQ(m[1],
              "Naciśnij przycisk OK po wykonaniu\nfiskalizacji i zwarciu zworki serwisowej\nponownego "
              "uruchomienia i skasowaniu\nzgłoszonego błędu Brak stawek PTU\nlub naciśnij Anuluj, jesli "
              "zaniechasz\nprocesu fiskalizacji.");
    EXPECT_EQ(m[2], kVatConfirmQuestion);
    // Every question of the older procedure can be cancelled, unlike the second message of the
    // newer one.
    for (const auto& p : window.dialogs.prompts()) {
        EXPECT_EQ(p.title, window.Caption());
        EXPECT_EQ(p.buttons, korvel::DialogButtons::OkCancel);
    }
    // The printer is fiscal now, and the window learnt it from the readout.
    EXPECT_TRUE(sim->fiscal());
    EXPECT_EQ(sim->nip(), kNip);
    EXPECT_TRUE(window.fiscal);
    EXPECT_EQ(window.fields.fieldText("EFiskalny"), "Tryb fiskalny.");
    // The printer keeps "zw" as -2 and "nak" as -1, values no typed percentage can have because a
    // minus sign is refused.
    EXPECT_EQ(sim->rates(), (std::array<double, 7>{23, 8, 5, 0, -2, -1, -1}));
    // Two daily reports were sent, yet the fiscal memory holds one record.
    ASSERT_EQ(sim->fiscalMemory().size(), 1u);
    const std::string roll = sim->paperRollText();
    for (const char* text :
         {"RAPORT DOBOWY", "FIRMA", "FISKALIZACJA", "ZMIANA STAWEK PTU", "RAPORT DOBOWY FISKALNY"})
        EXPECT_NE(roll.find(text), std::string::npos) << text;
    // The exchange mark must be cleared at the end, or the next procedure would refuse to start.
    EXPECT_FALSE(window.printer.InExchange());
}

TEST_F(Fiscalization, OlderProcedureWithoutTheClockUsesThePrinterDate)
{
    // This one box governs both clock frames, the one before the NIP request and the one after it.
    untick("FDateCheck");
    // The older procedure programs the rates whatever FVatCheck says.
    untick("FVatCheck");
    // A printer date of another day shows which date the closing report takes.
    window.fields.setFieldText("ECzasDrukarki", "2009-05-16 10:00");
    bool readAgain = false;
    const std::vector<std::string> frames = run(readAgain);
    // "2009-05-16 10:00" becomes 09;05;16 in the first and the last report, so both take their
    // date from the printer date field.
    expectFrames(frames, {CheckedFrame("1;09;05;16#r"), kHeader, CheckedFrame("1$fNIP " + kNip + "\xFF"),
                          kOldRates, CheckedFrame("1;09;05;16#r")});
    EXPECT_TRUE(readAgain);
    // The opening question lists only the steps that will run, so both clock lines are gone from
    // it.
    EXPECT_EQ(messages()[0].find("przepisanie czasu"), std::string::npos);
    EXPECT_EQ(messages()[0].find("powtórne"), std::string::npos);
}

TEST_F(Fiscalization, CancelAtTheFirstQuestionOlderStillReadsThePrinter)
{
    // Cancelling here ends the service steps but not the procedure: the printer is still read
    // afterwards. The newer procedure sends nothing in the same case.
    window.dialogs.answer(DialogAnswer::Cancel);
    bool readAgain = false;
    EXPECT_TRUE(run(readAgain).empty());
    EXPECT_TRUE(readAgain);
    EXPECT_EQ(messages().size(), 1u);
    EXPECT_FALSE(sim->fiscal());
}

TEST_F(Fiscalization, CancelAfterTheRequestStopsBeforeTheRates)
{
    // Answers are used up in the order they are queued: Ok for the opening question, Cancel for
    // the one shown after the NIP request. The second clock frame, the rates and the closing
    // report are then left out.
    window.dialogs.answer(DialogAnswer::Ok);
    window.dialogs.answer(DialogAnswer::Cancel);
    bool readAgain = false;
    expectFrames(run(readAgain), {kTodayReport, kHeader, kClock, CheckedFrame("1$fNIP " + kNip + "\xFF")});
    EXPECT_TRUE(readAgain);
    EXPECT_EQ(messages().size(), 2u);
}

TEST_F(Fiscalization, InvalidNipSendsNothingButTheReadout)
{
    // One text with spaces, one with nine digits and an empty one. CheckNip tells the first from
    // the other two, but all three lead to the same message.
    for (const char* nip : {"123 456 78 90", "123456789", ""}) {
        // Clears the prompts of the previous pass, so that the count of one below holds for each
        // text by itself.
        window.dialogs.clear();
        window.fields.setFieldText("ENIP", nip);
        bool readAgain = false;
        EXPECT_TRUE(run(readAgain).empty()) << nip;
        EXPECT_TRUE(readAgain);
        ASSERT_EQ(messages().size(), 1u);
        // The NIP is checked before the opening question, so this message is the only one.
        EXPECT_EQ(messages()[0], kNipMessage);
    }
    EXPECT_FALSE(sim->fiscal());
}

TEST_F(Fiscalization, MissingPrinterDateStopsBeforeTheFirstRequest)
{
    // A text without a date. The date is looked at after the opening question was accepted, which
    // is why two messages are expected, but before the preliminary report that needs it.
    window.fields.setFieldText("ECzasDrukarki", "Brak");
    bool readAgain = false;
    EXPECT_TRUE(run(readAgain).empty());
    EXPECT_TRUE(readAgain);
    ASSERT_EQ(messages().size(), 2u);
    EXPECT_EQ(messages()[1], kNoPrinterDateMessage);
}

TEST_F(Fiscalization, RefusedHeaderInTheMiddle)
{
    setEntity({"", ""}, {}, kNip);
    bool readAgain = false;
    // The preliminary report stays sent; nothing follows the refused header.
    expectFrames(run(readAgain), {kTodayReport});
    EXPECT_TRUE(readAgain);
    ASSERT_EQ(messages().size(), 2u);
    EXPECT_EQ(messages()[1], HeaderMessage(1));
    EXPECT_FALSE(sim->fiscal());
}

TEST_F(Fiscalization, RequestThatDidNotGoOutAborts)
{
    // The printer object's port is gone: the first write fails and nothing follows.
    window.printer.SetPort("com9", 9600);
    bool readAgain = false;
    EXPECT_TRUE(run(readAgain).empty());
    EXPECT_TRUE(readAgain);
    // Only the opening question was shown; the failed write adds no message of its own.
    EXPECT_EQ(messages().size(), 1u);
}

namespace {

// The virtual printer behind a line that takes no byte in the first exchange
// after the fiscalization request went out.
class StallAfterTheRequest : public korvel::test::LinePeer {
public:
    // Only a reference is kept, so the printer must outlive this object.
    explicit StallAfterTheRequest(korvel::test::LinePeer& printer) : m_printer(printer) {}
    // The stall begins with the next opening of the port, not at once, so the exchange carrying
    // the request can still finish. Disarming here limits the stall to that single opening.
    void opened(const std::string& name) override
    {
        m_stall = m_armed;
        m_armed = false;
        m_printer.opened(name);
    }
    // Closing the port ends the stall, so the exchange after the lost one reaches the printer
    // again.
    void closed() override
    {
        m_stall = false;
        m_printer.closed();
    }
    void configured(const korvel::LineSettings& s) override { m_printer.configured(s); }
    void purged(unsigned flags) override { m_printer.purged(flags); }
    // Bytes may come in pieces, so they are collected until the request text is complete. The
    // collected text is then dropped, or the same request would arm the stall again with every
    // later byte. The printer gets the bytes in either case.
    void received(const std::uint8_t* data, std::size_t n, std::int64_t now) override
    {
        m_seen.append(reinterpret_cast<const char*>(data), n);
        if (m_seen.find("$fNIP") != std::string::npos) {
            m_armed = true;
            m_seen.clear();
        }
        m_printer.received(data, n, now);
    }
    std::size_t available(std::int64_t now) override { return m_printer.available(now); }
    std::size_t take(std::uint8_t* dst, std::size_t n, std::int64_t now) override
    {
        return m_printer.take(dst, n, now);
    }
    std::int64_t nextArrival(std::int64_t now) override { return m_printer.nextArrival(now); }
    bool hungUp(std::int64_t now) override { return m_printer.hungUp(now); }
    // Accepting 0 bytes makes the write fail while the port itself stays open, unlike a port that
    // cannot be opened.
    std::size_t accepts(std::size_t n) override { return m_stall ? 0 : m_printer.accepts(n); }

private:
    korvel::test::LinePeer& m_printer;
    std::string m_seen;
    // Set once the request was seen; waits for the next opening.
    bool m_armed = false;
    // Holds from that opening until the port is closed.
    bool m_stall = false;
};

} // namespace

TEST_F(Fiscalization, ClockWriteAfterTheRequestThatDidNotGoOutDoesNotStopTheRates)
{
    StallAfterTheRequest line(sim);
    // Takes the place of the plain printer on the port, so the procedure talks to it through the
    // stalling line.
    ports.add("com3", &line);
    mark();
    bool readAgain = false;
    // The second clock request is lost; the rates and the first report follow all the same.
    expectFrames(run(readAgain), {kTodayReport, kHeader, kClock, CheckedFrame("1$fNIP " + kNip + "\xFF"),
                                  kOldRates, kTodayReport});
    EXPECT_TRUE(readAgain);
    // The lost clock frame brings no extra message; these are the three questions of an
    // undisturbed run.
    EXPECT_EQ(messages().size(), 3u);
    EXPECT_TRUE(sim->fiscal());
    // The stalling line is a local object, so the port must point to the printer again before the
    // test body ends; the tear-down would otherwise find a dangling pointer.
    ports.add("com3", &sim);
}

TEST_F(Fiscalization, NothingStartsDuringAnExchangeOrWithoutAPrinter)
{
    // While another exchange runs the click is ignored without a word: no frame and no question.
    window.printer.SetInExchange(true);
    FiskalizacjaProcedure(window);
    window.printer.SetInExchange(false);
    EXPECT_EQ(sent(), "");
    EXPECT_TRUE(window.dialogs.prompts().empty());

    // An unknown device together with a NIP that is too short. A single call reports both, the NIP
    // first, so the first message does not end the checks.
    window.generation = '0';
    window.fields.setFieldText("ENIP", "12");
    FiskalizacjaProcedure(window);
    EXPECT_EQ(sent(), "");
    EXPECT_EQ(messages(), (std::vector<std::string>{kNipMessage, kUnknownDeviceMessage}));
}

namespace {

// Message boxes that let the window take a click: the first one clicks
// "Fiskalizacja" again.
class ReenteringDialogs : public ScriptedDialogs {
public:
    // As long as this is null the boxes behave like plain scripted ones.
    ConnectionState* window = nullptr;
    korvel::DialogAnswer message(const std::string& title, const std::string& text, korvel::DialogButtons b,
                                 korvel::DialogIcon icon) override
    {
        // The mark is set before the nested call. If that call showed a message of its own, it
        // would come back here and start yet another one without end.
        if (window && !m_clicked) {
            m_clicked = true;
            FiskalizacjaProcedure(*window);
        }
        return ScriptedDialogs::message(title, text, b, icon);
    }

private:
    bool m_clicked = false;
};

// Hands out the re-entering boxes instead of the window's own, so the questions are recorded in
// them and not in dialogs.
struct ReenteringWindow : TestWindow {
    ReenteringDialogs reentering;
    korvel::Dialogs& Dialogs() override { return reentering; }
};

} // namespace

TEST_F(Fiscalization, ASecondClickDuringAQuestionDoesNothing)
{
    // connect() of the fixture serves its own window, so this one gets its port, fields and
    // generation by hand. Generation '1' selects the older procedure, whose three questions are
    // counted below.
    ReenteringWindow other;
    other.fields = window.fields;
    other.printer.SetPort("com3", 9600);
    other.portName = "com3";
    other.reentering.window = &other;
    other.generation = '1';
    FiskalizacjaProcedure(other);
    // One procedure's questions only, and its frames once.
    EXPECT_EQ(other.reentering.messages().size(), 3u);
    const std::vector<std::string> frames = FramesIn(sent());
    // A nested run that got through would have sent the NIP request twice.
    EXPECT_EQ(std::count(frames.begin(), frames.end(), CheckedFrame("1$fNIP " + kNip + "\xFF")), 1);
    EXPECT_TRUE(sim->fiscal());
}

class NewerFiscalization : public Fiscalization {
protected:
    NewerFiscalization() : Fiscalization(korvel::sim::Model::StradaEj) {}
};

TEST_F(NewerFiscalization, NoBoxTicked)
{
    // The generation decides which procedure runs. If it were not '2', the frames below would be
    // those of the older one, so the test stops here.
    ASSERT_EQ(window.generation, '2');
    untick("FHeaderCheck");
    untick("FDateCheck");
    untick("FVatCheck");
    bool readAgain = false;
    // The newer request starts with 2 instead of 1, and no closing report follows it.
    expectFrames(run(readAgain), {kTodayReport, CheckedFrame("2$fNIP " + kNip + "\xFF")});
    EXPECT_TRUE(readAgain);
    const std::vector<std::string> m = messages();
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0], "Zostanie przeprowadzona fiskalizacja drukarki.\nZostaną przeprowadzona następujące "
                    "czynności:\n\nwstępne wykonanie Raportu Dobowego\nzapisanie numeru NIP w drukarce.\n\n"
                    "Sprawdź wszystko teraz i ewentualnie przerwij operację.");
    EXPECT_EQ(m[1], "Naciśnij przycisk OK po wykonaniu\nfiskalizacji i zwarciu zworki serwisowej\nponownego "
                    "uruchomienia drukarki.");
    // The request has already gone out and no step is left to cancel, so this message offers Ok
    // alone.
    EXPECT_EQ(window.dialogs.prompts()[1].buttons, korvel::DialogButtons::Ok);
    EXPECT_TRUE(sim->fiscal());
    EXPECT_TRUE(window.fiscal);
}

TEST_F(NewerFiscalization, AllBoxesTicked)
{
    bool readAgain = false;
    // Here the rates go out before the NIP request, the other way round than in the older
    // procedure, and the clock is set only once.
    expectFrames(run(readAgain),
                 {kTodayReport, kHeader, kClock, kOldRates, CheckedFrame("2$fNIP " + kNip + "\xFF")});
    EXPECT_TRUE(readAgain);
    const std::vector<std::string> m = messages();
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[0], NewerFiscalizationQuestion(true, true, true));
    EXPECT_NE(m[0].find("programowanie nagłówka\nprzepisanie czasu komputera do drukarki\nprogramowanie "
                        "stawek VAT\n"),
              std::string::npos);
    EXPECT_EQ(m[1], kVatConfirmQuestion);
    EXPECT_TRUE(sim->fiscal());
    EXPECT_EQ(window.fields.fieldText("EFiskalny"), "Tryb fiskalny.");
}

TEST_F(NewerFiscalization, CancelAtTheFirstQuestionSendsNothingAtAll)
{
    window.dialogs.answer(DialogAnswer::Cancel);
    FiskalizacjaProcedure(window);
    // Not even the readout follows, which the older procedure still does after the same answer.
    EXPECT_EQ(sent(), "");
    EXPECT_EQ(messages().size(), 1u);
}
