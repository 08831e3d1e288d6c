// Window sizes and texts as the technician sees them: the design client area
// lies below a window's menu bar, and at the default font and at 16-point
// fonts every text shows its start (or both ends of a path) without running
// into another control.
#include "MainWindowFixture.h"

#include <QListWidget>

#include "shell/ElidedLabel.h"

namespace {

// Shared by the device facts and by the assertion on the box's text, so both sides compare the
// same 49 characters.
const QString kLongPort = QStringLiteral("Silicon Labs CP210x USB to UART Bridge Controller");

// The fourth string carries the COM name in brackets and the fifth does not: n = 10 gives "...
// Controller (COM10)" and "... Controller". The ID strings do not depend on n.
korvel::DeviceFacts longUsbPort(int n)
{
    const std::string com = "COM" + std::to_string(n);
    const std::string name = kLongPort.toStdString();
    return {"USB\\VID_10C4&PID_EA60\\0001", "USB\\VID_10C4&PID_EA60&REV_0100", "USB\\Class_FF",
            name + " (" + com + ")", name};
}

// The text a label shows in its present width.
QString shown(const QLabel* label)
{
    // An ElidedLabel keeps the full string in text() and draws a shortened one, so comparing
    // text() would pass even when the start or the file name is cut off. A plain QLabel has no
    // such second string. The label must not be null.
    if (const auto* e = dynamic_cast<const korvel::ElidedLabel*>(label))
        return e->shownText();
    return label->text();
}

bool overlap(const QWidget* a, const QWidget* b)
{
    // Geometry is relative to the parent, so the answer means something only for siblings.
    // Touching edges do not count: a control ending at x = 50 and one starting there are apart.
    // Hidden widgets never overlap, so the window has to be shown first.
    return a->isVisible() && b->isVisible() && a->geometry().intersects(b->geometry());
}

} // namespace

class WindowTextsTest : public MainWindowFixture {
    Q_OBJECT

private:
    void showWindow(QWidget* w)
    {
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
    }
    // The three fonts at `points` through the "Fonty" menu's handlers.
    void setFonts(int points)
    {
        // The hook takes the place of the font dialog and reports acceptance. It stays installed
        // after this call, hence the capture of `points` by value.
        form().ChooseFont = [points](QFont& font) {
            font.setPointSize(points);
            return true;
        };
        form().Ustawienia1Click();
        form().Ustawienia2Click();
        form().Ustawienia3Click();
    }
    // Labels of `window`'s client area: none overlaps another of its controls.
    void expectNoOverlap(QWidget* client, const std::vector<const char*>& labels)
    {
        for (const char* name : labels) {
            const QLabel* l = client->findChild<QLabel*>(QString::fromLatin1(name));
            QVERIFY2(l != nullptr, name);
            // Labels are looked up at any depth but compared with direct children only, so a
            // listed label must itself be a direct child of the client area. The first failing
            // check leaves the helper, so one collision is reported at a time.
            for (const QWidget* other : client->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                if (other != l)
                    QVERIFY2(!overlap(l, other),
                             qPrintable(QString::fromLatin1(name) + " / " + other->objectName()));
            // Catches a label that touches no other control but runs off the client area's edge.
            QVERIFY2(client->rect().contains(l->geometry()), name);
        }
    }

private slots:
    // Qt Test calls init() before and cleanup() after each test slot, so the fixture is set up and
    // torn down around every one of them.
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    void designClientAreaLiesBelowTheMenuBar()
    {
        start();
        const struct {
            SecondaryForm* window;
            QSize client;
        } windows[] = {
            {m_windows->SerialPortsForm.get(), {635, 321}},
            {m_windows->EdytorForm.get(), {346, 281}},
            {m_windows->EdytorSeqForm.get(), {346, 227}},
            {m_windows->PodmiotyForm.get(), {268, 218}},
        };
        for (const auto& w : windows) {
            showWindow(w.window);
            QCOMPARE(w.window->client()->size(), w.client);
            // The menu bar must add to the window's height; if it covered the client area, the
            // controls at the top would lie under it.
            QVERIFY(w.window->client()->y() >= w.window->menuBar()->height());
        }
    }

    void portAndSpeedBoxesShowTheStartOfTheirEntry()
    {
        m_devices = {plainPort(1), longUsbPort(10)};
        start();
        // 0 means the fonts are left as they started. It has to come first, because setFonts() is
        // not undone between the passes.
        for (const int points : {0, 16}) {
            if (points > 0)
                setFonts(points);
            auto* combo = find<QComboBox>("ComboCom");
            QTest::mouseClick(find<QPushButton>("SeekCom"), Qt::LeftButton);
            // The match is on the start of the entry and ignores case; "com10" cannot pick the
            // entry of port 1. A missing entry gives -1, which the next check stops.
            const int at = combo->findText(QStringLiteral("com10"), Qt::MatchStartsWith);
            QVERIFY(at >= 0);
            combo->setCurrentIndex(at);
            QVERIFY(combo->currentText().contains(kLongPort));
            // A line edit scrolls to keep its cursor in view, so position 0 is what makes the
            // start of a long entry visible; a cursor at the end would show the tail.
            QCOMPARE(combo->lineEdit()->cursorPosition(), 0);
            auto* baud = find<QComboBox>("Baud");
            QCOMPARE(baud->currentText(), QStringLiteral("Prędkość"));
            QCOMPARE(baud->lineEdit()->cursorPosition(), 0);
            // Both widths hold at either font: the text has to give way, not the box.
            QCOMPARE(combo->width(), 232);
            QCOMPARE(baud->width(), 100);
        }
    }

    void columnCaptionsNeverRunTogether()
    {
        start();
        setFonts(16);
        const QLabel* big = find<QLabel>("Label1");
        const QLabel* centre = find<QLabel>("Label2");
        const QLabel* entity = find<QLabel>("Label8");
        // Right edge against the next left edge. With the 50-pixel step checked below, Label1 may
        // be at most 50 pixels wide, however large the font.
        QVERIFY2(big->x() + big->width() <= centre->x(), qPrintable(shown(big)));
        QVERIFY2(centre->x() + centre->width() <= entity->x(), qPrintable(shown(centre)));
        QVERIFY2(entity->x() + entity->width() <= find<QLabel>("Label5")->x(), qPrintable(shown(entity)));
        // Only the first letter is required, since a narrow column may leave room for little more
        // at 16 points.
        QVERIFY(shown(big).startsWith(QStringLiteral("D")));
        QVERIFY(shown(centre).startsWith(QStringLiteral("C")));
        QCOMPARE(big->text(), QStringLiteral("Duże  "));
        // The captions keep their design columns.
        QCOMPARE(centre->x() - big->x(), 50);
    }

    void portsReportRowsFollowTheFontsHeight()
    {
        m_devices = {plainPort(1), longUsbPort(10)};
        start();
        TSerialPortsForm& ports = *m_windows->SerialPortsForm;
        for (const int points : {0, 16}) {
            if (points > 0)
                setFonts(points);
            // Closing first makes the window open again under the fonts of this pass.
            ports.close();
            showWindow(&ports);
            ports.findChild<QAction*>(QStringLiteral("Portyzainstalowane1"))->trigger();
            auto* list = ports.findChild<QListWidget*>(QStringLiteral("ListBox"));
            // More than two rows also guarantees that item(1), measured below, exists.
            QVERIFY(list->count() > 2);
            // Item views lay out lazily; without this the row rectangle could still be the one
            // from before the layout.
            list->doItemsLayout();
            const int lineHeight = QFontMetrics(list->font()).height();
            const int row = list->visualItemRect(list->item(1)).height();
            QVERIFY2(row >= lineHeight, qPrintable(QStringLiteral("%1 < %2").arg(row).arg(lineHeight)));
            // The exact design height is expected only at the default font; larger fonts need only
            // a row no lower than a line of text.
            if (points == 0)
                QCOMPARE(row, 16);
        }
    }

    void editorPathsShowTheFileNameAndLabelsFit()
    {
        start();
        TEdytorForm& editor = *m_windows->EdytorForm;
        TEdytorSeqForm& source = *m_windows->EdytorSeqForm;
        // The file is never created: the path serves only as a long label text whose last part
        // must stay readable.
        const std::string folder =
            m_dir->path().toStdString() + "/bardzo/dluga/sciezka/do/katalogu/sekwencji/";
        const std::string path = folder + "status.sek";
        for (const int points : {0, 16}) {
            if (points > 0)
                setFonts(points);
            editor.close();
            source.close();
            showWindow(&editor);
            showWindow(&source);
            editor.findChild<QLabel*>(QStringLiteral("Label2"))->setText(QString::fromStdString(path));
            source.findChild<QLabel*>(QStringLiteral("Label1"))->setText(QString::fromStdString(path));
            for (const QLabel* l : {editor.findChild<QLabel*>(QStringLiteral("Label2")),
                                    source.findChild<QLabel*>(QStringLiteral("Label1"))}) {
                // Shortening at the end would lose the file name, the part that tells the
                // technician which sequence is open.
                QVERIFY2(shown(l).endsWith(QStringLiteral("status.sek")), qPrintable(shown(l)));
                QVERIFY(QFontMetrics(l->font()).horizontalAdvance(shown(l)) <= l->contentsRect().width());
                // Shortening affects only what is drawn; code reading text() still gets the whole
                // path.
                QCOMPARE(l->text(), QString::fromStdString(path));
                QVERIFY(l->height() >= QFontMetrics(l->font()).height());
            }
            QVERIFY(shown(editor.findChild<QLabel*>(QStringLiteral("Label1")))
                        .startsWith(QStringLiteral("[xHH]")));
            expectNoOverlap(editor.client(), {"Label1", "Label2"});
            expectNoOverlap(source.client(), {"Label1"});
            if (points == 0) {
                // Positions are pinned at the default font only, so the controls below the labels
                // may move when the labels grow.
                QCOMPARE(editor.findChild<QWidget*>(QStringLiteral("EEkran"))->pos(), QPoint(6, 48));
                QCOMPARE(source.findChild<QWidget*>(QStringLiteral("EEkran"))->pos(), QPoint(3, 24));
            }
        }
    }

    void goodsWarningShowsItsStartInsideTheWindow()
    {
        start();
        TBazaForm& goods = *m_windows->BazaForm;
        for (const int points : {0, 16}) {
            if (points > 0)
                setFonts(points);
            goods.close();
            showWindow(&goods);
            const QLabel* warning = goods.findChild<QLabel*>(QStringLiteral("Label3"));
            QVERIFY(shown(warning).startsWith(QStringLiteral("UWAGA")));
            QVERIFY(QFontMetrics(warning->font()).horizontalAdvance(shown(warning)) <=
                    warning->contentsRect().width());
            // At the default font the warning must appear whole; at 16 points its start is enough.
            if (points == 0)
                QCOMPARE(shown(warning), warning->text());
            expectNoOverlap(goods.client(), {"Label3", "Label1", "Label2"});
        }
    }
};

// Supplies main() with the application object widgets need. The .moc include below is required
// because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(WindowTextsTest)
#include "test_window_texts.moc"
