#pragma once
// The POSIX termios backend of SerialLine. The port name is resolved through
// the installed port name resolver (the COM map); the device is opened
// exclusively (flock and TIOCEXCL), set to raw 8N1 without flow control, and
// read without blocking. A hang-up (HUP,
// ERR, EIO) marks the line lost once: from then on nothing is read or
// written and waits sleep out their time through the Clock, never spinning.

#include <cstdint>
#include <string>

#include "link/SerialLine.h"

namespace korvel {

// The termios speed constant for a baud rate; 0 (B0) when termios has none.
unsigned termiosSpeed(std::int64_t baud);

class SerialLinePosix final : public SerialLine {
public:
    SerialLinePosix() = default;
    ~SerialLinePosix() override;
    SerialLinePosix(const SerialLinePosix&) = delete;
    SerialLinePosix& operator=(const SerialLinePosix&) = delete;

    bool open(const std::string& name) override;
    void close() override;
    bool isOpen() const override { return m_fd >= 0; }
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
    // The device path the last open resolved to.
    const std::string& devicePath() const { return m_path; }

private:
    bool fail(LineFailure f, const std::string& detail);
    bool failErrno(int err, const std::string& what);
    void markLost(const std::string& what);
    // Polls for `events`; notes a hang-up. Returns the revents (0 on time-out).
    short pollFor(short events, int timeoutMs);

    int m_fd = -1;
    bool m_lost = false;
    // A pseudo-terminal hands written bytes to its other side at once: they
    // are as good as transmitted, so an output purge must not take them back.
    bool m_pty = false;
    // The last write gave up with bytes unsent (a stalled line).
    bool m_writeAborted = false;
    std::string m_path;
    LineTimeouts m_timeouts;
    LineFailure m_failure = LineFailure::None;
    std::string m_detail;
};

// Maps an errno value of open/ioctl/read/write to a failure kind.
LineFailure lineFailureFromErrno(int err);
// The termios speed constant for a baud rate, or 0 when it is not a standard one.
unsigned termiosSpeed(std::int64_t baud);

} // namespace korvel
