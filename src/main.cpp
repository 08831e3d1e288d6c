// korvel-serwis: creates the application's windows, shows the main window and
// runs the message loop until the main window closes.

#include <QApplication>
#include <QMessageBox>
#include <clocale>
#include <exception>

#include "app/Korvelmain.h"
#include "app/PrinterErrors.h"
#include "app/StatusText.h"
#include "decode/FrameDecoder.h"
#include "platform/Clock.h"
#include "platform/EventPump.h"
#include "platform/QtDialogs.h"
#include "platform/QtTranslations.h"
#include "platform/ToolStyle.h"
#include "ports/ComMap.h"
#include "ports/DeviceSourceSysfs.h"
#include "ports/PortOpenMessage.h"

int main(int argc, char** argv)
{
    // Before Qt starts its threads, so that they take it over too.
    korvel::TightenTimerSlack();
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("korvel-serwis"));
    // Qt's standard dialogs and buttons in Polish, like the rest of the tool
    // (without the system's translations they stay as Qt has them).
    korvel::InstallQtTranslations(app);
    // Menu bars make their overflow icons only when one shows.
    korvel::InstallToolStyle(app);
    // Qt takes the user's locale; numbers for the printer and the files are
    // always written with a decimal point.
    std::setlocale(LC_NUMERIC, "C");
    // Adapters recorded in ports.kvl by identity resolve to their device now.
    korvel::InstallSysfsIdentityResolver();
    korvel::InstallComMapResolver(); // port names resolve through the COM map
    // The monitor's decoded form names error numbers and status bits as the windows do.
    korvel::decode::SetDecodeDictionaries({&PrinterErrorText, &InterpretEnq, &InterpretDle});
    // The main window decides when the program ends, not the last window.
    app.setQuitOnLastWindowClosed(false);
    // Serial reads let the user interface process its messages while they wait.
    korvel::setEventPump([] { QCoreApplication::processEvents(QEventLoop::AllEvents, 20); });
    // A port that does not open is explained in a message box: why, and what to do.
    korvel::InstallPortOpenMessages(&korvel::appDialogs(), TKorvelForm::kCaption);

    int result = 0;
    try {
        auto windows = CreateApplicationWindows(korvel::appDialogs());
        QObject::connect(windows->KorvelForm.get(), &TKorvelForm::closed, &app, &QCoreApplication::quit,
                         Qt::QueuedConnection);
        windows->KorvelForm->show();
        result = app.exec();
    } catch (const std::exception& e) {
        QMessageBox::critical(nullptr, QString::fromUtf8(TKorvelForm::kCaption),
                              QString::fromLocal8Bit(e.what()));
        result = 1;
    }
    korvel::InstallPortOpenMessages(nullptr, {});
    korvel::setEventPump(nullptr);
    return result;
}
