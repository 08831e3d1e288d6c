// The Windows serial backend through Wine's COM emulation, against korvel-sim
// on pseudo-terminals that scripts/test-windows maps to COM ports
// (KORVEL_WINE_PORTS = "OK SILENT HANGUP MISSING", e.g. "com3 com4 com5 com9"):
// open and line settings, counts, purge, read time-out on a silent line,
// hang-up, busy (a held name), missing port; and, under Wine, DetectWine and the wine mode's
// 64-byte pieces. Without the ports (a plain ctest run) the port cases skip.

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "link/Fastcom.h"
#include "link/Ibuffer.h"
#include "link/SerialLine.h"
#include "link/SerialLineWin32.h"
#include "platform/Clock.h"

namespace {

struct WinePorts {
    std::string ok, silent, hangup, missing;
};

WinePorts winePorts()
{
    WinePorts p;
    const char* env = std::getenv("KORVEL_WINE_PORTS");
    if (env == nullptr)
        return p;
    std::istringstream in(env);
    in >> p.ok >> p.silent >> p.hangup >> p.missing;
    return p;
}

#define REQUIRE_PORTS(p)                                                                                     \
    if ((p).missing.empty())                                                                                 \
    GTEST_SKIP() << "KORVEL_WINE_PORTS is not set (scripts/test-windows sets it)"

constexpr std::uint8_t kEnq = 0x05;

// A line that passes everything on and keeps the size of every write.
class CountingLine final : public korvel::SerialLine {
public:
    CountingLine(std::unique_ptr<korvel::SerialLine> inner, std::vector<std::size_t>& writes)
        : m_inner(std::move(inner)), m_writes(writes)
    {
    }
    bool open(const std::string& name) override { return m_inner->open(name); }
    void close() override { m_inner->close(); }
    bool isOpen() const override { return m_inner->isOpen(); }
    bool setQueues(std::uint32_t rx, std::uint32_t tx) override { return m_inner->setQueues(rx, tx); }
    bool purge(unsigned flags) override { return m_inner->purge(flags); }
    bool counts(std::uint32_t& input, std::uint32_t& output) override
    {
        return m_inner->counts(input, output);
    }
    bool configure(const korvel::LineSettings& s) override { return m_inner->configure(s); }
    bool setTimeouts(const korvel::LineTimeouts& t) override { return m_inner->setTimeouts(t); }
    bool read(std::uint8_t* dst, std::size_t n, std::size_t& got) override
    {
        return m_inner->read(dst, n, got);
    }
    bool write(const std::uint8_t* src, std::size_t n, std::size_t& written) override
    {
        m_writes.push_back(n);
        return m_inner->write(src, n, written);
    }
    void waitReadable(int ms) override { m_inner->waitReadable(ms); }
    korvel::LineFailure failure() const override { return m_inner->failure(); }
    std::string failureDetail() const override { return m_inner->failureDetail(); }

private:
    std::unique_ptr<korvel::SerialLine> m_inner;
    std::vector<std::size_t>& m_writes;
};

// Opens the line as FastCom's Open does, at the simulator's 9600 baud.
void openAt9600(korvel::SerialLineWin32& line, const std::string& name)
{
    ASSERT_TRUE(line.open(name)) << line.failureDetail();
    ASSERT_TRUE(line.setQueues(30000, 30000));
    ASSERT_TRUE(line.purge(0x0F));
    korvel::LineSettings s;
    s.baudRate = 9600;
    ASSERT_TRUE(line.configure(s)) << line.failureDetail();
    korvel::LineTimeouts t{3, 1, 2, 1, 20000};
    ASSERT_TRUE(line.setTimeouts(t)) << line.failureDetail();
}

// Waits (bounded) until the driver holds at least `n` bytes.
std::uint32_t waitForInput(korvel::SerialLineWin32& line, std::uint32_t n)
{
    std::uint32_t input = 0;
    std::uint32_t output = 0;
    for (int i = 0; i < 200; ++i) {
        line.counts(input, output);
        if (input >= n)
            break;
        line.waitReadable(10);
    }
    return input;
}

} // namespace

TEST(WindowsWine, DetectWineIsTrueUnderWine)
{
    // Wine hands the program the Unix environment (HOME=/..., PATH of
    // Unix folders beside the Windows ones): more '/' than '\'.
    EXPECT_TRUE(DetectWine());
    FastCom port;
    EXPECT_TRUE(port.WineMode());
}

TEST(WindowsLine, FailureKindsOfWindowsErrors)
{
    using korvel::LineFailure;
    EXPECT_EQ(korvel::lineFailureFromWin32(2), LineFailure::NotFound);     // ERROR_FILE_NOT_FOUND
    EXPECT_EQ(korvel::lineFailureFromWin32(3), LineFailure::NotFound);     // ERROR_PATH_NOT_FOUND
    EXPECT_EQ(korvel::lineFailureFromWin32(32), LineFailure::Busy);        // ERROR_SHARING_VIOLATION
    EXPECT_EQ(korvel::lineFailureFromWin32(5), LineFailure::Busy);         // ERROR_ACCESS_DENIED
    EXPECT_EQ(korvel::lineFailureFromWin32(1167), LineFailure::Lost);      // ERROR_DEVICE_NOT_CONNECTED
    EXPECT_EQ(korvel::lineFailureFromWin32(87), LineFailure::Unsupported); // ERROR_INVALID_PARAMETER
    EXPECT_EQ(korvel::lineFailureFromWin32(1), LineFailure::Other);
}

TEST(WindowsLine, OpensConfiguresCountsAndPurges)
{
    const WinePorts p = winePorts();
    REQUIRE_PORTS(p);
    korvel::SerialLineWin32 line;
    openAt9600(line, p.ok);
    EXPECT_EQ(line.previousEventMask(), 0u) << "a fresh port has no event mask";

    std::size_t written = 0;
    ASSERT_TRUE(line.write(&kEnq, 1, written));
    EXPECT_EQ(written, 1u);
    EXPECT_EQ(waitForInput(line, 1), 1u) << "the printer answers ENQ with one status byte";
    std::uint8_t status = 0;
    std::size_t got = 0;
    ASSERT_TRUE(line.read(&status, 1, got));
    EXPECT_EQ(got, 1u);
    EXPECT_EQ(status & 0x60, 0x60) << "a status byte";

    // An answer that arrived is gone after an input purge.
    ASSERT_TRUE(line.write(&kEnq, 1, written));
    ASSERT_EQ(waitForInput(line, 1), 1u);
    ASSERT_TRUE(line.purge(korvel::kPurgeRxClear | korvel::kPurgeRxAbort));
    std::uint32_t input = 9;
    std::uint32_t output = 9;
    ASSERT_TRUE(line.counts(input, output));
    EXPECT_EQ(input, 0u);
    line.close();
    EXPECT_FALSE(line.isOpen());
}

TEST(WindowsLine, AMissingPortIsNotFound)
{
    const WinePorts p = winePorts();
    REQUIRE_PORTS(p);
    korvel::SerialLineWin32 missing;
    EXPECT_FALSE(missing.open(p.missing));
    EXPECT_EQ(missing.failure(), korvel::LineFailure::NotFound) << missing.failureDetail();
    korvel::SerialLineWin32 unknown;
    EXPECT_FALSE(unknown.open("com77"));
    EXPECT_EQ(unknown.failure(), korvel::LineFailure::NotFound) << unknown.failureDetail();
}

// Wine does not keep a COM port to its first opener (Windows refuses the
// second CreateFileW with an access denial, which the table above maps to
// busy), so the sharing violation is shown on a file another handle holds;
// a file that opens is refused as no serial device.
TEST(WindowsLine, AHeldNameIsBusyAndAFileIsNoSerialDevice)
{
    const std::wstring path = std::filesystem::temp_directory_path().wstring() + L"korvel-held-" +
                              std::to_wstring(::GetCurrentProcessId());
    HANDLE holder = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    const std::u8string u8 = std::filesystem::path(path).u8string();
    const std::string name(u8.begin(), u8.end());
    korvel::SerialLineWin32 busy;
    EXPECT_FALSE(busy.open(name));
    EXPECT_EQ(busy.failure(), korvel::LineFailure::Busy) << busy.failureDetail();
    ::CloseHandle(holder);

    const std::filesystem::path plain = std::filesystem::temp_directory_path() / "korvel-plain-file";
    {
        std::ofstream(plain) << "x";
    }
    korvel::SerialLineWin32 file;
    EXPECT_FALSE(file.open(plain.string()));
    EXPECT_EQ(file.failure(), korvel::LineFailure::NotFound);
    EXPECT_NE(file.failureDetail().find("not a serial device"), std::string::npos) << file.failureDetail();
    std::filesystem::remove(plain);
}

TEST(WindowsLine, ASilentLineGivesAnEmptyAnswerAfterTheTimeout)
{
    const WinePorts p = winePorts();
    REQUIRE_PORTS(p);
    FastCom port;
    port.SetBaudRate(9600);
    ASSERT_TRUE(port.Open(p.silent.c_str(), 1));
    iBuffer request;
    request.AppendByte(kEnq);
    ASSERT_TRUE(port.Write(request));
    iBuffer answer;
    EXPECT_TRUE(port.Read(answer, 100, nullptr));
    EXPECT_EQ(answer.Length(), 0);
    EXPECT_TRUE(port.Close());
    EXPECT_FALSE(port.Close());
}

TEST(WindowsLine, AHangUpMarksTheLineLostAndReadsEndQuietly)
{
    const WinePorts p = winePorts();
    REQUIRE_PORTS(p);
    FastCom port;
    port.SetBaudRate(9600);
    ASSERT_TRUE(port.Open(p.hangup.c_str(), 1));
    // The identification answer is longer than one byte: half of it comes,
    // then the simulator closes its side.
    iBuffer request;
    request.AppendBytes("\x1bP0#v\x1b\\", 7);
    ASSERT_TRUE(port.Write(request));
    iBuffer answer;
    EXPECT_TRUE(port.Read(answer, 300, "\x1b\\"));
    iBuffer more;
    for (int i = 0; i < 5 && !port.LineLost(); ++i)
        port.Read(more, 100, nullptr);
    EXPECT_TRUE(port.LineLost()) << port.LastFailureDetail();
    EXPECT_EQ(port.InputCount(), 0u);
    EXPECT_TRUE(port.Read(more, 50, nullptr)) << "a lost line still reads as an open port";
    EXPECT_EQ(more.Length(), 0);
}

TEST(WindowsWine, WineModeWritesIn64BytePiecesAfterTheQueueDrains)
{
    const WinePorts p = winePorts();
    REQUIRE_PORTS(p);
    std::vector<std::size_t> writes;
    korvel::setSerialLineFactory([&writes] {
        return std::unique_ptr<korvel::SerialLine>(
            std::make_unique<CountingLine>(korvel::makePlatformSerialLine(), writes));
    });
    {
        FastCom port;
        ASSERT_TRUE(port.WineMode());
        port.SetBaudRate(9600);
        ASSERT_TRUE(port.Open(p.ok.c_str(), 1));
        iBuffer data;
        for (int i = 0; i < 200; ++i)
            data.AppendByte(0x41);
        EXPECT_TRUE(port.Write(data));
        EXPECT_EQ(port.BytesWritten(), 200u);
        port.Close();
    }
    korvel::setSerialLineFactory({});
    EXPECT_EQ(writes, (std::vector<std::size_t>{64, 64, 64, 8}));
}
