// The log monitor's decoded form on a bare view: one summary per frame with
// time and direction, the fields in the line's tooltip text, the status byte
// read as the answer to the line before, and the default form unchanged.

#include <QAction>
#include <QtTest>

#include "Frames.h"
#include "app/PrinterErrors.h"
#include "app/StatusText.h"
#include "decode/FrameDecoder.h"
#include "logs/Listing.h"
#include "logs/MonitorLines.h"
#include "logs/MonitorView.h"

class MonitorDecodedTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Qt Test calls this once before the first test slot, so both tests decode with these
        // dictionaries set.
        korvel::decode::SetDecodeDictionaries({&PrinterErrorText, &InterpretEnq, &InterpretDle});
    }

    void decodedFormAndBack()
    {
        // Declared ahead of the view that is built on it, so it is destroyed after the view.
        korvel::MonitorLines lines;
        lines.add("<com3><,> Zapytanie: [x1B]P0#c[x1B]\\");
        lines.add("<com3><,> Odpowiedź: [x1B]P1#E2[x1B]\\");
        lines.add("<com3><,> Zapytanie: [x05]");
        lines.add("<com3><,> Odpowiedź: 0x6C");
        lines.add("<com3><,> Brak odpowiedzi.");
        MonitorView view(lines);
        view.linesAdded(lines.size());
        // The default texts are kept here, stamps included, to compare with once decoding is off
        // again.
        QStringList plain;
        for (int i = 0; i < view.lineCount(); ++i)
            plain << view.lineText(i);
        // mid(13) drops what stands before the direction mark, so the expected text does not
        // depend on when the line was added.
        QCOMPARE(plain[0].mid(13), QStringLiteral("> <com3><,> Zapytanie: [x1B]P0#c[x1B]\\"));

        view.setDecoded(true);
        QVERIFY(view.decoded());
        QCOMPARE(view.lineText(0).mid(13),
                 QStringLiteral(
                     "> Odczyt zegara [#c]: Parametr: 0; Suma kontrolna: brak (rozkaz wysyłany bez sumy)"));
        // In "1#E2" the 1 ahead of the command letters becomes the prefix and the 2 behind them
        // the error number.
        QCOMPARE(view.lineText(1).mid(13),
                 QStringLiteral(
                     "< Błąd drukarki [#E]: Przedrostek: 1; Numer błędu: 2; Opis: Błąd bajta kontrolnego."));
        QVERIFY(view.lineText(3).mid(13).startsWith(
            QStringLiteral("< Status ENQ: Wartość: 0x6C; bit 8: Tryb fiskalny.")));
        QCOMPARE(view.lineText(4), plain[4]); // nothing to decode: shown as it is
        QCOMPARE(view.lineDetail(1),
                 QStringLiteral("Błąd drukarki [#E]\n  Przedrostek: 1\n  Numer błędu: 2\n  Opis: "
                                "Błąd bajta kontrolnego."));
        QVERIFY(view.lineDetail(4).isEmpty());

        // Whole lines are compared this time, without mid(13), so switching forms must leave the
        // stamps as they were.
        view.setDecoded(false);
        for (int i = 0; i < view.lineCount(); ++i)
            QCOMPARE(view.lineText(i), plain[i]);
        QVERIFY(view.lineDetail(1).isEmpty());
    }

    // The monitor's "&Dekoduj" and "&Hex" items: one form at a time.
    void menuTogglesOneFormAtATime()
    {
        TListingForm monitor;
        monitor.AddLine("<com3><,> Zapytanie: [x05]");
        // Items are found by object name, so renaming one breaks the test. QVERIFY2 returns from
        // the lambda only: a missing item is recorded as a failure and the slot carries on.
        auto trigger = [&](const char* name) {
            QAction* a = monitor.findChild<QAction*>(QString::fromLatin1(name));
            QVERIFY2(a != nullptr, name);
            a->trigger();
        };
        QVERIFY(!monitor.DecodedView() && !monitor.HexView());
        trigger("Dekoduj1");
        QVERIFY(monitor.DecodedView() && monitor.EEkran()->decoded());
        QCOMPARE(monitor.EEkran()->lineText(0).mid(13), QStringLiteral("> Zapytanie o status ENQ"));
        // Hex is chosen while the decoded form is on, so it has to switch that off in the form and
        // in its view alike.
        trigger("Hex1");
        QVERIFY(monitor.HexView() && !monitor.DecodedView() && !monitor.EEkran()->decoded());
        QCOMPARE(monitor.EEkran()->lineText(0).mid(13), QStringLiteral("> <com3><,> Zapytanie: 05"));
        trigger("Dekoduj1");
        QVERIFY(monitor.DecodedView() && !monitor.HexView() && !monitor.EEkran()->hex());
        // A second trigger of the same item switches it off. The text is back to [x05], not 05, so
        // the earlier hex form does not return.
        trigger("Dekoduj1");
        QCOMPARE(monitor.EEkran()->lineText(0).mid(13), QStringLiteral("> <com3><,> Zapytanie: [x05]"));
    }
};

// Supplies main() with the application object that the widgets need before they are built.
QTEST_MAIN(MonitorDecodedTest)
#include "test_monitor_decoded.moc"
