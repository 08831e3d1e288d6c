// The main window driven offscreen: start-up against the in-process virtual
// printer on the fake line (virtual time), connection, port selection, window
// commands, the entity commands' paths, the busy line and Qt's own texts.
#include "MainWindowFixture.h"

#include <QWindow>

#include "app/Editdatetime.h"
#include "history/Historia.h"
#include "logs/MonitorView.h"
#include "sequences/Compilelist.h"
#include "shell/SecondaryForm.h"

// Runs the main window against simulated serial peers and checks the result on widget texts,
// Config(), the recorded dialogs and the bytes written to a port. A test registers its peers in
// m_ports and its devices in m_devices before start(), because the first show already connects;
// create() alone is enough where only the built windows matter. After that it clicks, triggers
// actions or calls a handler directly, and compares. Dialog answers are queued in m_dialogs before
// the action that asks for them.
class MainWindowTest : public MainWindowFixture {
    Q_OBJECT

private slots:
    // QtTest calls init() and cleanup() around each test function and each data row, so setUp()
    // and tearDown() also run between the rows of choosingAPort().
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    void createsEveryWindowInOrderAndShowsOnlyTheMain()
    {
        create();
        const std::vector<std::string> order = {
            "TKorvelForm",      "TListingForm",     "TEditDateTimeForm", "TPodmiotyForm", "TEdytorSeqForm",
            "TSenderForm",      "TBazaForm",        "TInfoForm",         "TErrorForm",    "TEdytorForm",
            "TCompileListForm", "TSerialPortsForm", "TLicencjaForm"};
        // The whole vector is compared, so a window that is missing, extra or made in another
        // order fails here. A window added to the registry needs its name at the right place in
        // this list.
        QCOMPARE(m_windows->creationOrder, order);
        // The search report and the history are made at their first use, once.
        QVERIFY(!m_windows->RaportWyszukiwaniaForm && !m_windows->HistoriaForm);
        // The first call makes the window, the second must hand back the same object. Comparing
        // the addresses proves that no second instance appears.
        QCOMPARE(&m_windows->Historia(), &m_windows->Historia());
        m_windows->RaportWyszukiwania();
        QCOMPARE(m_windows->creationOrder.back(), std::string("TRaportWyszukiwaniaForm"));
        // 13 + 2 = 15: the two calls of Historia() added one entry together and
        // RaportWyszukiwania() the other. As the history was asked for first, the search report is
        // the last entry.
        QCOMPARE(m_windows->creationOrder.size(), order.size() + 2);
        QVERIFY(m_windows->HistoriaForm->parent() == nullptr);
        QCOMPARE(form().windowTitle(), QStringLiteral("Program serwisowy drukarek."));
        QCOMPARE(m_windows->ListingForm->windowTitle(), QStringLiteral("Monitor"));
        QCOMPARE(m_windows->SerialPortsForm->size(), QSize(635, 321));
        QVERIFY(m_windows->ListingForm->findChild<MonitorView*>(QStringLiteral("EEkran")));
        // Only now is the main window shown. The windows listed below exist already and must stay
        // hidden through the first show.
        start();
        for (QWidget* w : std::vector<QWidget*>{m_windows->ListingForm.get(), m_windows->PodmiotyForm.get(),
                                                m_windows->EdytorForm.get(), m_windows->EdytorSeqForm.get(),
                                                m_windows->SenderForm.get(), m_windows->BazaForm.get(),
                                                m_windows->LicencjaForm.get()})
            QVERIFY2(!w->isVisible(), qPrintable(w->windowTitle()));
    }

    void registryOwnsEveryWindowAndDestroysTheMainWindowLast()
    {
        start();
        const std::vector<QWidget*> secondary = {
            m_windows->ListingForm.get(),     m_windows->EditDateTimeForm.get(),
            m_windows->PodmiotyForm.get(),    m_windows->EdytorSeqForm.get(),
            m_windows->SenderForm.get(),      m_windows->BazaForm.get(),
            m_windows->InfoForm.get(),        m_windows->ErrorForm.get(),
            m_windows->EdytorForm.get(),      m_windows->CompileListForm.get(),
            m_windows->SerialPortsForm.get(), m_windows->LicencjaForm.get()};
        // A QObject parent would delete its children itself. Without one the lifetime rests with
        // the registry alone, and staying in front of the main window has to come from the
        // transient parent checked below.
        for (QWidget* w : secondary) {
            QVERIFY2(w->parent() == nullptr, qPrintable(w->objectName()));
            QVERIFY(qobject_cast<SecondaryForm*>(w) != nullptr);
        }
        // A shown secondary window stays in front of the main window.
        m_windows->ListingForm->show();
        // A widget has no window handle until its native window is created, which show() brings
        // about, so the handle is checked before it is dereferenced.
        QVERIFY(m_windows->ListingForm->windowHandle() != nullptr);
        QCOMPARE(m_windows->ListingForm->windowHandle()->transientParent(), form().windowHandle());

        // The list is filled by lambdas that hold it by reference, so it must outlive the windows;
        // the reset below destroys them while it is still in scope. Each name is copied into its
        // lambda beforehand, because QObject emits destroyed() when the widget part of the object
        // is already gone.
        QStringList destroyed;
        for (QWidget* w : secondary)
            connect(w, &QObject::destroyed, this,
                    [&destroyed, name = w->objectName()] { destroyed << name; });
        connect(&form(), &QObject::destroyed, this,
                [&destroyed] { destroyed << QStringLiteral("KorvelForm"); });
        m_windows.reset();
        // 12 secondary windows and the main window give 13. The order among the secondary windows
        // is left open; only the main window has a fixed place, the last one.
        QCOMPARE(destroyed.size(), 13);
        QCOMPARE(destroyed.back(), QStringLiteral("KorvelForm"));
    }

    void firstShowConnectsAndFillsTheFields()
    {
        SimPeer printer;
        // The peer must be on com1 before start(), since the first show looks for the printer at
        // once.
        m_ports->add("com1", &printer);
        start();
        QVERIFY(text("ETypDrukarki").contains(QStringLiteral("STRADA")));
        QVERIFY(!text("EWersjaSoftu").isEmpty());
        // A field that is merely filled is not enough: the text for an unknown version would pass
        // the check above as well.
        QVERIFY(text("EWersjaSoftu") != QStringLiteral("Nieokreślony"));
        QCOMPARE(text("EFiskalny"), QStringLiteral("Tryb szkoleniowy."));
        QCOMPARE(text("EVatA"), QStringLiteral("23.00"));
        QCOMPARE(text("EVatB"), QStringLiteral("8.00"));
        QCOMPARE(text("EVatE"), QStringLiteral("nakt"));
        QCOMPARE(text("ENumerPF"), QStringLiteral("KRV00012345"));
        // The clock's text is checked by its length only, not by its value.
        QCOMPARE(text("ECzasDrukarki").size(), 16);
        QCOMPARE(text("AktualnyCom"), QStringLiteral("9600 bodów "));
        QCOMPARE(form().PortName(), std::string("com1"));
        QCOMPARE(form().Speed(), 9600);
        QCOMPARE(form().PrinterGeneration(), '1');
        QVERIFY(!form().FiscalFlag());
        // isVisibleTo() tells whether the control would show together with the form, so the result
        // depends on the control's own hidden flag and not on the state of the window.
        QVERIFY(find("Fiskalizacja")->isVisibleTo(&form()));
        QVERIFY(!form().Printer().InExchange());
        QVERIFY(m_dialogs->messages().empty());

        // While the monitor lets the exchange lines flow, they reach it and the
        // Answer field.
        QVERIFY(text("Answer").isEmpty());
        // The connection at start-up left the Answer field empty. Only with the monitor shown and
        // the flag set on the printer does the next read put its lines there, each group led by
        // the port name in angle brackets.
        m_windows->ListingForm->show();
        form().Printer().SetQuestionAnswer(true);
        QTest::mouseClick(find<QPushButton>("Button1"), Qt::LeftButton);
        QVERIFY(text("Answer").startsWith(QStringLiteral("<com1>")));
        const QString monitor =
            m_windows->ListingForm->findChild<MonitorView*>(QStringLiteral("EEkran"))->toPlainText();
        QVERIFY(monitor.contains(text("Answer")));
    }

    void fiscalPrinterHidesTheFiscalizationControls()
    {
        korvel::sim::PrinterOptions fiscal;
        // The option has to be set before the peer is constructed from it.
        fiscal.fiscal = true;
        SimPeer printer(fiscal);
        m_ports->add("com1", &printer);
        start();
        QCOMPARE(text("EFiskalny"), QStringLiteral("Tryb fiskalny."));
        QVERIFY(form().FiscalFlag());
        // The three labels are the captions of the three check boxes: Label11 belongs to
        // FHeaderCheck, Label13 to FVatCheck and Label14 to FDateCheck. Hiding a box without its
        // caption would leave a stray text on the form.
        for (const char* name :
             {"Fiskalizacja", "FHeaderCheck", "FVatCheck", "FDateCheck", "Label11", "Label13", "Label14"})
            QVERIFY2(!find(name)->isVisibleTo(&form()), name);
    }

    void readAndSearchButtonsReconnect()
    {
        SimPeer first;
        m_ports->add("com1", &first);
        // Both ports are listed from the beginning, but com3 gets its peer only after start(), so
        // the first connection can succeed on com1 alone.
        m_devices = {plainPort(1), stradaUsb(3)};
        start();
        QCOMPARE(find<QComboBox>("ComboCom")->count(), 2);

        // "Szukaj": the automatic search finds the family's USB interface.
        korvel::sim::PrinterOptions qx7;
        qx7.model = korvel::sim::Model::Qx7;
        qx7.fiscal = true;
        SimPeer usb(qx7);
        m_ports->add("com3", &usb);
        QTest::mouseClick(find<QPushButton>("Button2"), Qt::LeftButton);
        QCOMPARE(form().PortName(), std::string("com3"));
        QCOMPARE(form().Speed(), 9600);
        QVERIFY(text("ComboCom").startsWith(QStringLiteral("com3 ")));
        QCOMPARE(text("AktualnyCom"), QStringLiteral("Korvel USB  "));
        // The device entry was made by stradaUsb() while the peer answers as a QX-7. The type
        // field therefore has to come from the printer's answer and not from the name of the port.
        QVERIFY(text("ETypDrukarki").contains(QStringLiteral("QX-7")));
        QCOMPARE(form().PrinterGeneration(), '2');
        // The form and the printer object each report a port name, and a reconnect has to change
        // both.
        QCOMPARE(std::string(form().Printer().PortName()), std::string("com3"));

        // "Czytaj" reads the printer at the current port again.
        find<QLineEdit>("ETypDrukarki")->clear();
        // Clearing the field and noting the number of bytes written separates a real new read from
        // a text left over: the count must grow and the field must fill again.
        const std::size_t before = m_ports->written("com3").size();
        QTest::mouseClick(find<QPushButton>("Button1"), Qt::LeftButton);
        QVERIFY(m_ports->written("com3").size() > before);
        QVERIFY(text("ETypDrukarki").contains(QStringLiteral("QX-7")));
        QCOMPARE(form().PortName(), std::string("com3"));
    }

    void statusMenuReachesThePrinter()
    {
        SimPeer printer;
        m_ports->add("com1", &printer);
        start();
        form().findChild<QAction*>(QStringLiteral("ENQ1"))->trigger();
        QVERIFY(m_windows->InfoForm->isVisible());
        QCOMPARE(m_windows->InfoForm->windowTitle(), QStringLiteral("Interpretacja ENQ"));
        QVERIFY(!m_windows->InfoForm->Line(1).isEmpty());
        form().findChild<QAction*>(QStringLiteral("BEL1"))->trigger();
        // The byte 0x07 is BEL in ASCII. It has to be the last byte sent, so nothing may follow it
        // on the line, and no exchange may stay open afterwards.
        QVERIFY(m_ports->written("com1").back() == '\x07');
        QVERIFY(!form().Printer().InExchange());
    }

    void failedConnectionRestoresThePreviousPort()
    {
        SimPeer printer;
        m_ports->add("com1", &printer);
        start();
        // Registering com1 again with a null peer takes the printer off the line while the form
        // still holds the port and speed of the good connection.
        m_ports->add("com1", nullptr);

        // "Czytaj" at a port where nothing answers keeps port and speed.
        QTest::mouseClick(find<QPushButton>("Button1"), Qt::LeftButton);
        QCOMPARE(form().PortName(), std::string("com1"));
        QCOMPARE(form().Speed(), 9600);

        // "Szukaj" without any port of the family: the emptied name is rebuilt
        // with its number 0, the speed stays -1; nothing is said.
        QTest::mouseClick(find<QPushButton>("Button2"), Qt::LeftButton);
        QCOMPARE(form().PortName(), std::string("com0"));
        QCOMPARE(form().Speed(), -1);
        QVERIFY(m_dialogs->messages().empty());
    }

    void portSearchUnderWineAndWithoutPorts()
    {
        // The device list is emptied before start(), because the search for ports already runs
        // during start-up.
        m_devices.clear();
        start();
        // No port at all: the no-port notice and nine simulated ports.
        QCOMPARE(m_dialogs->prompts().size(), std::size_t(1));
        QCOMPARE(m_dialogs->prompts()[0].title, std::string("Brak portów szeregowych."));
        // The recorder keeps the text as the form passed it, with \r as the line break. Turning it
        // into \n is the work of QtDialogs, which messageBoxBlocksOnlyItsCaller() checks.
        QCOMPARE(m_dialogs->prompts()[0].text,
                 std::string("Program nie wykrył żadnego portu szeregowego w systemie\rWindows. "
                             "Możesz również nie mieć uprawnień do przeglądania\rrejestru "
                             "systemowego. Program symuluje wybór com1...com9.\r"));
        auto* combo = find<QComboBox>("ComboCom");
        QCOMPARE(combo->count(), 9);
        QCOMPARE(combo->itemText(0), QStringLiteral("com1 Port symulowany."));
        QCOMPARE(combo->itemText(8), QStringLiteral("com9 Port symulowany."));
        // Filling the list selects nothing: the box keeps its caption until a port is chosen,
        // although nine entries are there.
        QCOMPARE(combo->currentText(), QStringLiteral("Porty"));

        // Under Wine every search shows the Wine notice, even with ports present.
        m_devices = {plainPort(1)};
        // Drops the no-port notice recorded at start-up, so that the two clicks below account for
        // exactly two prompts.
        m_dialogs->clear();
        form().SetRunsUnderWine(true);
        for (int round = 0; round < 2; ++round)
            QTest::mouseClick(find<QPushButton>("SeekCom"), Qt::LeftButton);
        QCOMPARE(m_dialogs->prompts().size(), std::size_t(2));
        const auto& wine = m_dialogs->prompts()[1];
        QCOMPARE(wine.title, std::string("Informacja."));
        const std::string expected = "Program wykrył, że pracuje pod emulatorem WINE.\r"
                                     "Przypomina się o prawidłowej konfiguracji Linux i WINE.\r"
                                     "Instalacja portu USB. (Zwykły port nie wymaga instalacji.)\r"
                                     "modprobe usbserial vendor=0xF15C product=0x000X\r"
                                     "product=0x0002 - dla drukarek Strada\r"
                                     "product=0x0004 - dla drukarek QX7.\r"
                                     "Emulatorowi Wine należy podać informację o przekierowanych\r"
                                     "portach szeregowych. W tym celu należy wykonać poniższe \r"
                                     "przykładowe dyrektywy ustawiające dowiązania symboliczne do\r"
                                     "nazw portów com1 com2 com3.\r"
                                     "ln -s /dev/ttyS0 ~/.wine/dosdevices/com1\t - Wbudowany port\r"
                                     "ln -s /dev/ttyUSB0 ~/.wine/dosdevices/com2 -Strada i QX7\r"
                                     "ln -s /dev/ttyACM0 ~/.wine/dosdevices/com3 -Niektóre dystrybucje\r"
                                     "\r"
                                     "Program symuluje wybór com1...com9.\r";
        QCOMPARE(wine.text, expected);
        // Nine entries after two searches, not eighteen: each search rebuilds the list. The one
        // real port in m_devices is replaced by the simulated ones as well.
        QCOMPARE(combo->count(), 9);
        QCOMPARE(combo->itemText(0), QStringLiteral("com1 Port symulowany."));
        // The search leaves port, speed and printer object alone.
        QCOMPARE(form().PortName(), std::string("com1"));
    }

    void secondSearchDuringANoticeIsRefused()
    {
        start();
        m_dialogs->clear();
        form().SetRunsUnderWine(true);
        // The hook clicks the button again while the notice of the outer search is still open.
        // Such a nested click is possible in the program too, since its message boxes are not
        // modal.
        m_dialogs->duringFirstBox = [this] {
            QTest::mouseClick(find<QPushButton>("SeekCom"), Qt::LeftButton);
        };
        QTest::mouseClick(find<QPushButton>("SeekCom"), Qt::LeftButton);
        const auto& prompts = m_dialogs->prompts();
        // The refusal stands first although the Wine notice was opened first: the nested box is
        // finished and recorded while the outer one is still waiting.
        QCOMPARE(prompts.size(), std::size_t(2));
        QCOMPARE(prompts[0].title, std::string("Program serwisowy drukarek."));
        QCOMPARE(prompts[0].text, std::string(kReentry));
        QCOMPARE(prompts[1].title, std::string("Informacja."));
        // The flag must be released once the outer search ends, or every later search would be
        // refused. Nine entries show that the list was filled as usual despite the nested click.
        QVERIFY(!form().PortSearchActive());
        QCOMPARE(find<QComboBox>("ComboCom")->count(), 9);
    }

    void choosingAPort_data()
    {
        // The number is taken from the digits after a lower-case "com": "com12 Port komunikacyjny"
        // gives 12 with both digits kept. Where no such "com" is found the number is 0, which
        // makes the name "com0".
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QString>("port");
        QTest::newRow("discovered com12") << "com12 Port komunikacyjny"
                                          << "com12";
        QTest::newRow("simulated com3") << "com3 Port symulowany."
                                        << "com3";
        QTest::newRow("text without com") << "Porty"
                                          << "com0";
        QTest::newRow("upper-case COM does not count") << "COM7"
                                                       << "com0";
    }

    void choosingAPort()
    {
        QFETCH(QString, choice);
        QFETCH(QString, port);
        start();
        auto* combo = find<QComboBox>("ComboCom");
        // Text set from code is not a user action, so Qt emits neither textActivated nor
        // textEdited for it. The handler is therefore called by hand.
        combo->setEditText(choice);
        form().ComboComChange();
        QCOMPARE(QString::fromStdString(form().PortName()), port);
        QCOMPARE(QString::fromUtf8(form().Printer().PortName()), port);
    }

    void typedPortNameGoesThroughTheChange()
    {
        start();
        auto* combo = find<QComboBox>("ComboCom");
        combo->lineEdit()->clear();
        // Real key events are sent, one character at a time and without Enter. The port has to
        // follow the typing itself and end at com12, although the text passes through "com1" on
        // the way.
        QTest::keyClicks(combo->lineEdit(), QStringLiteral("com12"));
        QCOMPARE(form().PortName(), std::string("com12"));
    }

    void choosingASpeed()
    {
        start();
        // The number of open attempts is kept to show that choosing a speed only stores it in the
        // form and the printer object; the port is not opened for it.
        const std::size_t opens = m_ports->openAttempts().size();
        auto* baud = find<QComboBox>("Baud");
        // setCurrentIndex() does not emit textActivated, which Qt keeps for choices made by the
        // user, so the signal is emitted here to go through the real connection.
        baud->setCurrentIndex(2);
        emit baud->textActivated(baud->currentText());
        QCOMPARE(form().Speed(), 38400);
        QCOMPARE(form().Printer().Speed(), 38400);
        QCOMPARE(m_ports->openAttempts().size(), opens);

        // A text that is not a number is refused and the speed stays.
        baud->setEditText(QStringLiteral("szybko"));
        form().BaudChange();
        QCOMPARE(form().Speed(), 38400);
        QCOMPARE(m_dialogs->messages().size(), std::size_t(1));
        QVERIFY(QString::fromStdString(m_dialogs->messages()[0]).contains(QStringLiteral("szybko")));
        // A number followed by other characters is refused as a whole; it is not read as 19200 up
        // to the "x". Spaces around the number are accepted, as the next case shows.
        baud->setEditText(QStringLiteral("19200x"));
        form().BaudChange();
        QCOMPARE(form().Speed(), 38400);
        baud->setEditText(QStringLiteral(" 19200 "));
        form().BaudChange();
        QCOMPARE(form().Speed(), 19200);
    }

    void windowCommands()
    {
        start();
        TListingForm* monitor = m_windows->ListingForm.get();
        form().Monitor2Click();
        QVERIFY(monitor->isVisible());
        monitor->move(10, 20);
        // A second click on the command must not hide the monitor or put it back to a default
        // place, hence the move in between.
        form().Monitor2Click();
        QVERIFY(monitor->isVisible());
        QCOMPARE(monitor->pos(), QPoint(10, 20));
        for (auto [action, window] :
             std::vector<std::pair<const char*, QWidget*>>{{"Kontrola1", m_windows->BazaForm.get()},
                                                           {"SerialPorts1", m_windows->SerialPortsForm.get()},
                                                           {"Podmioty1", m_windows->PodmiotyForm.get()},
                                                           {"Edytor1", m_windows->EdytorForm.get()},
                                                           {"Edytorseg", m_windows->EdytorSeqForm.get()},
                                                           {"Wysyanieplikw1", m_windows->SenderForm.get()}}) {
            QAction* a = form().findChild<QAction*>(QString::fromUtf8(action));
            // The pointer is checked with the action's name as the message, so a renamed action
            // fails readably instead of crashing at trigger().
            QVERIFY2(a, action);
            a->trigger();
            QVERIFY2(window->isVisible(), action);
        }
        form().findChild<QAction*>(QStringLiteral("Slownik1"))->trigger();
        QVERIFY(m_windows->ErrorForm->isVisible());
        QCOMPARE(m_windows->ErrorForm->windowTitle(), QStringLiteral("Opis błędów"));
        form().findChild<QAction*>(QStringLiteral("Oprogramie1"))->trigger();
        QVERIFY(m_windows->LicencjaForm->isVisible());
        QCOMPARE(m_windows->LicencjaForm->findChild<QLabel*>(QStringLiteral("Nazwa"))->text(),
                 QStringLiteral("Program serwisowy do drukarek KORVEL."));
    }

    void menusCarryTheirCaptions()
    {
        // The menus belong to the built form, so no connection is needed. In the captions "&"
        // marks the letter used with Alt; "Raporty" has none.
        create();
        QStringList titles;
        for (QAction* a : form().menuBar()->actions())
            titles << a->text();
        QCOMPARE(titles, (QStringList{"&Plik", "&Serwis", "Raporty", "&Baza", "&Okna", "&Fonty",
                                      QStringLiteral("&Kody błędów"), "&O programie"}));
        QCOMPARE(form().findChild<QAction*>(QStringLiteral("Edytorseg"))->text(),
                 QStringLiteral("Edytor &TXTSender"));
        QCOMPARE(form().findChild<QAction*>(QStringLiteral("PenyStatus1"))->text(),
                 QStringLiteral("&Pełny Status"));
    }

    void entityFileCommandsKeepTheirPaths()
    {
        start();
        const std::string folder = m_dir->path().toStdString() + "/";
        const std::string saved = folder + "abc.pod";
        find<QLineEdit>("Line1")->setText(QStringLiteral("x"));
        // The answer has no extension. Saving adds ".pod", and the full path is then split: the
        // part up to and including the last slash goes to PodPath, "abc.pod" to PodFile.
        m_dialogs->answerFile(folder + "abc");
        form().Zapiszpodmiot1Click();
        QCOMPARE(text("Label15"), QString::fromStdString(saved));
        QCOMPARE(Config().PodPath, folder);
        QCOMPARE(Config().PodFile, std::string("abc.pod"));
        QVERIFY(fileText(QString::fromStdString(saved)).find("Linia1=x\r\n") != std::string::npos);

        // Clearing keeps Label15; a click on it with OK saves to that file.
        find<QLineEdit>("Line1")->setText(QStringLiteral("x"));
        find<QCheckBox>("CLine1")->setChecked(true);
        form().ClearPodClick();
        QCOMPARE(text("Line1"), QString());
        QVERIFY(!find<QCheckBox>("CLine1")->isChecked());
        // Clearing forgets the file name in the settings but not in Label15. The save offered by
        // the label below must therefore take its target from the label's text.
        QCOMPARE(Config().PodFile, std::string());
        QCOMPARE(text("Label15"), QString::fromStdString(folder + "abc.pod"));
        m_dialogs->clear();
        m_dialogs->answer(korvel::DialogAnswer::Ok);
        form().Label15Click();
        QCOMPARE(m_dialogs->prompts().back().text, "Zapisać do pliku\n" + folder + "abc.pod");
        QCOMPARE(m_dialogs->prompts().back().buttons, korvel::DialogButtons::OkCancel);
        // The field was emptied before this save, so an empty value in the file proves that it was
        // written anew and does not still hold the "x" of the first save.
        QVERIFY(fileText(QString::fromStdString(saved)).find("Linia1=\r\n") != std::string::npos);
        QCOMPARE(Config().PodFile, std::string("abc.pod"));

        // Cancel saves nothing; without a file name there is nothing to save.
        find<QLineEdit>("Line1")->setText(QStringLiteral("y"));
        m_dialogs->answer(korvel::DialogAnswer::Cancel);
        form().Label15Click();
        form().setFieldText("Label15", "");
        m_dialogs->answer(korvel::DialogAnswer::Ok);
        form().Label15Click();
        QVERIFY(fileText(QString::fromStdString(saved)).find("Linia1=\r\n") != std::string::npos);
        // Adding the extension to an empty name would create a file called ".pod" in the working
        // directory.
        QVERIFY(!QFile::exists(QStringLiteral(".pod")));
    }

    void qtStandardTextsArePolish()
    {
        QTranslator* translator = korvel::InstallQtTranslations(*qApp);
        QVERIFY(translator != nullptr);
        // The box is built after the translator is installed, because a standard button gets its
        // text when it is created.
        QMessageBox box(QMessageBox::Question, QStringLiteral("t"), QStringLiteral("x"),
                        QMessageBox::Ok | QMessageBox::Cancel);
        const QString cancel = box.button(QMessageBox::Cancel)->text();
        // The translator is removed before the comparison: a failed QCOMPARE returns from the
        // function at once and would leave Polish texts installed for the tests that follow.
        QCoreApplication::removeTranslator(translator);
        delete translator;
        QCOMPARE(cancel, QStringLiteral("Anuluj"));
    }

    void busyCursorAndStatusLineWhileThePrinterIsSought()
    {
        SimPeer printer;
        m_ports->add("com1", &printer);
        // The window is built before the pump is set, since the callback reads
        // form().StatusLine().
        create();
        // What the technician sees at each wait of the serial line.
        QStringList busyLines;
        bool idleCursorWhileWaiting = false;
        // The callback runs at each wait of the line. It collects the status text while the wait
        // cursor is set, and a single wait without that cursor is enough to set the flag.
        korvel::test::EventPumpScope pump([&] {
            const QCursor* cursor = QGuiApplication::overrideCursor();
            if (cursor && cursor->shape() == Qt::WaitCursor)
                busyLines << form().StatusLine();
            else
                idleCursorWhileWaiting = true;
        });
        start();
        QVERIFY(!idleCursorWhileWaiting);
        QVERIFY(busyLines.contains(QStringLiteral("Szukam drukarki: com1, 9600 bodów…")));
        QVERIFY(QGuiApplication::overrideCursor() == nullptr);
        QCOMPARE(form().StatusLine(), QString());

        // The lines of the start-up search are dropped, so that the exchange text found below can
        // only come from the status request.
        busyLines.clear();
        form().findChild<QAction*>(QStringLiteral("ENQ1"))->trigger();
        QVERIFY(!idleCursorWhileWaiting);
        QVERIFY(busyLines.contains(QStringLiteral("Wymiana z drukarką: com1, 9600 bodów…")));
        QVERIFY(QGuiApplication::overrideCursor() == nullptr);
        QCOMPARE(form().StatusLine(), QString());
        // The status line does not take room from the controls.
        QVERIFY(bottom(find("Answer")) <= form().centralWidget()->height());
    }

    void messageBoxBlocksOnlyItsCaller()
    {
        create();
        form().show();
        korvel::QtDialogs dialogs;
        bool checked = false;
        auto answerWith = [&](QMessageBox::StandardButton which) {
            // message() returns only after the box is answered, so the answer is queued first and
            // runs from the event loop inside that call. The button is captured by value because
            // the parameter is gone by then.
            QTimer::singleShot(0, [&, which] {
                QMessageBox* box = nullptr;
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible())
                        box = b;
                QVERIFY(box);
                // Nothing modal: the main window stays usable behind the box.
                QVERIFY(QApplication::activeModalWidget() == nullptr);
                QVERIFY(!box->parentWidget());
                QCOMPARE(box->windowTitle(), QStringLiteral("Tytuł"));
                QCOMPARE(box->text(), QStringLiteral("pierwsza\ndruga\n"));
                checked = true;
                box->button(which)->click();
            });
        };
        answerWith(QMessageBox::Ok);
        QCOMPARE(dialogs.message("Tytuł", "pierwsza\rdruga\r"), korvel::DialogAnswer::Ok);
        QVERIFY(checked);
        checked = false;
        answerWith(QMessageBox::Cancel);
        // Both calls have to end in the same text. A lone \r becomes one \n, and the pair \r\n
        // also becomes one, not two, so "pierwsza\r\ndruga\n" has no empty line in the middle.
        QCOMPARE(dialogs.message("Tytuł", "pierwsza\r\ndruga\n", korvel::DialogButtons::OkCancel),
                 korvel::DialogAnswer::Cancel);
        QVERIFY(checked);
    }

    void messageBoxShowsTheArrowWhileBusy()
    {
        create();
        korvel::QtDialogs dialogs;
        // Starts with a shape that no one sets here. If no override cursor is found while the box
        // is open, the comparison with the arrow fails.
        Qt::CursorShape during = Qt::BlankCursor;
        QTimer::singleShot(0, [&] {
            if (const QCursor* c = QGuiApplication::overrideCursor())
                during = c->shape();
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible())
                    b->button(QMessageBox::Ok)->click();
        });
        {
            // Qt keeps override cursors as a stack. The scope puts the wait cursor on it, the box
            // shows the arrow for as long as it is open, and the wait cursor must be back after
            // it. The braces end the scope before the last check, where the stack has to be empty.
            const korvel::BusyScope busy("Wymiana z drukarką: com1, 9600 bodów…");
            dialogs.message("Tytuł", "tekst");
            QCOMPARE(during, Qt::ArrowCursor);
            QVERIFY(QGuiApplication::overrideCursor() != nullptr);
            QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        }
        QVERIFY(QGuiApplication::overrideCursor() == nullptr);
    }

    void clickOnTheEntityPathOffersToSave()
    {
        start();
        const std::string folder = m_dir->path().toStdString() + "/";
        // The label's text has no extension and no save went before, so the name "podmiot.pod" and
        // both settings have to be derived from this text alone. The real click also covers the
        // label's connection to its handler.
        form().setFieldText("Label15", folder + "podmiot");
        m_dialogs->answer(korvel::DialogAnswer::Ok);
        QTest::mouseClick(find("Label15"), Qt::LeftButton);
        QVERIFY(QFile::exists(QString::fromStdString(folder + "podmiot.pod")));
        QCOMPARE(Config().PodPath, folder);
        QCOMPARE(Config().PodFile, std::string("podmiot.pod"));
    }

    void formSeamFindsControlsByName()
    {
        create();
        // The same text interface serves different kinds of control: a line edit takes the text
        // itself, a check box takes "1" for checked and a combo box its edit text. An unknown name
        // gives false when set and an empty string when read.
        QVERIFY(form().hasField("ETypDrukarki"));
        QVERIFY(!form().hasField("NoSuchControl"));
        QVERIFY(form().setFieldText("ENIP", "525-000-00-00"));
        QCOMPARE(form().fieldText("ENIP"), std::string("525-000-00-00"));
        QVERIFY(form().setFieldText("BLine2", "1"));
        QCOMPARE(form().fieldText("BLine2"), std::string("1"));
        QVERIFY(form().setFieldText("ComboCom", "com3 KORVEL STRADA USB"));
        QCOMPARE(form().fieldText("ComboCom"), std::string("com3 KORVEL STRADA USB"));
        QVERIFY(!form().setFieldText("NoSuchControl", "x"));
        QCOMPARE(form().fieldText("NoSuchControl"), std::string());
    }
};

// The class with Q_OBJECT is declared in this .cpp, so moc's output has to be included below it,
// where the full class is known.
QTEST_MAIN(MainWindowTest)
#include "test_mainwindow.moc"
