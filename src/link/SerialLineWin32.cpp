/*
 * Drives a COM port through blocking Win32 calls on one handle, where null means closed. A
 * successful open comes first, then the settings and time-outs, then reads, writes and waits.
 * Reads and waits ask counts for the driver's queue before acting, so silence does not block them.
 * Failures end in fail, which keeps the kind and a text for the caller. An error that means the
 * device is gone also sets m_lost, which stays set until the next open.
 */
#include "link/SerialLineWin32.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/Clock.h"

namespace korvel {

namespace {

// A wait for input looks at the driver's queue this often.
constexpr int kInputPollMs = 1;

HANDLE handleOf(void* h)
{
    return static_cast<HANDLE>(h);
}

std::wstring widen(const std::string& text)
{
    if (text.empty())
        return {};
    // The first call measures, the second converts. The length is passed explicitly, so no
    // terminator is counted: "com3" gives 4.
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (n <= 0)
        return {};
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

// "CreateFileW: błąd 2" with the system's own text behind it, in the
// system's language.
std::string describe(const std::string& what, unsigned long error)
{
    char text[512] = {};
    // Inserts are ignored because a system text may hold placeholders such as %1 and no arguments
    // are passed. On failure n is 0, the message stays empty and the result carries the number
    // alone.
    const DWORD n =
        ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                         static_cast<DWORD>(error), 0, text, static_cast<DWORD>(sizeof text), nullptr);
    std::string message(text, n);
    // System texts usually end with a full stop and a line break; trimming them lets the closing
    // bracket follow the last word.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ' ||
                                message.back() == '.'))
        message.pop_back();
    std::string out = what + ": błąd " + std::to_string(error);
    if (!message.empty())
        out += " (" + message + ")";
    return out;
}

} // namespace

// Classifies a failed open. The same code can mean something else on a port already held, see
// win32ErrorMeansLost.
LineFailure lineFailureFromWin32(unsigned long error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_UNIT:
    case ERROR_NOT_READY:
        return LineFailure::NotFound;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    // Windows refuses a second open of a COM port with an access denial:
    // another program holds the port.
    case ERROR_ACCESS_DENIED:
        return LineFailure::Busy;
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_DEVICE_REMOVED:
    case ERROR_GEN_FAILURE:
    case ERROR_BAD_COMMAND:
        return LineFailure::Lost;
    case ERROR_INVALID_PARAMETER:
    case ERROR_NOT_SUPPORTED:
        return LineFailure::Unsupported;
    default:
        return LineFailure::Other;
    }
}

// Meant for calls on a handle that did open: ERROR_ACCESS_DENIED, which is Busy during open,
// counts here as a lost device.
bool win32ErrorMeansLost(unsigned long error)
{
    // A USB adapter pulled out gives these on Windows; Wine reports a hung-up
    // terminal's EIO as a generic I/O failure.
    return error == ERROR_BAD_COMMAND || error == ERROR_DEVICE_REMOVED ||
           error == ERROR_DEVICE_NOT_CONNECTED || error == ERROR_GEN_FAILURE ||
           error == ERROR_ACCESS_DENIED || error == ERROR_INVALID_HANDLE || error == ERROR_IO_DEVICE ||
           error == ERROR_NOT_READY;
}

SerialLineWin32::~SerialLineWin32()
{
    close();
}

// The result is false in every case, so a caller can record the failure and return in one
// statement.
bool SerialLineWin32::fail(LineFailure f, const std::string& what, unsigned long error)
{
    m_failure = f;
    m_detail = describe(what, error);
    return false;
}

// For a call that has just failed: the error code must be fetched before another API call can
// overwrite it.
bool SerialLineWin32::callFailed(const std::string& what)
{
    const DWORD error = ::GetLastError();
    if (win32ErrorMeansLost(error)) {
        m_lost = true;
        return fail(LineFailure::Lost, what, error);
    }
    return fail(LineFailure::Other, what, error);
}

bool SerialLineWin32::open(const std::string& name)
{
    if (m_handle != nullptr)
        return false;
    // A reopened line starts with a clean state. close leaves these fields alone, so the reason
    // for a loss can still be read after it.
    m_failure = LineFailure::None;
    m_detail.clear();
    m_lost = false;
    // The name goes to CreateFileW as given, without resolvePortName; ports above COM9 need the
    // "\\.\com12" form.
    const std::wstring wide = widen(name);
    if (wide.empty())
        return fail(LineFailure::NotFound, "CreateFileW", ERROR_INVALID_NAME);
    // Read and write, no sharing (exclusive), open existing, no flags.
    HANDLE h =
        ::CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    // CreateFileW reports failure with INVALID_HANDLE_VALUE, which is not null, so it must not
    // reach m_handle, where null alone means closed.
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        return fail(lineFailureFromWin32(error), "CreateFileW", error);
    }
    // A file, a pipe or a disk opened by its name is no serial port.
    DCB probe{};
    probe.DCBlength = sizeof probe;
    if (::GetFileType(h) != FILE_TYPE_CHAR || !::GetCommState(h, &probe)) {
        // Taken before CloseHandle, which may set a code of its own.
        const DWORD error = ::GetLastError();
        ::CloseHandle(h);
        fail(LineFailure::NotFound, "GetCommState", error);
        m_detail += ": not a serial device";
        return false;
    }
    // Stored after both checks have passed, so a rejected handle is closed above and the object
    // still counts as closed.
    m_handle = h;
    return true;
}

// Harmless to repeat: the destructor calls it again after an explicit close and finds the handle
// null.
void SerialLineWin32::close()
{
    if (m_handle == nullptr)
        return;
    ::CloseHandle(handleOf(m_handle));
    m_handle = nullptr;
}

bool SerialLineWin32::setQueues(std::uint32_t rx, std::uint32_t tx)
{
    if (m_handle == nullptr)
        return false;
    if (!::SetupComm(handleOf(m_handle), rx, tx))
        return callFailed("SetupComm");
    return true;
}

bool SerialLineWin32::purge(unsigned flags)
{
    if (m_handle == nullptr || m_lost)
        return false;
    // Our flags carry the PURGE_* values themselves.
    static_assert(kPurgeTxAbort == PURGE_TXABORT && kPurgeRxAbort == PURGE_RXABORT &&
                  kPurgeTxClear == PURGE_TXCLEAR && kPurgeRxClear == PURGE_RXCLEAR);
    if (!::PurgeComm(handleOf(m_handle), flags))
        return callFailed("PurgeComm");
    return true;
}

bool SerialLineWin32::counts(std::uint32_t& input, std::uint32_t& output)
{
    // Zeroed before any check, so a failed call leaves the caller with 0 and not with old numbers.
    input = 0;
    output = 0;
    if (m_handle == nullptr || m_lost)
        return false;
    DWORD errors = 0;
    COMSTAT stat{};
    // Besides filling in the queue sizes, this call clears a pending line error. With
    // fAbortOnError set, the driver refuses further reads and writes until that happens.
    if (!::ClearCommError(handleOf(m_handle), &errors, &stat))
        return callFailed("ClearCommError");
    input = stat.cbInQue;
    output = stat.cbOutQue;
    return true;
}

bool SerialLineWin32::configure(const LineSettings& settings)
{
    if (m_handle == nullptr || m_lost)
        return false;
    // Starting from the port's present state keeps each field that is not assigned below.
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!::GetCommState(handleOf(m_handle), &dcb))
        return callFailed("GetCommState");
    // A speed below 1 keeps the line's own.
    if (settings.baudRate >= 1 && settings.baudRate <= 0xFFFFFFFFLL)
        dcb.BaudRate = static_cast<DWORD>(settings.baudRate);
    dcb.fBinary = 1;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY; // parity checking (fParity) stays as the port had it
    dcb.StopBits = ONESTOPBIT;
    dcb.fDtrControl = DTR_CONTROL_DISABLE;
    dcb.fRtsControl = RTS_CONTROL_DISABLE;
    // Output must not wait for CTS or DSR, and received bytes are not dropped when DSR is low.
    dcb.fOutxCtsFlow = 0;
    dcb.fOutxDsrFlow = 0;
    dcb.fDsrSensitivity = 0;
    if (settings.abortOnError)
        dcb.fAbortOnError = 1;
    else
        dcb.fAbortOnError = 0;
    if (settings.txContinueOnXoff)
        dcb.fTXContinueOnXoff = 1;
    else
        dcb.fTXContinueOnXoff = 0;
    // With software flow control off, the bytes 0x11 and 0x13 pass through as data.
    dcb.fOutX = 0;
    dcb.fInX = 0;
    // The two characters must still differ, since SetCommState rejects a block where they are
    // equal.
    dcb.XonChar = 0x11;
    dcb.XoffChar = 0x13;
    dcb.XonLim = 0;
    dcb.XoffLim = 0;
    // Bytes with a parity error are not replaced, and zero bytes are kept.
    dcb.fErrorChar = 0;
    dcb.fNull = 0;
    dcb.EofChar = 0;
    // Not left to callFailed, which would report a refused setting as Other:
    // ERROR_INVALID_PARAMETER for a speed the driver rejects becomes Unsupported here.
    if (!::SetCommState(handleOf(m_handle), &dcb)) {
        const DWORD error = ::GetLastError();
        if (win32ErrorMeansLost(error)) {
            m_lost = true;
            return fail(LineFailure::Lost, "SetCommState", error);
        }
        return fail(LineFailure::Unsupported, "SetCommState", error);
    }
    return true;
}

bool SerialLineWin32::setTimeouts(const LineTimeouts& timeouts)
{
    if (m_handle == nullptr || m_lost)
        return false;
    // A write may take multiplier times bytes plus constant: 2 and 100 give 50 bytes 200 ms. With
    // both at 0 no write limit applies.
    COMMTIMEOUTS t{};
    t.ReadIntervalTimeout = timeouts.readInterval;
    t.ReadTotalTimeoutMultiplier = timeouts.readTotalMultiplier;
    t.ReadTotalTimeoutConstant = timeouts.readTotalConstant;
    t.WriteTotalTimeoutMultiplier = timeouts.writeTotalMultiplier;
    t.WriteTotalTimeoutConstant = timeouts.writeTotalConstant;
    if (!::SetCommTimeouts(handleOf(m_handle), &t))
        return callFailed("SetCommTimeouts");
    // The open ends with the event mask: the previous one kept, EV_TXEMPTY set.
    DWORD mask = 0;
    if (::GetCommMask(handleOf(m_handle), &mask))
        m_previousMask = mask;
    if (!::SetCommMask(handleOf(m_handle), EV_TXEMPTY))
        return callFailed("SetCommMask");
    return true;
}

// True with got at 0 stands for silence, for a failure that did not lose the line, and for a line
// already lost. The call that discovers the loss returns false.
bool SerialLineWin32::read(std::uint8_t* dst, std::size_t n, std::size_t& got)
{
    got = 0;
    if (m_handle == nullptr)
        return false;
    if (m_lost || n == 0)
        return true;
    // Only what the driver already holds, so that ReadFile never waits.
    std::uint32_t input = 0;
    std::uint32_t output = 0;
    if (!counts(input, output))
        return !m_lost;
    if (input == 0)
        return true;
    // The smallest of the three wins: room for 64 bytes with 10 queued asks for 10. The last value
    // keeps the count within a DWORD.
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>({n, input, 0x7FFFFFFFu}));
    DWORD done = 0;
    if (!::ReadFile(handleOf(m_handle), dst, want, &done, nullptr)) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_OPERATION_ABORTED) {
            // Abort on error stopped the read: clear the error and go on.
            DWORD errors = 0;
            ::ClearCommError(handleOf(m_handle), &errors, nullptr);
            return true;
        }
        ::SetLastError(error);
        // callFailed reads the code through GetLastError, hence the saved one is put back first.
        callFailed("ReadFile");
        return !m_lost;
    }
    got = done;
    return true;
}

bool SerialLineWin32::write(const std::uint8_t* src, std::size_t n, std::size_t& written)
{
    written = 0;
    if (m_handle == nullptr || m_lost)
        return false;
    if (n == 0)
        return true;
    DWORD done = 0;
    // One call, no retry: it can succeed with fewer bytes when the write time-out expires, so the
    // caller must compare written with n.
    const BOOL ok = ::WriteFile(handleOf(m_handle), src,
                                static_cast<DWORD>(std::min<std::size_t>(n, 0x7FFFFFFFu)), &done, nullptr);
    // Set before the result is tested, so bytes that went out ahead of a failure are still
    // reported.
    written = done;
    if (!ok)
        return callFailed("WriteFile");
    return true;
}

void SerialLineWin32::waitReadable(int ms)
{
    if (ms <= 0)
        return;
    Clock& c = clock();
    if (m_handle == nullptr || m_lost) {
        c.sleepMs(ms);
        return;
    }
    // The handle is not overlapped, so no event wait can be bounded: look at
    // the driver's queue every millisecond (the run's timer period is 1 ms).
    const std::int64_t until = c.nowMs() + ms;
    for (;;) {
        std::uint32_t input = 0;
        std::uint32_t output = 0;
        // A failed count without a loss is treated as no input, and the loop tries again until the
        // deadline.
        if (!counts(input, output) && m_lost) {
            // Sleeping out the rest keeps a caller's retry loop from spinning: a loss 30 ms into a
            // 100 ms wait sleeps 70 more.
            const std::int64_t left = until - c.nowMs();
            if (left > 0)
                c.sleepMs(static_cast<int>(left));
            return;
        }
        if (input > 0)
            return;
        // Checked after the queue, so input that arrived during the last sleep is noticed before
        // giving up.
        const std::int64_t left = until - c.nowMs();
        if (left <= 0)
            return;
        c.sleepMs(static_cast<int>(std::min<std::int64_t>(left, kInputPollMs)));
    }
}

std::unique_ptr<SerialLine> makePlatformSerialLine()
{
    return std::make_unique<SerialLineWin32>();
}

} // namespace korvel
