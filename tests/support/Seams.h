#pragma once
// Seams installed for one test and undone when the object goes, whatever way
// the test ends: the program folder, the device source of port discovery,
// the settings record, the event pump and the busy indicator.

#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Busy.h"
#include "platform/EventPump.h"
#include "platform/ProgramFolder.h"
#include "ports/DeviceSource.h"
#include "shell/Config.h"

namespace korvel::test {

// An environment variable set for the scope, and put back as it was.
class EnvVarScope {
public:
    EnvVarScope(const char* name, const std::string& value) : m_name(name)
    {
        if (const char* old = std::getenv(name)) {
            m_had = true;
            m_old = old;
        }
        ::setenv(name, value.c_str(), 1);
    }
    ~EnvVarScope()
    {
        if (m_had)
            ::setenv(m_name.c_str(), m_old.c_str(), 1);
        else
            ::unsetenv(m_name.c_str());
    }
    EnvVarScope(const EnvVarScope&) = delete;
    EnvVarScope& operator=(const EnvVarScope&) = delete;

private:
    std::string m_name;
    std::string m_old;
    bool m_had = false;
};

// The program folder (where config.kvl and ports.kvl live) for the scope.
class ProgramFolderScope {
public:
    explicit ProgramFolderScope(const std::string& folder) { korvel::setProgramFolder(folder); }
    ~ProgramFolderScope() { korvel::setProgramFolder(""); }
    ProgramFolderScope(const ProgramFolderScope&) = delete;
    ProgramFolderScope& operator=(const ProgramFolderScope&) = delete;
};

// Port discovery reads its devices from `factory` for the scope.
class DeviceSourceScope {
public:
    explicit DeviceSourceScope(korvel::DeviceSourceFactory factory)
    {
        korvel::setDeviceSourceFactory(std::move(factory));
    }
    ~DeviceSourceScope() { korvel::setDeviceSourceFactory(nullptr); }
    DeviceSourceScope(const DeviceSourceScope&) = delete;
    DeviceSourceScope& operator=(const DeviceSourceScope&) = delete;
};

// The program-wide settings record starts and ends the scope at its defaults.
class ConfigScope {
public:
    ConfigScope() { Config() = ConfigType{}; }
    ~ConfigScope() { Config() = ConfigType{}; }
    ConfigScope(const ConfigScope&) = delete;
    ConfigScope& operator=(const ConfigScope&) = delete;
};

// The event pump the serial waits call, for the scope.
class EventPumpScope {
public:
    explicit EventPumpScope(std::function<void()> pump) { korvel::setEventPump(std::move(pump)); }
    ~EventPumpScope() { korvel::setEventPump(nullptr); }
    EventPumpScope(const EventPumpScope&) = delete;
    EventPumpScope& operator=(const EventPumpScope&) = delete;
};

// A busy indicator that records what it is told ("begin", the status lines,
// "end"), installed for its lifetime.
class BusyRecorder final : public korvel::BusyIndicator {
public:
    BusyRecorder() { korvel::setBusyIndicator(this); }
    ~BusyRecorder() override
    {
        if (korvel::busyIndicator() == this)
            korvel::setBusyIndicator(nullptr);
    }
    BusyRecorder(const BusyRecorder&) = delete;
    BusyRecorder& operator=(const BusyRecorder&) = delete;

    void busyBegin() override
    {
        ++depth;
        events.push_back("begin");
    }
    void busyStatus(const std::string& text) override
    {
        line = text;
        events.push_back(text);
    }
    void busyEnd() override
    {
        --depth;
        line.clear();
        events.push_back("end");
    }
    // Whether the line was ever `text` while busy.
    bool showed(const std::string& text) const
    {
        for (const std::string& e : events)
            if (e == text)
                return true;
        return false;
    }

    std::vector<std::string> events;
    std::string line;
    int depth = 0;
};

} // namespace korvel::test
