// The main window's layout and settings driven offscreen: the header byte
// counter, the arrangement after font changes, the font dialog, and the
// settings file between runs and when it is broken.
#include <QScopeGuard>

#include "MainWindowFixture.h"

// Checks how the main window is laid out and what it keeps in its settings file. Tests write the
// file, or leave it out, before start(), because fonts and geometry are read at start-up; others
// change fonts through the ChooseFont and ChooseColor hooks and run checkArrangement() again. That
// helper measures the controls against each other and against their current heights, so it holds
// for any font size. The header counter is driven by calling Timer1Timer() directly, without
// waiting for the timer.
class MainWindowLayoutTest : public MainWindowFixture {
    Q_OBJECT

    // Every rule of the arrangement, checked on the current geometry.
    void checkArrangement();

private slots:
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    void firstStartWithoutSettingsFile()
    {
        // The defaults below only mean something if no settings file exists yet.
        QVERIFY(!QFile::exists(configPath()));
        start();
        QCOMPARE(form().pos(), QPoint(0, 0));
        QCOMPARE(form().size(), QSize(800, 484));
        const korvel::ScreenFont& info = korvel::InfoFont();
        QCOMPARE(info.font.family(), QStringLiteral("Arial"));
        QCOMPARE(info.font.pointSize(), 10);
        QVERIFY(info.font.bold() && info.font.italic());
        // The stored number has red in its lowest byte: 79 + 106 * 256 + 105 * 65536 = 6908495,
        // the same colour as the QColor on the next line.
        QCOMPARE(info.windowsColor, 6908495);
        QCOMPARE(info.color, QColor(79, 106, 105));
        const korvel::ScreenFont& edit = korvel::EditFont();
        QCOMPARE(edit.font.pointSize(), 10);
        QVERIFY(edit.font.bold() && edit.font.italic());
        QCOMPARE(edit.color, QColor(Qt::black));
        QVERIFY(!korvel::WindowFont().font.bold());
        QCOMPARE(text("Label15"), QString());
        QVERIFY(!m_windows->ListingForm->isVisible());
        QCOMPARE(Config().FontInfoSet, std::string("Arial"));
        // The default colour of the edit font is stored as -1 and shown as black, as checked
        // above.
        QCOMPARE(Config().FontEditCol, -1);
        QCOMPARE(find<QComboBox>("Baud")->count(), 3);
        // Until a speed is chosen the box shows a caption, although its three entries are there.
        QCOMPARE(text("Baud"), QStringLiteral("Prędkość"));
    }

    void headerByteCount_data()
    {
        // The expected counts fit n + (w - n) / 2 + 1 for a line of n characters, with w = 40, or
        // 22 for a large line. The half is cut to an integer: 10 large characters give 10 + 6 + 1
        // = 17, and 3 normal ones give 3 + 18 + 1 = 22. An empty line adds nothing, not even the
        // 1.
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<int>("largeLine"); // 1..8, 0: none
        QTest::addColumn<int>("count");
        QTest::newRow("eight empty lines") << QStringList{} << 0 << 0;
        QTest::newRow("40 characters") << QStringList{QString(40, QLatin1Char('x'))} << 0 << 41;
        QTest::newRow("10 characters large") << QStringList{QString(10, QLatin1Char('x'))} << 1 << 17;
        // Length is counted in UTF-16 units, as QString stores them, and not in UTF-8 bytes: these
        // four letters would be eight bytes there. The character in the next row needs a surrogate
        // pair and so counts as two.
        QTest::newRow("Polish letters count once") << QStringList{QStringLiteral("Żółć")} << 0 << 4 + 18 + 1;
        QTest::newRow("a character beyond U+FFFF counts twice")
            << QStringList{QStringLiteral("\U0001F600")} << 0 << 2 + 19 + 1;
        // A large line above 22 characters gives a negative half: (22 - 30) / 2 = -4, so 30
        // characters count 27.
        QTest::newRow("large line longer than 22")
            << QStringList{QString(30, QLatin1Char('x'))} << 1 << 30 - 4 + 1;
        QTest::newRow("from w+4 characters the term is negative")
            << QStringList{QString(26, QLatin1Char('x'))} << 1 << 26 - 2 + 1;
        // The empty line in between adds nothing: 22 + 0 + 22 = 44.
        QTest::newRow("two lines") << QStringList{QStringLiteral("abc"), QString(), QStringLiteral("de")} << 0
                                   << (3 + 18 + 1) + (2 + 19 + 1);
    }

    void headerByteCount()
    {
        QFETCH(QStringList, lines);
        QFETCH(int, largeLine);
        QFETCH(int, count);
        start();
        // The list may be shorter than eight; fields without an entry stay empty, as they are
        // after start().
        for (int i = 0; i < lines.size(); ++i)
            find<QLineEdit>(qPrintable(QStringLiteral("Line%1").arg(i + 1)))->setText(lines[i]);
        // The number is 1-based like the control names, and 0 leaves all the lines at normal size.
        if (largeLine > 0)
            find<QCheckBox>(qPrintable(QStringLiteral("BLine%1").arg(largeLine)))->setChecked(true);
        form().Timer1Timer();
        QCOMPARE(form().HeaderByteCount(), count);
        // A count of zero is shown as an empty field, not as "0".
        QCOMPARE(text("HCount"), count == 0 ? QString() : QString::number(count));
    }

    void headerByteCountTurnsRedAbove217()
    {
        start();
        auto* hCount = find<QLineEdit>("HCount");
        auto* caption = find<QLabel>("Label12");
        // 218 = 6 lines of 27 characters (27 + 6 + 1 each) + a large one of 4 (4 + 9 + 1).
        for (int n = 1; n <= 6; ++n)
            find<QLineEdit>(qPrintable(QStringLiteral("Line%1").arg(n)))
                ->setText(QString(27, QLatin1Char('a')));
        find<QLineEdit>("Line7")->setText(QStringLiteral("abcd"));
        find<QCheckBox>("BLine7")->setChecked(true);
        form().Timer1Timer();
        QCOMPARE(hCount->text(), QStringLiteral("218"));
        QCOMPARE(hCount->palette().color(QPalette::Text), QColor(255, 0, 0));
        QCOMPARE(caption->palette().color(QPalette::WindowText), QColor(255, 0, 0));

        // One character less gives 3 + 9 + 1 = 13 for the large line, so the sum is 6 * 34 + 13 =
        // 217. That is the highest count still shown in the normal colour, which both the field
        // and its caption have to take back.
        find<QLineEdit>("Line7")->setText(QStringLiteral("abc"));
        form().Timer1Timer();
        QCOMPARE(hCount->text(), QStringLiteral("217"));
        QCOMPARE(hCount->palette().color(QPalette::Text), korvel::InfoFont().color);
        QCOMPARE(caption->palette().color(QPalette::WindowText), korvel::InfoFont().color);

        // An unchanged count leaves the field as it is, colour included.
        korvel::ApplyTextColor(hCount, QColor(Qt::blue));
        form().Timer1Timer();
        QCOMPARE(hCount->palette().color(QPalette::Text), QColor(Qt::blue));
    }

    void fontChangesMoveTheControls()
    {
        start();
        checkArrangement();
        // The heights before the change are kept to show that each font moves only its own group:
        // the edit font raises Line1 and leaves ETypDrukarki, the information font then raises
        // ETypDrukarki.
        const int lineHeight = find("Line1")->height();
        const int typHeight = find("ETypDrukarki")->height();
        // Both boxes are set against their defaults. A font change arranges the form anew and
        // brings BLine3 back to unchecked and CLine5 to checked, while the typed text must
        // survive.
        find<QCheckBox>("BLine3")->setChecked(true);
        find<QCheckBox>("CLine5")->setChecked(false);
        find<QLineEdit>("Line2")->setText(QStringLiteral("zostaje"));

        // The hook stands in for the font dialog: it changes the font it is given, and its return
        // value says whether the choice was confirmed.
        form().ChooseFont = [](QFont& font) {
            font.setPointSize(18);
            return true;
        };
        form().Ustawienia3Click(); // edit font
        QCOMPARE(Config().FontEditSize, 18);
        // The style is a sum of bits. Here it is 1 | 2 = 3 for the bold and italic the font had
        // from the start; the underline chosen further down adds 4 and gives 7.
        QCOMPARE(Config().FontEditStyle, 3);
        QVERIFY(find("Line1")->height() > lineHeight);
        QCOMPARE(find("ETypDrukarki")->height(), typHeight);
        QCOMPARE(text("Line2"), QStringLiteral("zostaje"));
        QVERIFY(!find<QCheckBox>("BLine3")->isChecked());
        QVERIFY(find<QCheckBox>("CLine5")->isChecked());
        checkArrangement();

        form().ChooseFont = [](QFont& font) {
            font.setPointSize(14);
            font.setUnderline(true);
            return true;
        };
        form().Ustawienia1Click(); // information font
        QCOMPARE(Config().FontInfoSize, 14);
        QCOMPARE(Config().FontInfoStyle, 1 | 2 | 4);
        QVERIFY(find("ETypDrukarki")->height() > typHeight);
        checkArrangement();
        // Larger fonts grow the window until every control shows.
        const QWidget* client = form().centralWidget();
        // Only direct children are taken, because geometry() is relative to the parent and can be
        // compared with the client area just for them.
        for (const QWidget* w : client->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            QVERIFY2(client->rect().contains(w->geometry()), qPrintable(w->objectName()));
        QVERIFY(form().height() > 484);

        // A cancelled dialog changes nothing.
        find<QCheckBox>("BLine1")->setChecked(true);
        form().ChooseFont = [](QFont&) { return false; };
        form().Ustawienia2Click();
        QVERIFY(find<QCheckBox>("BLine1")->isChecked());

        form().ChooseColor = [](QColor& c) {
            c = QColor(1, 2, 3);
            return true;
        };
        form().Color1Click();
        // Red is in the lowest byte here too, so QColor(1, 2, 3) is stored as 0x030201 and not as
        // 0x010203.
        QCOMPARE(Config().FontInfoCol, 0x030201);
        QCOMPARE(find("ETypDrukarki")->palette().color(QPalette::Text), QColor(1, 2, 3));
        QVERIFY(!find<QCheckBox>("BLine1")->isChecked());
    }

    void fontsFromTheSettingsFileLayTheWindowOut()
    {
        {
            // Binary mode keeps \r\n exactly as written on every platform, and the inner block
            // closes the file before start() reads it.
            std::ofstream out(configPath().toStdString(), std::ios::binary);
            out << "FontEditSet=Arial\r\nFontEditSize=20\r\nFontEditStyle=0\r\n";
        }
        start();
        QCOMPARE(korvel::EditFont().font.pointSize(), 20);
        QVERIFY(!korvel::EditFont().font.bold());
        // The colour of a font whose name was given stays as the file says (0: black).
        QCOMPARE(Config().FontEditCol, 0);
        // The other fonts got their defaults.
        QCOMPARE(Config().FontInfoCol, 6908495);
        checkArrangement();
    }

    void settingsSurviveARestart()
    {
        start();
        form().move(33, 44);
        form().resize(900, 600);
        m_windows->ListingForm->show();
        Config().ListShowing = true;
        Config().PodPath = "/dane/podmioty/";
        Config().PodFile = "sklep.pod";
        // Closing the main window writes the settings file, so every change has to be made before
        // this line.
        form().close();

        const std::string saved = fileText(configPath());
        std::vector<std::string> keys;
        std::size_t from = 0;
        while (from < saved.size()) {
            const std::size_t end = saved.find("\r\n", from);
            // Each line, the last one included, has to end in \r\n. The search then goes on two
            // characters further, behind the pair.
            QVERIFY(end != std::string::npos);
            const std::string line = saved.substr(from, end - from);
            keys.push_back(line.substr(0, line.find('=')));
            from = end + 2;
        }
        // The count is checked before the walk through the table below, since the row pointer is
        // advanced once for each key and has no limit of its own. A new setting changes this
        // number.
        QCOMPARE(keys.size(), std::size_t(50));
        const ConfigRow* row = ConfigTable();
        // The keys must stand in the file in the order of the table, not merely be present.
        for (const std::string& key : keys)
            QCOMPARE(key, std::string((row++)->key));
        QVERIFY(saved.find("MainWidth=900\r\n") != std::string::npos);
        QVERIFY(saved.find("FontInfoSet=Arial\r\n") != std::string::npos);

        restart();
        QCOMPARE(form().size(), QSize(900, 600));
        // The position is compared through the settings: move(33, 44) gave x, which is MainLeft,
        // and y, which is MainTop.
        QCOMPARE(Config().MainTop, 44);
        QCOMPARE(Config().MainLeft, 33);
        // The label is put together from the two settings, PodPath with its closing slash followed
        // by PodFile.
        QCOMPARE(text("Label15"), QStringLiteral("/dane/podmioty/sklep.pod"));
        QVERIFY(m_windows->ListingForm->isVisible());
        QVERIFY(!m_windows->PodmiotyForm->isVisible());
    }

    void brokenSettingsFilesStillStart_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("empty") << QByteArray();
        // The file breaks off within a key name, before any "=".
        QTest::newRow("truncated") << QByteArray("ListPath=/x/\r\nListTop=1\r\nMainWid");
        // The length is given because the content begins with a zero byte, at which a plain C
        // string would end.
        QTest::newRow("binary") << QByteArray("\x00\xff\xfe=\x01\r\n\x80\x81\x82\x83\r\n\n\n", 16);
        // One unusable value discards the whole geometry: although top, left and height are
        // plausible here, the test expects position (0, 0) and size 800 x 484.
        QTest::newRow("zero width") << QByteArray("MainTop=50\r\nMainLeft=60\r\nMainWidth=0\r\n"
                                                  "MainHeight=700\r\n");
    }

    void brokenSettingsFilesStillStart()
    {
        QFETCH(QByteArray, content);
        {
            std::ofstream out(configPath().toStdString(), std::ios::binary);
            // write() takes the size explicitly, so the zero byte of the "binary" row reaches the
            // file.
            out.write(content.constData(), content.size());
        }
        start();
        QCOMPARE(form().pos(), QPoint(0, 0));
        QCOMPARE(form().size(), QSize(800, 484));
        QCOMPARE(korvel::InfoFont().font.pointSize(), 10);
    }

    void settingsFileThatIsAFolderStillStarts()
    {
        // With a folder in its place the settings file can be neither read nor written, and the
        // start has to go on with the defaults.
        QVERIFY(QDir().mkdir(configPath()));
        start();
        QCOMPARE(form().pos(), QPoint(0, 0));
        QCOMPARE(form().size(), QSize(800, 484));
        QCOMPARE(Config().FontInfoSet, std::string("Arial"));
    }

    void fontDialogStartsWithTheCurrentFont_data()
    {
        QTest::addColumn<bool>("polish");
        QTest::newRow("texts of the build") << false;
        // As the program runs: Qt's own texts in Polish, which also name the
        // weights the dialog looks a style up by.
        QTest::newRow("Polish texts") << true;
    }

    void fontDialogStartsWithTheCurrentFont()
    {
        QFETCH(bool, polish);
        QTranslator* translator = polish ? korvel::InstallQtTranslations(*qApp) : nullptr;
        // The guard runs however the function is left, also when a failed check returns early, so
        // the translator never stays installed for the next test. It is removed from the
        // application before it is deleted.
        const auto uninstall = qScopeGuard([translator] {
            if (translator) {
                QCoreApplication::removeTranslator(translator);
                delete translator;
            }
        });
        QVERIFY(!polish || translator != nullptr);
        start();
        // The real dialog: it is read and confirmed unchanged as soon as it shows.
        QFont shown;
        bool seen = false;
        QTimer confirm;
        // The handler blocks inside the dialog's own event loop, so the dialog has to be confirmed
        // from a timer. It repeats because the dialog may not be visible yet at the first tick.
        confirm.setInterval(10);
        connect(&confirm, &QTimer::timeout, this, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* dialog = qobject_cast<QFontDialog*>(w); dialog && dialog->isVisible()) {
                    shown = dialog->currentFont();
                    seen = true;
                    dialog->accept();
                }
        });
        confirm.start();
        form().Ustawienia1Click();
        confirm.stop();
        QVERIFY(seen);
        // The configured Arial as the system shows it, with its style and size.
        QCOMPARE(shown.family(), QFontInfo(QFont(QStringLiteral("Arial"))).family());
        QVERIFY(shown.bold());
        QVERIFY(shown.italic());
        QCOMPARE(shown.pointSize(), 10);
        // OK without a change keeps the settings as they were.
        QCOMPARE(Config().FontInfoSet, std::string("Arial"));
        QCOMPARE(Config().FontInfoStyle, 3);
        QCOMPARE(Config().FontInfoSize, 10);
        // ... and the font shown as it was.
        QVERIFY(QFontInfo(find("Label9")->font()).bold());
        QVERIFY(QFontInfo(find("Label9")->font()).italic());

        // A plain font confirmed unchanged stays plain.
        confirm.start();
        form().Ustawienia2Click();
        confirm.stop();
        QVERIFY(!shown.bold());
        QVERIFY(!shown.italic());
        QCOMPARE(Config().FontWindStyle, 0);
        QCOMPARE(Config().FontWindSet, std::string("Arial"));

        // A family the user chose is stored by its name.
        form().ChooseFont = [](QFont& font) {
            font.setFamily(QStringLiteral("Liberation Mono"));
            return true;
        };
        form().Ustawienia3Click();
        QCOMPARE(Config().FontEditSet, std::string("Liberation Mono"));
        // Only the family was changed, so the style keeps its bold and italic, 1 | 2 = 3.
        QCOMPARE(Config().FontEditStyle, 3);
    }
};

// Every rule of the arrangement, checked on the current geometry.
void MainWindowLayoutTest::checkArrangement()
{
    const QWidget* typ = find("ETypDrukarki");
    const QWidget* above = typ;
    // The five fields form a column without gaps: each starts where the one above ends and has the
    // size of the first.
    for (const char* name : {"EFiskalny", "ECzasDrukarki", "EWersjaSoftu", "ENumerPF"}) {
        const QWidget* e = find(name);
        QCOMPARE(e->geometry(), QRect(typ->x(), bottom(above), typ->width(), typ->height()));
        above = e;
    }
    for (auto [caption, field] :
         std::initializer_list<std::pair<const char*, const char*>>{{"Label9", "ETypDrukarki"},
                                                                    {"Label10", "EFiskalny"},
                                                                    {"Label3", "ECzasDrukarki"},
                                                                    {"Label4", "EWersjaSoftu"},
                                                                    {"Label6", "ENumerPF"}}) {
        QCOMPARE(find(caption)->x(), right(find(field)) + 2);
        QCOMPARE(find(caption)->y(), centred(find(field), find(caption)));
    }
    const QWidget* numer = find("ENumerPF");
    const QWidget* line1 = find("Line1");
    QCOMPARE(line1->x(), typ->x());
    // Measured from the top of ENumerPF, the lines begin one and a half field heights lower, which
    // leaves half a height free. With a height of 20 that is 30 below its top and 10 below its
    // bottom.
    QCOMPARE(line1->y(), numer->y() + (3 * numer->height()) / 2);
    QCOMPARE(line1->height(), line1->sizeHint().height());
    for (int n = 1; n <= 8; ++n) {
        const QWidget* line = find(qPrintable(QStringLiteral("Line%1").arg(n)));
        // Every line is placed from Line1, so with a height of 20 Line3 lies 40 below it.
        QCOMPARE(line->geometry(),
                 QRect(line1->x(), line1->y() + (n - 1) * line1->height(), line1->width(), line1->height()));
        auto* big = find<QCheckBox>(qPrintable(QStringLiteral("BLine%1").arg(n)));
        auto* centre = find<QCheckBox>(qPrintable(QStringLiteral("CLine%1").arg(n)));
        QCOMPARE(big->pos(), QPoint(right(line) + 10, centred(line, big)));
        QCOMPARE(centre->pos(), QPoint(big->x() + 50, big->y()));
    }
    const QWidget* vatA = find("EVatA");
    // The rate fields start level with Line1 and use its height as their step, so that rows A to G
    // stay beside Line1 to Line7 at any edit font size.
    QCOMPARE(vatA->y(), line1->y());
    const char* letters = "ABCDEFG";
    for (int i = 0; i < 7; ++i) {
        const QString l = QString(QLatin1Char(letters[i]));
        auto* printer = find<QLineEdit>(qPrintable("EVat" + l));
        auto* entity = find<QLineEdit>(qPrintable("E_Vat" + l));
        QCOMPARE(printer->geometry(),
                 QRect(vatA->x(), vatA->y() + i * line1->height(), vatA->width(), line1->height()));
        QVERIFY(printer->isReadOnly());
        // The editable column stands to the left of the printer's read-only one, with the same
        // width and a gap of 10.
        QCOMPARE(entity->geometry(),
                 QRect(vatA->x() - vatA->width() - 10, printer->y(), vatA->width(), line1->height()));
        QVERIFY(!entity->isReadOnly());
        const QWidget* caption = find(qPrintable("Vat" + l));
        QCOMPARE(caption->pos(), QPoint(right(printer) + 2, centred(printer, caption)));
    }
    const QWidget* wHeader = find("WHeader");
    const QWidget* hCount = find("HCount");
    QCOMPARE(wHeader->y(), bottom(find("Line8")) + 5);
    QCOMPARE(hCount->pos(), QPoint(right(wHeader) + 2, centred(wHeader, hCount)));
    QCOMPARE(find("Label12")->pos(), QPoint(right(hCount) + 2, centred(hCount, find("Label12"))));
    const QWidget* wVat = find("WVAT");
    const QWidget* rd = find("RD");
    QCOMPARE(wVat->pos(), QPoint(find("E_VatG")->x(), find("E_VatG")->y() + find("EVatG")->height() + 3));
    QCOMPARE(rd->geometry(), QRect(wVat->x(), bottom(wVat) + 3, wVat->width(), wVat->height()));
    // The two columns above can end at different heights, depending on the fonts, so the lower of
    // the two ends decides.
    QCOMPARE(find("Answer")->y(), std::max(bottom(wHeader), bottom(rd)) + 3);
    // The captions above the columns hang on the first row and are placed upwards by their own
    // height plus 3. They therefore stay clear of the row when their font grows.
    QCOMPARE(find("Label1")->y(), find("BLine1")->y() - find("Label1")->height() - 3);
    QCOMPARE(find("Label2")->y(), find("CLine1")->y() - find("Label2")->height() - 3);
    QCOMPARE(find("Label8")->y(), find("E_VatA")->y() - find("Label8")->height() - 3);
    QCOMPARE(find("Label5")->y(), vatA->y() - find("Label5")->height() - 3);
    QCOMPARE(find("WDate")->y(), find("Label8")->y() - find("WDate")->height() - 5);
    for (auto [caption, box] : std::initializer_list<std::pair<const char*, const char*>>{
             {"Label11", "FHeaderCheck"}, {"Label14", "FDateCheck"}, {"Label13", "FVatCheck"}})
        QCOMPARE(find(caption)->pos(), QPoint(right(find(box)) + 2, centred(find(box), find(caption))));
    // Fonts and fills.
    QCOMPARE(find("Label7")->font(), korvel::InfoFont().font);
    QCOMPARE(find("ComboCom")->font(), korvel::InfoFont().font);
    QCOMPARE(find("Line4")->font(), korvel::EditFont().font);
    QCOMPARE(find("E_VatC")->font(), korvel::EditFont().font);
    QCOMPARE(find("EVatC")->palette().color(QPalette::Base), QColor(229, 229, 229));
    QCOMPARE(find("ENumerPF")->palette().color(QPalette::Base), QColor(229, 229, 229));
}

QTEST_MAIN(MainWindowLayoutTest)
#include "test_mainwindow_layout.moc"
