#pragma once
// FastCom: one serial line to a printer. Opens and configures the port,
// writes whole buffers, reads answers until a terminator or silence, reports
// the driver's queue counts, and closes. Its own pauses (settling after open
// and before close, the wine-mode steps, write retries) go through the Clock
// seam; the waits inside the line (WaitForInput, a write waiting for room)
// are the backend's (SerialLine.h).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "link/Ibuffer.h"
#include "link/SerialLine.h"

class FastCom {
public:
    FastCom();
    ~FastCom();
    FastCom(const FastCom&) = delete;
    FastCom& operator=(const FastCom&) = delete;

    bool Open(const char* name, int readTimeout);
    bool OpenByName(const char* name);
    bool Close();
    bool Write(const iBuffer& buffer);
    bool WriteRetry(const iBuffer& buffer);
    bool Read(iBuffer& buffer, int timeoutMs, const char* terminator);
    bool ReadAvailable(iBuffer& buffer, int n);
    std::uint32_t InputCount();
    std::uint32_t OutputCount();
    // Pauses up to `ms`, returning early as soon as input arrives (the line's
    // waitReadable; a closed port sleeps out the whole pause through the Clock
    // seam). The polling loops of the printer object use it in place of plain
    // sleeps.
    void WaitForInput(int ms);

    bool IsOpen() const { return m_open; }
    void SetBaudRate(std::int64_t baud) { m_baudRate = baud; }
    std::int64_t BaudRate() const { return m_baudRate; }
    bool WineMode() const { return m_wineMode; }
    void SetWineMode(bool on) { m_wineMode = on; }
    const char* PortName() const { return m_portName.c_str(); }
    int ReadTimeoutConstant() const { return m_readTimeoutConstant; }
    int SetupError() const { return m_setupError; }
    // Why the last open failed (None after a successful one).
    korvel::LineFailure LastFailure() const { return m_lastFailure; }
    std::string LastFailureDetail() const { return m_lastFailureDetail; }
    // True when the open line hung up (the device went away); reads then
    // give nothing and waits sleep out their time.
    bool LineLost() const { return m_line && m_line->failure() == korvel::LineFailure::Lost; }
    std::uint32_t BytesRead() const { return m_bytesRead; }
    std::uint32_t BytesWritten() const { return m_bytesWritten; }

private:
    bool lowWrite(const iBuffer& buffer);
    bool lowRead(char* dst, std::size_t room);
    bool openSystemName(const std::string& systemName, bool forProbe);

    std::uint32_t m_eventMask = 0;
    korvel::LineSettings m_settings;
    korvel::LineTimeouts m_timeouts;
    std::uint32_t m_inputCount = 0;
    std::uint32_t m_outputCount = 0;
    bool m_wineMode = false;
    int m_setupError = 0;
    std::string m_portName; // at most kPortNameLimit characters
    bool m_open = false;
    std::unique_ptr<korvel::SerialLine> m_line;
    std::uint32_t m_bytesRead = 0;
    std::uint32_t m_bytesWritten = 0;
    int m_readTimeoutConstant = 1;
    std::int64_t m_baudRate = 115200;
    korvel::LineFailure m_lastFailure = korvel::LineFailure::None;
    std::string m_lastFailureDetail;
};

// Characters the port name field holds (a 20-byte field with its zero).
constexpr std::size_t kPortNameLimit = 19;

int PortNumber(const char* name);
// Copy of the name (at most 127 characters) without its trailing digits,
// followed by the number. A longer name gives an empty text.
std::string PortNameWithNumber(const char* name, int number);
// The counting rule over name=value strings: fewer '\' than '/' means Wine.
bool DetectWine(const std::vector<std::string>& environment);
// The process's own answer: false on a native build.
bool DetectWine();
