#pragma once
// The fixture of the main window's tests: all windows created as at start,
// against the in-process virtual printer on the fake line (virtual time),
// over the seams of WindowFixture, every seam undone after each test.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDialog>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "FakeLine.h"
#include "ScriptedDialogs.h"
#include "Seams.h"
#include "SimPeer.h"
#include "VirtualClock.h"
#include "WindowFixture.h"
#include "about/Licencja.h"
#include "app/Error.h"
#include "app/Info.h"
#include "app/Korvelmain.h"
#include "entities/Podmioty.h"
#include "goods/Baza.h"
#include "logs/Listing.h"
#include "platform/Busy.h"
#include "platform/ProgramFolder.h"
#include "platform/QtDialogs.h"
#include "platform/QtTranslations.h"
#include "ports/DeviceSource.h"
#include "ports/Serialportform.h"
#include "ports/Usbclass.h"
#include "sequences/Edytor.h"
#include "sequences/Edytorseq.h"
#include "sequences/Sender.h"
#include "shell/Config.h"
#include "shell/Screenbiblio.h"

using korvel::test::ConfigScope;
using korvel::test::DeviceSourceScope;
using korvel::test::FakePorts;
using korvel::test::ProgramFolderScope;
using korvel::test::ScriptedDialogs;
using korvel::test::SimPeer;
using korvel::test::VirtualClock;

namespace mainwindowtest {

inline const char* const kReentry = "Wywołanie ponowne procedury przeszukującej porty szeregowe.";

// A Dialogs double that runs an action while its first message box is open,
// as a click does while a notice waits for OK.
class ReentrantDialogs : public ScriptedDialogs {
public:
    std::function<void()> duringFirstBox;
    korvel::DialogAnswer message(const std::string& title, const std::string& text,
                                 korvel::DialogButtons buttons, korvel::DialogIcon icon) override
    {
        if (duringFirstBox) {
            auto action = std::move(duringFirstBox);
            duringFirstBox = nullptr;
            action();
        }
        return ScriptedDialogs::message(title, text, buttons, icon);
    }
};

using korvel::test::plainPort;

inline korvel::DeviceFacts stradaUsb(int n)
{
    const std::string com = "COM" + std::to_string(n);
    return {"USB\\VID_F15C&PID_0002\\6&1A2B3C4D&0&2", "USB\\VID_F15C&PID_0002&REV_0410", "USB\\Class_02",
            "KORVEL STRADA USB (" + com + ")", "KORVEL STRADA USB"};
}

inline std::string fileText(const QString& path)
{
    std::ifstream in(path.toStdString(), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline int bottom(const QWidget* w)
{
    return w->y() + w->height();
}

inline int right(const QWidget* w)
{
    return w->x() + w->width();
}

inline int centred(const QWidget* on, const QWidget* self)
{
    return on->y() + on->height() / 2 - self->height() / 2;
}

} // namespace mainwindowtest

using namespace mainwindowtest;

class MainWindowFixture : public korvel::test::WindowFixture<ReentrantDialogs> {
protected:
    std::unique_ptr<ApplicationWindows> m_windows;
    // Stand-ins for controls a test looked for in vain (the test has failed).
    std::vector<std::unique_ptr<QWidget>> m_missing;

    TKorvelForm& form() { return *m_windows->KorvelForm; }
    // The named control; a missing one fails the test and gives a stand-in,
    // so that the test ends with its failure instead of a crash.
    template <class T = QWidget> T* find(const char* name)
    {
        if (T* w = form().findChild<T*>(QString::fromUtf8(name)))
            return w;
        QTest::qFail(qPrintable(QStringLiteral("no control %1").arg(QString::fromUtf8(name))), __FILE__,
                     __LINE__);
        auto standIn = std::make_unique<T>();
        T* w = standIn.get();
        m_missing.push_back(std::move(standIn));
        return w;
    }
    QString text(const char* name) { return QString::fromStdString(form().fieldText(name)); }
    QString configPath() const { return m_dir->filePath(QStringLiteral("config.kvl")); }

    void create() { m_windows = CreateApplicationWindows(*m_dialogs); }
    // Shows the main window and waits until its start-up work is done.
    void start()
    {
        if (!m_windows)
            create();
        QVERIFY(korvel::test::ShowMainWindow(*m_windows));
    }
    void restart()
    {
        m_windows.reset();
        Config() = ConfigType{};
        start();
    }

    void setUp() { setUpSeams(); }
    void tearDown()
    {
        m_windows.reset();
        m_missing.clear();
        tearDownSeams();
    }
};
