/*
 * Asks the user through Qt message boxes and file dialogs, and holds the program-wide choice of
 * which Dialogs object does the asking. A message box runs in its own event loop until it
 * finishes, and its button is then translated into a DialogAnswer. Each question first puts an
 * ArrowWhileAsking on the stack, so the pointer is restored on return. Callers reach the dialogs
 * through appDialogs, which looks up the replacement at each call.
 */
#include "platform/QtDialogs.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEventLoop>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>

namespace korvel {

namespace {

// Texts of the system separate their lines by CR, CR LF or LF; Qt wants LF.
QString displayText(const std::string& text)
{
    QString s = QString::fromStdString(text);
    // The pairs go first: replacing single CRs first would turn one CR LF into two line ends.
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return s;
}

QMessageBox::Icon boxIcon(DialogIcon icon)
{
    switch (icon) {
    case DialogIcon::Information:
        return QMessageBox::Information;
    case DialogIcon::Warning:
        return QMessageBox::Warning;
    case DialogIcon::Error:
        return QMessageBox::Critical;
    case DialogIcon::Question:
        return QMessageBox::Question;
    case DialogIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

// Holds the replacement set by setAppDialogs, null for the default; returned by reference so that
// the setter can assign it.
Dialogs*& installed()
{
    static Dialogs* d = nullptr;
    return d;
}

// While a dialog waits for the user the pointer is the normal arrow, also
// when the tool is busy behind it; the busy cursor comes back afterwards.
class ArrowWhileAsking {
public:
    // Whether a cursor was overridden is remembered here, so the destructor pops just what this
    // object pushed, even if the state changes while the dialog is open.
    ArrowWhileAsking() : m_set(QGuiApplication::overrideCursor() != nullptr)
    {
        if (m_set)
            QGuiApplication::setOverrideCursor(QCursor(Qt::ArrowCursor));
    }
    ~ArrowWhileAsking()
    {
        if (m_set)
            QGuiApplication::restoreOverrideCursor();
    }
    ArrowWhileAsking(const ArrowWhileAsking&) = delete;
    ArrowWhileAsking& operator=(const ArrowWhileAsking&) = delete;

private:
    bool m_set;
};

} // namespace

DialogAnswer QtDialogs::message(const std::string& title, const std::string& text, DialogButtons buttons,
                                DialogIcon icon)
{
    // Other code runs while the loop below waits and may destroy the box; the QPointer then turns
    // null instead of dangling.
    QPointer<QMessageBox> box =
        new QMessageBox(boxIcon(icon), QString::fromStdString(title), displayText(text));
    switch (buttons) {
    case DialogButtons::Ok:
        box->setStandardButtons(QMessageBox::Ok);
        break;
    case DialogButtons::OkCancel:
        box->setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        box->setDefaultButton(QMessageBox::Ok);
        break;
    case DialogButtons::YesNo:
        box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box->setDefaultButton(QMessageBox::Yes);
        break;
    }
    box->setWindowModality(Qt::NonModal);
    // The box must outlive its closing, because the clicked button is read from it after the loop.
    box->setAttribute(Qt::WA_DeleteOnClose, false);

    // A local loop instead of exec(): exec() on a box without parent would
    // block every window of the program.
    const ArrowWhileAsking arrow;
    QEventLoop loop;
    // This answer stands if the loop ends without the box finishing, as when the application
    // quits.
    int result = QMessageBox::Cancel;
    // With the loop as context object, the connection ends with it, and the lambda cannot run
    // after the locals it refers to are gone.
    QObject::connect(box, &QMessageBox::finished, &loop, [&](int r) {
        result = r;
        loop.quit();
    });
    box->show();
    box->raise();
    loop.exec();
    if (box) {
        QAbstractButton* clicked = box->clickedButton();
        if (clicked)
            result = box->standardButton(clicked);
        delete box;
    }
    switch (result) {
    case QMessageBox::Ok:
        return DialogAnswer::Ok;
    case QMessageBox::Yes:
        return DialogAnswer::Yes;
    case QMessageBox::No:
        return DialogAnswer::No;
    default:
        break;
    }
    // Whatever is not a known button counts as a refusal in the caller's own terms: a YesNo
    // question gives No and never Cancel, while the other kinds give Cancel.
    return buttons == DialogButtons::YesNo ? DialogAnswer::No : DialogAnswer::Cancel;
}

std::string QtDialogs::openFile(const std::string& title, const std::string& folder,
                                const std::string& filter)
{
    const ArrowWhileAsking arrow;
    const QString path =
        QFileDialog::getOpenFileName(nullptr, QString::fromStdString(title), QString::fromStdString(folder),
                                     QString::fromStdString(filter));
    // A cancelled dialog gives a null QString, which becomes an empty string.
    return path.toStdString();
}

std::string QtDialogs::saveFile(const std::string& title, const std::string& folder,
                                const std::string& suggestedName, const std::string& filter)
{
    QString start = QString::fromStdString(folder);
    if (!suggestedName.empty()) {
        // "/home/u" and "a.txt" start the dialog at "/home/u/a.txt"; with an empty folder the name
        // stands alone and gets no leading slash.
        if (!start.isEmpty() && !start.endsWith(QLatin1Char('/')))
            start += QLatin1Char('/');
        start += QString::fromStdString(suggestedName);
    }
    // The caller adds its own extension rules, so Qt must not append one.
    const ArrowWhileAsking arrow;
    // An existing file is returned without a question about replacing it, so that check is left to
    // the caller. Cancelling gives an empty string.
    const QString path = QFileDialog::getSaveFileName(nullptr, QString::fromStdString(title), start,
                                                      QString::fromStdString(filter), nullptr,
                                                      QFileDialog::DontConfirmOverwrite);
    return path.toStdString();
}

Dialogs& appDialogs()
{
    static QtDialogs qt;
    return installed() ? *installed() : qt;
}

// The object is not owned and must stay alive while it is installed; null brings the QtDialogs
// back.
void setAppDialogs(Dialogs* dialogs)
{
    installed() = dialogs;
}

} // namespace korvel
