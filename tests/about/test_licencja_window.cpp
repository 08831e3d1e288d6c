// The About window offscreen, with a recording URL opener in place of the
// desktop's (no browser or mail client is started).
#include <QLabel>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QUrl>
#include <QUrlQuery>
#include <QtTest>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "about/AboutLinks.h"
#include "about/Licencja.h"
#include "about/Systeminfo.h"
#include "about/Versioninformation.h"
#include "platform/ProgramFolder.h"
#include "platform/UrlOpener.h"
#include "shell/Config.h"

namespace {

// Keeps the addresses in the order of the calls and reports success each time, so the window
// follows its normal course.
struct RecordingOpener : korvel::UrlOpener {
    std::vector<std::string> urls;
    bool open(const std::string& url) override
    {
        urls.push_back(url);
        return true;
    }
};

} // namespace

class LicencjaWindowTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<RecordingOpener> m_opener;
    // Declared after the opener, so it is destroyed before it even without cleanup(); the form
    // works with a plain pointer to the opener.
    std::unique_ptr<TLicencjaForm> m_form;

    // A missing control ends the whole program instead of failing one test, because QVERIFY
    // returns without a value and cannot be used in a function that has to return a pointer.
    template <class T> T* child(const char* name)
    {
        T* w = m_form->findChild<T*>(QString::fromLatin1(name));
        if (w == nullptr)
            qFatal("no control %s", name);
        return w;
    }
    // Without a position the click goes to the middle of the control.
    void click(const char* name) { QTest::mouseClick(child<QWidget>(name), Qt::LeftButton); }
    void show()
    {
        // As the main window's "&O programie" does.
        child<QLabel>("Nazwa")->setText(QStringLiteral("Program serwisowy do drukarek KORVEL."));
        m_form->show();
    }

private slots:
    // Qt Test runs this before each test function, so every test begins with a new form, an empty
    // folder and no recorded addresses.
    void init()
    {
        // The settings record is shared by the whole program and a shown or closed window may
        // write to it, so values left by the previous test are wiped.
        Config() = ConfigType{};
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        korvel::setProgramFolder(m_dir->path().toStdString());
        m_opener = std::make_unique<RecordingOpener>();
        m_form = std::make_unique<TLicencjaForm>();
        m_form->SetUrlOpener(m_opener.get());
    }
    void cleanup()
    {
        // The form goes first because it still refers to the opener. The program folder is then
        // set away from the temporary directory before that is deleted.
        m_form.reset();
        m_opener.reset();
        korvel::setProgramFolder("");
        m_dir.reset();
    }

    void showsVersionLogoAndNotice()
    {
        show();
        QCOMPARE(m_form->windowTitle(), QStringLiteral("Informacje o programie i warunkach licencji."));
        QCOMPARE(m_form->client()->size(), QSize(569, 490));
        QCOMPARE(child<QLabel>("Wersja")->text(),
                 QStringLiteral("Wersja: ") +
                     QString::fromStdString(VersionInformationClass().VersionText()));
        QVERIFY(child<QLabel>("Wersja")->text().startsWith(QStringLiteral("Wersja: ")));
        QVERIFY(!child<QLabel>("Label1")->text().isEmpty());
        QVERIFY(!child<QLabel>("Image1")->pixmap().isNull()); // the logo is built in
        QCOMPARE(child<QLabel>("Image1")->pixmap().size(), QSize(128, 128));
        auto* notice = child<QPlainTextEdit>("Informacje");
        QVERIFY(notice->isReadOnly());
        QVERIFY(!notice->toPlainText().isEmpty());
        // A font sized in points would report -1 here, so this also proves that the size was given
        // in pixels.
        QCOMPARE(notice->font().pixelSize(), 15);
        // family() returns the name that was asked for, so this passes on a system without Arial.
        QCOMPARE(notice->font().family(), QStringLiteral("Arial"));
        QVERIFY(child<QLabel>("Label2")->font().underline());
        QVERIFY(!child<QLabel>("Label3")->isVisible()); // no description document beside the program
        QVERIFY(m_opener->urls.empty());
    }

    void webLinkAndLogoOpenTheSite()
    {
        show();
        click("Label7");
        click("Image1");
        // The extra brackets keep the macro from splitting the list at its comma. Comparing whole
        // lists also proves that each click opened exactly one address.
        QCOMPARE(m_opener->urls, (std::vector<std::string>{korvel::kMakerWebUrl, korvel::kMakerWebUrl}));
    }

    void mailLinkNamesProgramVersionAndComputer()
    {
        show();
        click("Label2");
        QCOMPARE(m_opener->urls.size(), std::size_t{1});
        // Strict mode makes the URL invalid if a character was left unencoded that has to be
        // escaped.
        const QUrl url = QUrl::fromEncoded(QByteArray::fromStdString(m_opener->urls[0]), QUrl::StrictMode);
        QVERIFY(url.isValid());
        QCOMPARE(url.scheme(), QStringLiteral("mailto"));
        QCOMPARE(url.path(), QString::fromLatin1(korvel::kServiceMail)); // one recipient
        const QUrlQuery query(url);
        // Exactly two items, cc and subject: an unescaped & in the subject would add a third.
        QCOMPARE(query.queryItems().size(), 2);
        QCOMPARE(query.allQueryItemValues(QStringLiteral("cc")), QStringList{korvel::kServiceCopyMail});
        // A second SystemInfo computes the number afresh; it agrees with the window's because the
        // number depends only on the root file system.
        const QString computer = QString::number(SystemInfo().ComputerIdentifier());
        // Full decoding turns %20, %28 and the like back into characters, so the subject can be
        // compared as plain text. The label already starts with "Wersja: ", so no prefix is added
        // here.
        QCOMPARE(query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded),
                 QStringLiteral("Program serwisowy do drukarek KORVEL. ") + child<QLabel>("Wersja")->text() +
                     QStringLiteral("komputer(") + computer + QStringLiteral(")"));
        QCOMPARE(m_opener->urls[0].find(' '), std::string::npos);
    }

    void documentLinkWhenTheDocumentLiesBesideTheProgram()
    {
        // The form already exists at this point, so a visible link proves that the window looks
        // for the document when it is shown and not when it is built.
        std::ofstream(m_dir->filePath(QStringLiteral("Opis programu.pdf")).toStdString()) << "%PDF-1.4\n";
        show();
        auto* document = child<QLabel>("Label3");
        auto* mail = child<QLabel>("Label2");
        QVERIFY(document->isVisible());
        QCOMPARE(document->text(), QStringLiteral("Opis programu.pdf"));
        QCOMPARE(document->y(), mail->y());
        QCOMPARE(document->font(), mail->font());
        // With the e-mail link at x 20 and 100 wide, the document link may start at 120 at the
        // earliest.
        QVERIFY(document->x() >= mail->x() + mail->width()); // beside, not over, the e-mail link
        click("Label3");
        QCOMPARE(m_opener->urls.size(), std::size_t{1});
        const QUrl url = QUrl::fromEncoded(QByteArray::fromStdString(m_opener->urls[0]), QUrl::StrictMode);
        QVERIFY(url.isLocalFile());
        // toLocalFile decodes the escapes, so the space in the file name must come back as it was
        // written.
        QCOMPARE(url.toLocalFile(), m_dir->filePath(QStringLiteral("Opis programu.pdf")));

        // Gone at the next show: the link is hidden again.
        m_form->close();
        QFile::remove(m_dir->filePath(QStringLiteral("Opis programu.pdf")));
        // The same form is shown a second time, so a visibility kept from the first show would be
        // caught.
        show();
        QVERIFY(!document->isVisible());
    }
};

// The test class is declared in a .cpp file, so the code moc makes for it has to be included after
// it.
QTEST_MAIN(LicencjaWindowTest)
#include "test_licencja_window.moc"
