#pragma once
// The seams of a window test, installed by setUpSeams() in init() and undone
// by tearDownSeams() in cleanup(): a temporary program folder, the settings
// record at its defaults, virtual time, the fake line's ports, scripted
// dialogs and a list of discovered ports (m_devices, read at every
// discovery). With them: starting the real main window and reading what
// went over a port since the last look.
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "FakeLine.h"
#include "ScriptedDialogs.h"
#include "Seams.h"
#include "VirtualClock.h"
#include "app/ApplicationWindows.h"
#include "app/Korvelmain.h"
#include "ports/DeviceSource.h"
#include "ports/Usbclass.h"

namespace korvel::test {

// The facts of the plain serial port COMn of a PC.
inline korvel::DeviceFacts plainPort(int n)
{
    const std::string com = "COM" + std::to_string(n);
    return {"ACPI\\PNP0501\\" + std::to_string(n), "ACPI\\PNP0501", "*PNP0501",
            "Port komunikacyjny (" + com + ")", "Port komunikacyjny"};
}

// Shows the main window of the windows and waits until its start-up work is
// done; false when it did not end in time.
inline bool ShowMainWindow(ApplicationWindows& windows)
{
    TKorvelForm& form = *windows.KorvelForm;
    form.show();
    return QTest::qWaitFor([&form] { return form.StartupDone(); }, 20000);
}

template <class DialogsType = ScriptedDialogs> class WindowFixture : public QObject {
protected:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ProgramFolderScope> m_folder;
    std::unique_ptr<ConfigScope> m_config;
    std::unique_ptr<DeviceSourceScope> m_source;
    std::unique_ptr<VirtualClock> m_clock;
    std::unique_ptr<FakePorts> m_ports;
    std::unique_ptr<DialogsType> m_dialogs;
    std::vector<korvel::DeviceFacts> m_devices;
    std::size_t m_seen = 0;

    // Everything written to the port until now counts as seen.
    void skipWritten(const std::string& port) { m_seen = m_ports->written(port).size(); }
    // The bytes written to the port since the last look.
    std::string freshWritten(const std::string& port)
    {
        const std::string all = m_ports->written(port);
        const std::string fresh = all.substr(m_seen);
        m_seen = all.size();
        return fresh;
    }
    // The temporary program folder with its trailing '/'.
    std::string folder() const { return m_dir->path().toStdString() + "/"; }

    void setUpSeams(std::vector<korvel::DeviceFacts> devices = {plainPort(1)})
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_folder = std::make_unique<ProgramFolderScope>(m_dir->path().toStdString());
        m_config = std::make_unique<ConfigScope>();
        m_clock = std::make_unique<VirtualClock>();
        m_ports = std::make_unique<FakePorts>(*m_clock);
        m_dialogs = std::make_unique<DialogsType>();
        m_seen = 0;
        m_devices = std::move(devices);
        m_source = std::make_unique<DeviceSourceScope>(
            [this] { return std::make_unique<korvel::FixedDeviceSource>(m_devices); });
    }

    // The windows go first (they save the settings into the folder), then
    // the seams in the reverse order of their installation.
    void tearDownSeams()
    {
        m_source.reset();
        m_dialogs.reset();
        m_ports.reset();
        m_clock.reset();
        m_config.reset();
        m_folder.reset();
        m_dir.reset();
    }
};

} // namespace korvel::test
