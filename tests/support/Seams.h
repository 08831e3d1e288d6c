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

// The program folder (where config.kvl and ports.kvl live) for the scope;
// the one before comes back at its end.
class ProgramFolderScope {
public:
    explicit ProgramFolderScope(const std::string& folder) : m_previous(korvel::setProgramFolder(folder)) {}
    ~ProgramFolderScope() { korvel::setProgramFolder(m_previous); }
    ProgramFolderScope(const ProgramFolderScope&) = delete;
    ProgramFolderScope& operator=(const ProgramFolderScope&) = delete;

private:
    std::string m_previous;
};

// Port discovery reads its devices from `factory` for the scope.
class DeviceSourceScope {
public:
    explicit DeviceSourceScope(korvel::DeviceSourceFactory factory)
        : m_previous(korvel::setDeviceSourceFactory(std::move(factory)))
    {
    }
    ~DeviceSourceScope() { korvel::setDeviceSourceFactory(std::move(m_previous)); }
    DeviceSourceScope(const DeviceSourceScope&) = delete;
    DeviceSourceScope& operator=(const DeviceSourceScope&) = delete;

private:
    korvel::DeviceSourceFactory m_previous;
};

// The program-wide settings record starts the scope at its defaults; the
// record as it was comes back at its end.
class ConfigScope {
public:
    ConfigScope() : m_previous(Config()) { Config() = ConfigType{}; }
    ~ConfigScope() { Config() = m_previous; }
    ConfigScope(const ConfigScope&) = delete;
    ConfigScope& operator=(const ConfigScope&) = delete;

private:
    ConfigType m_previous;
};

// The event pump the serial waits call, for the scope.
class EventPumpScope {
public:
    explicit EventPumpScope(std::function<void()> pump) : m_previous(korvel::setEventPump(std::move(pump))) {}
    ~EventPumpScope() { korvel::setEventPump(std::move(m_previous)); }
    EventPumpScope(const EventPumpScope&) = delete;
    EventPumpScope& operator=(const EventPumpScope&) = delete;

private:
    std::function<void()> m_previous;
};

// A busy indicator that records what it is told ("begin", the status lines,
// "end"), installed for its lifetime.
class BusyRecorder final : public korvel::BusyIndicator {
public:
    BusyRecorder() : m_previous(korvel::busyIndicator()) { korvel::setBusyIndicator(this); }
    ~BusyRecorder() override
    {
        if (korvel::busyIndicator() == this)
            korvel::setBusyIndicator(m_previous);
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

private:
    korvel::BusyIndicator* m_previous;
};

} // namespace korvel::test
