#pragma once
// The Windows backend of SerialLine: the comm functions FastCom was written
// against, called as written. The name FastCom built ("com3", "\\.\com12",
// or any other name a caller passes) goes to CreateFileW unchanged: Windows
// keeps the COM numbers itself, so no port map is consulted. Failures come
// back as kinds: not found (no such port, or a name that is no serial
// device), busy (sharing violation, and the access denial Windows gives for a
// COM port another program holds), line lost (the device went away).

#include <string>

#include "link/SerialLine.h"

namespace korvel {

class SerialLineWin32 final : public SerialLine {
public:
    SerialLineWin32() = default;
    ~SerialLineWin32() override;
    SerialLineWin32(const SerialLineWin32&) = delete;
    SerialLineWin32& operator=(const SerialLineWin32&) = delete;

    bool open(const std::string& name) override;
    void close() override;
    bool isOpen() const override { return m_handle != nullptr; }
    bool setQueues(std::uint32_t rx, std::uint32_t tx) override;
    bool purge(unsigned flags) override;
    bool counts(std::uint32_t& input, std::uint32_t& output) override;
    bool configure(const LineSettings& settings) override;
    bool setTimeouts(const LineTimeouts& timeouts) override;
    bool read(std::uint8_t* dst, std::size_t n, std::size_t& got) override;
    bool write(const std::uint8_t* src, std::size_t n, std::size_t& written) override;
    void waitReadable(int ms) override;
    LineFailure failure() const override { return m_failure; }
    std::string failureDetail() const override { return m_detail; }

    bool lost() const { return m_lost; }
    // The event mask the port had before the open set EV_TXEMPTY.
    std::uint32_t previousEventMask() const { return m_previousMask; }

private:
    bool fail(LineFailure f, const std::string& what, unsigned long error);
    // A failed call: marks the line lost when the error says the device is
    // gone, otherwise records the failure. Always false.
    bool callFailed(const std::string& what);

    // The HANDLE, kept as void* so that this header needs no windows.h;
    // nullptr when closed.
    void* m_handle = nullptr;
    bool m_lost = false;
    std::uint32_t m_previousMask = 0;
    LineFailure m_failure = LineFailure::None;
    std::string m_detail;
};

// The failure kind of a Windows error code of CreateFileW or a comm call.
LineFailure lineFailureFromWin32(unsigned long error);
// Whether a Windows error code of a comm call means the device went away.
bool win32ErrorMeansLost(unsigned long error);

} // namespace korvel
