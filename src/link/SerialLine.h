#pragma once
// SerialLine: the operating system's serial line under FastCom. Each call
// stands in for one of the Windows comm functions FastCom was written
// against; the POSIX backend (SerialLinePosix) does this:
//   open        CreateFileW: the name goes through the installed resolver
//               (the COM map) to a device path, realpath,
//               open(O_RDWR|O_NOCTTY|O_NONBLOCK|O_CLOEXEC), then
//               flock(LOCK_EX|LOCK_NB) and TIOCEXCL (exclusive, as the
//               Windows open without sharing); failures come back as kinds
//   setQueues   SetupComm: the kernel's queues have fixed sizes; accepted
//   purge       PurgeComm: tcflush of the input, the output or both
//   counts      ClearCommError: FIONREAD (input) and TIOCOUTQ (output)
//   configure   GetCommState + SetCommState: raw 8N1, no flow control, DTR and
//               RTS cleared where the device has them; the speed from the
//               settings (below 1 keeps the line's speed; a non-standard
//               one keeps it too and fails as Unsupported, the rest applied)
//   setTimeouts SetCommTimeouts: the write total constant and multiplier
//               bound a write (poll for room until then); the read time-outs
//               need nothing, as reads never block
//   read        ReadFile of bytes that have already arrived (never blocks)
//   write       WriteFile: as much as the driver takes before the write
//               time-out; `written` says how much
//   close       CloseHandle, after tcflush of the output so it never waits
// waitReadable is our addition: it lets a caller sleep until input arrives
// instead of a fixed sleep (the POSIX backend waits in poll, on the system's
// clock; a lost or closed line sleeps through the Clock seam). EV_TXEMPTY and the event
// mask (GetCommMask/SetCommMask) have no use here: nothing waits on events.
// A line that hangs up (HUP, ERR, EIO) is lost once: reads and writes give
// nothing, counts give 0, waits sleep out their time.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace korvel {

// Closed vocabulary of failures at the platform boundary.
enum class LineFailure { None, NotFound, NoPermission, Busy, Lost, Unsupported, Other };

// Polish sentence telling the technician what to do about the failure.
const char* lineFailureText(LineFailure f);

enum PurgeFlag : unsigned {
    kPurgeTxAbort = 0x01,
    kPurgeRxAbort = 0x02,
    kPurgeTxClear = 0x04,
    kPurgeRxClear = 0x08,
};

struct LineSettings {
    // Speed in baud; a value below 1 keeps the line's current speed.
    std::int64_t baudRate = 9600;
    bool abortOnError = false;
    bool txContinueOnXoff = false;
};

struct LineTimeouts {
    std::uint32_t readInterval = 0;
    std::uint32_t readTotalMultiplier = 0;
    std::uint32_t readTotalConstant = 0;
    std::uint32_t writeTotalMultiplier = 0;
    std::uint32_t writeTotalConstant = 0;
};

class SerialLine {
public:
    virtual ~SerialLine() = default;
    // `name` is the system name FastCom built: "com3", "\\.\com12" or a device path.
    virtual bool open(const std::string& name) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    virtual bool setQueues(std::uint32_t rx, std::uint32_t tx) = 0;
    virtual bool purge(unsigned flags) = 0;
    virtual bool counts(std::uint32_t& input, std::uint32_t& output) = 0;
    virtual bool configure(const LineSettings& settings) = 0;
    virtual bool setTimeouts(const LineTimeouts& timeouts) = 0;
    // Reads at most `n` bytes that have arrived; `got` receives the count.
    virtual bool read(std::uint8_t* dst, std::size_t n, std::size_t& got) = 0;
    // Writes the bytes; `written` receives what the system accepted.
    virtual bool write(const std::uint8_t* src, std::size_t n, std::size_t& written) = 0;
    // Waits at most `ms`, returning early when input arrives. A lost or closed
    // line sleeps out the whole time through the Clock seam; an open POSIX
    // line waits in poll on the system's clock.
    virtual void waitReadable(int ms) = 0;
    virtual LineFailure failure() const = 0;
    // The system's own message for the last failure (may be empty).
    virtual std::string failureDetail() const = 0;
};

// Creates the line FastCom uses: the platform's backend unless a test
// installed a factory.
std::unique_ptr<SerialLine> makeSerialLine();
using SerialLineFactory = std::function<std::unique_ptr<SerialLine>()>;
// Installs a factory (tests: the fake line); an empty one restores the backend.
void setSerialLineFactory(SerialLineFactory factory);
// The factory in force (empty: the backend), so that a wrapper can chain it.
SerialLineFactory serialLineFactory();
// The platform's backend. Each backend's own file defines it (the build
// compiles exactly one), so a new platform adds a file and edits no body here.
std::unique_ptr<SerialLine> makePlatformSerialLine();

// Resolves a port name the backend is asked to open ("com3", "\\.\com12",
// a device path) to the device to open; empty: no such port. The program
// installs one at start (the COM map of the port discovery, which this layer
// does not know); an empty one removes it. Without one, only an absolute
// device path names a device.
using PortNameResolver = std::function<std::string(const std::string& name)>;
void setPortNameResolver(PortNameResolver resolver);
std::string resolvePortName(const std::string& name);

} // namespace korvel
