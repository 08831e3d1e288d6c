#pragma once
// One exchange with the main printer object, from a handler's OpenPort to its
// ClosePort. While it lasts the printer object is "in an exchange", and a
// second handler that would start one (a click during the waits of the first,
// a timer tick) gets an exchange that did not start and does nothing.
//
// A procedure that shows a message box between two exchanges pauses the
// exchange around it (port closed, flag dropped) and resumes it afterwards,
// so the box never holds the port.
//
// While it is active the tool shows that it is busy (a BusyScope naming the
// printer's port and speed); a pause drops that too.

#include <optional>

#include "link/Drukarka.h"
#include "link/PortOpenReport.h"
#include "platform/Busy.h"

namespace korvel {

// The one way the tool refuses a second action while the first one waits (a
// click during an exchange's waits, a second search or send, a timer tick):
// the guard takes a flag that is free and gives it back when it ends; a guard
// that found the flag held took nothing, and its caller does nothing.
class ReentryGuard {
public:
    explicit ReentryGuard(bool& flag) : m_flag(flag) { take(); }
    ~ReentryGuard() { release(); }
    ReentryGuard(const ReentryGuard&) = delete;
    ReentryGuard& operator=(const ReentryGuard&) = delete;

    // Whether someone holds the flag now.
    static bool held(const bool& flag) { return flag; }

    bool taken() const { return m_taken; }
    explicit operator bool() const { return m_taken; }
    // Takes the flag again after a release; false when someone else holds it.
    bool take()
    {
        if (m_taken)
            return true;
        if (m_flag)
            return false;
        m_flag = true;
        m_taken = true;
        return true;
    }
    void release()
    {
        if (!m_taken)
            return;
        m_flag = false;
        m_taken = false;
    }

private:
    bool& m_flag;
    bool m_taken = false;
};

} // namespace korvel

class PrinterExchange {
public:
    enum class Port {
        Open, // open the printer's port at the start (a port that does not open still counts as started)
        Leave // only hold the flag; the caller opens and closes ports itself
    };

    explicit PrinterExchange(DrukarkaClass& printer, Port port = Port::Open)
        : m_printer(printer), m_port(port), m_hold(printer.ExchangeFlag())
    {
        if (!m_hold)
            return;
        m_started = true;
        begin();
    }
    ~PrinterExchange() { end(); }
    PrinterExchange(const PrinterExchange&) = delete;
    PrinterExchange& operator=(const PrinterExchange&) = delete;

    // Whether an exchange holds the printer now (a handler that must not even
    // prepare one, e.g. change the port it would use).
    static bool running(DrukarkaClass& printer) { return korvel::ReentryGuard::held(printer.ExchangeFlag()); }

    // False when another exchange was running: the caller must do nothing.
    bool started() const { return m_started; }
    explicit operator bool() const { return m_started; }
    // Whether OpenPort succeeded at the start or the last resume.
    bool portOpened() const { return m_portOpened; }

    // Closes the port and drops the flag, e.g. around a message box.
    void pause()
    {
        if (m_active)
            finish();
    }
    // Takes the flag again and reopens the port; false (and nothing taken)
    // when another exchange started meanwhile or this one never started.
    bool resume()
    {
        if (!m_started || m_active)
            return m_active;
        if (!m_hold.take())
            return false;
        begin();
        return true;
    }
    // Opens the printer's port within a Port::Leave exchange that leaves it
    // open afterwards (the goods window holds it while shown). A port that
    // did not open is explained when the exchange ends, as with Port::Open.
    bool openPort()
    {
        if (!m_active)
            return false;
        m_openTried = true;
        m_portOpened = m_printer.OpenPort();
        return m_portOpened;
    }
    // Closes the port and drops the flag now; the destructor does it otherwise.
    void end()
    {
        if (m_active)
            finish();
    }

private:
    void begin()
    {
        m_busy.emplace(korvel::busyPortText("Wymiana z drukarką", m_printer.PortName(), m_printer.Speed()));
        m_active = true;
        m_portOpened = m_port == Port::Open ? m_printer.OpenPort() : false;
    }
    void finish()
    {
        if (m_port == Port::Open)
            m_printer.ClosePort();
        m_hold.release();
        m_active = false;
        const bool explain = (m_port == Port::Open || m_openTried) && !m_portOpened && !m_openReported;
        m_portOpened = false;
        m_openTried = false;
        m_busy.reset();
        // A port that did not open is explained once, after the exchange (and
        // its busy line) let the printer go.
        if (explain) {
            m_openReported = true;
            korvel::reportPortOpenFailure(m_printer.Port(), m_printer.PortName());
        }
    }

    DrukarkaClass& m_printer;
    Port m_port;
    korvel::ReentryGuard m_hold; // the printer's exchange flag
    bool m_started = false;
    bool m_active = false;
    bool m_portOpened = false;
    bool m_openTried = false; // openPort was called (Port::Leave)
    bool m_openReported = false;
    std::optional<korvel::BusyScope> m_busy;
};
