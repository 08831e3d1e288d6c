/*
 * Lays out the About window and turns clicks on its labels into URLs for the opener. The
 * constructor creates the labels and filters the events of the four clickable ones; FormShow fills
 * in the texts after buildContents has done its one-time part. eventFilter passes a left-button
 * release to the matching click method. The mail and document methods read label texts back, so
 * changing what is displayed also changes what is opened.
 */
#include "about/Licencja.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPlainTextEdit>

#include "about/AboutLinks.h"
#include "about/Systeminfo.h"
#include "about/Versioninformation.h"
#include "platform/ProgramFolder.h"
#include "platform/QtUrlOpener.h"

namespace {

constexpr int kTextLeft = 160;
constexpr int kLinkGap = 30; // between the e-mail link and the document link on the same line

const char* const kCredit = "Opracowanie: Dział Serwisu KORVEL";

const char* const kNotice =
    "Program serwisowy do drukarek KORVEL jest własnością producenta drukarek KORVEL "
    "i podlega ochronie prawa autorskiego.\n"
    "\n"
    "Program jest przeznaczony dla serwisów drukarek fiskalnych KORVEL i ich urządzeń kopii "
    "elektronicznej. Uruchomienie programu oznacza przyjęcie następujących warunków:\n"
    "\n"
    "1. Program służy wyłącznie do obsługi serwisowej drukarek KORVEL i może go używać tylko "
    "przeszkolony serwisant.\n"
    "2. Nie wolno odsprzedawać ani udostępniać programu osobom trzecim, ani go zmieniać.\n"
    "3. Fiskalizacja drukarki jest nieodwracalna: serwisant odpowiada za poprawność nagłówka, "
    "numeru NIP, stawek VAT oraz daty i czasu, które programuje.\n"
    "4. Producent nie odpowiada za szkody wynikłe z użycia programu niezgodnie z jego "
    "przeznaczeniem lub z dokumentacją drukarki.\n"
    "\n"
    "Uwagi i zgłoszenia błędów prosimy przesyłać na adres serwisu podany powyżej; temat wiadomości "
    "zawiera wersję programu i numer komputera.";

QString q(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

QLabel* makeLabel(QWidget* parent, const char* name, int x, int y)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->move(x, y);
    return label;
}

void styleAsLink(QLabel* label)
{
    QFont f = label->font();
    f.setBold(true);
    f.setItalic(true);
    f.setUnderline(true);
    label->setFont(f);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, Qt::blue);
    label->setPalette(p);
    label->setCursor(Qt::PointingHandCursor);
}

// Works on its own copy, so the label's text is untouched; an empty or all-space text ends as
// empty.
QString trimmedRight(QString text)
{
    while (text.endsWith(QLatin1Char(' ')))
        text.chop(1);
    return text;
}

} // namespace

TLicencjaForm::TLicencjaForm(QWidget* parent)
    : SecondaryForm(parent, "LicencjaForm", QStringLiteral("Informacje o programie i warunkach licencji."),
                    QSize(569, 490), TitleButtons::WithClose)
{
    QWidget* c = client();
    m_image = makeLabel(c, "Image1", 16, 16);
    // The size is fixed because the pixmap arrives only in buildContents; the clickable area is
    // 128 by 128 whatever the picture measures.
    m_image->setFixedSize(128, 128);
    m_image->setCursor(Qt::PointingHandCursor);

    m_name = makeLabel(c, "Nazwa", kTextLeft, 24);
    QFont title = m_name->font();
    title.setBold(true);
    title.setPointSize(12);
    m_name->setFont(title);
    m_version = makeLabel(c, "Wersja", kTextLeft, 56);
    m_credit = makeLabel(c, "Label1", kTextLeft, 80);

    m_mail = makeLabel(c, "Label2", kTextLeft, 110);
    m_web = makeLabel(c, "Label7", kTextLeft, 136);
    m_document = makeLabel(c, "Label3", kTextLeft, 162);
    // Stays hidden until FormShow finds the document, which then also replaces the position given
    // above.
    m_document->hide();

    m_notice = new QPlainTextEdit(c);
    m_notice->setObjectName(QStringLiteral("Informacje"));
    m_notice->setReadOnly(true);
    // Derived from the size passed to the base class: 537 by 298, leaving 16 at the left, right
    // and bottom. A change of that size must be repeated here.
    m_notice->setGeometry(16, 176, 569 - 32, 490 - 176 - 16);

    // QLabel has no clicked signal, so clicks are caught by eventFilter; a new link needs an entry
    // here and a branch there.
    for (QLabel* link : {m_image, m_mail, m_web, m_document})
        link->installEventFilter(this);
}

korvel::UrlOpener& TLicencjaForm::opener() const
{
    // Chosen at each click, so SetUrlOpener takes effect at any time; the opener is borrowed and
    // must outlive its use here.
    return m_opener != nullptr ? *m_opener : korvel::appUrlOpener();
}

void TLicencjaForm::buildContents()
{
    // The logo, the links and the notice's font cost the program's start
    // more than the rest of the window: they are made at the first show.
    if (m_built)
        return;
    m_built = true;
    m_image->setPixmap(QPixmap(QStringLiteral(":/about/logo.png")));
    m_mail->setText(q(korvel::kServiceMail));
    styleAsLink(m_mail);
    m_mail->adjustSize();
    m_web->setText(q(korvel::kMakerWebText));
    styleAsLink(m_web);
    m_web->adjustSize();
    // Only the style is set here; text, size and position wait until FormShow knows that the
    // document exists.
    styleAsLink(m_document);
    QFont arial(QStringLiteral("Arial"));
    arial.setPixelSize(15);
    m_notice->setFont(arial);
}

void TLicencjaForm::FormShow()
{
    buildContents();
    m_notice->setPlainText(q(kNotice));
    // The temporary version object lives to the end of this statement, so the pointer from c_str()
    // stays valid while q copies the text.
    m_version->setText(QStringLiteral("Wersja: ") + q(VersionInformationClass().VersionText().c_str()));
    m_version->adjustSize();
    m_credit->setText(q(kCredit));
    m_credit->adjustSize();
    // Checked on each FormShow call, so a document added or removed in the meantime is noticed at
    // the next one.
    if (korvel::DescriptionDocumentPresent(korvel::programFolder())) {
        m_document->setText(q(korvel::kDescriptionDocument));
        m_document->setFont(m_mail->font());
        m_document->adjustSize();
        // Needs the e-mail label already sized by buildContents: at x 160 and, say, 200 wide, it
        // puts this link at 160 + 200 + 30 = 390.
        m_document->move(m_mail->x() + m_mail->width() + kLinkGap, m_mail->y());
        m_document->show();
    } else {
        m_document->hide();
    }
}

bool TLicencjaForm::eventFilter(QObject* watched, QEvent* event)
{
    // The type is tested before the cast, which is valid only for mouse events. Handled clicks
    // return true and stop there; everything else goes on to the base class.
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (watched == m_image || watched == m_web) {
            Label7Click();
            return true;
        }
        if (watched == m_mail) {
            Label2Click();
            return true;
        }
        if (watched == m_document) {
            Label3Click();
            return true;
        }
    }
    return SecondaryForm::eventFilter(watched, event);
}

void TLicencjaForm::Label7Click()
{
    opener().open(korvel::kMakerWebUrl);
}

void TLicencjaForm::Label2Click()
{
    SystemInfo system;
    // The version part is the label's whole text, "Wersja: " included, as FormShow set it.
    // SystemInfo is local, so the identity is read anew for each click; an unknown one gives
    // "komputer(0)".
    const std::string subject = korvel::MailSubject(
        m_name->text().toStdString(), m_version->text().toStdString(), system.ComputerIdentifier());
    opener().open(korvel::ServiceMailUrl(subject));
}

void TLicencjaForm::Label3Click()
{
    const std::string path =
        korvel::joinPath(korvel::programFolder(), trimmedRight(m_document->text()).toStdString());
    opener().open(korvel::FileUrl(path));
}
