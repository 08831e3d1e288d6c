// FastCom and the termios backend on a real pseudo-terminal pair, in real
// time. Ports are mapped through a ports.kvl in a temporary program folder.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

#include "Pty.h"
#include "TempDir.h"
#include "link/Fastcom.h"
#include "link/SerialLinePosix.h"
#include "platform/Clock.h"
#include "platform/ProgramFolder.h"
#include "ports/ComMap.h"

using korvel::LineFailure;
using korvel::test::Pty;

namespace {

// ESC backslash ends the frames in these tests, and Read is given it to tell that an answer is
// complete.
const std::string kEnd = "\x1b\\";

// Processor time of the whole process, all threads together, which stands still while they sleep;
// set against wall time it exposes a busy loop.
double cpuSeconds()
{
    timespec ts{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Gives each test its own pseudo-terminal and temporary program folder. The map points com5 at the
// live terminal, com6 at a path that does not exist and com7 at a plain file, so the last two
// exercise the failing opens.
struct PtyFixture : ::testing::Test {
    std::string folder;
    Pty pty;
    korvel::test::TempDir dir;

    void SetUp() override
    {
        ASSERT_TRUE(pty.ok()) << pty.error();
        ASSERT_FALSE(dir.path.empty());
        folder = dir.str();
        korvel::setProgramFolder(folder);
        korvel::InstallComMapResolver();
        writeMap("com5=" + pty.slavePath() + "\r\ncom6=" + folder + "/missing\r\ncom7=" + folder +
                 "/plain\r\n");
        std::ofstream(folder + "/plain") << "not a tty";
    }
    // The resolver and the program folder are process-wide, so they are reset before the temporary
    // folder they refer to is gone.
    void TearDown() override
    {
        korvel::setPortNameResolver({});
        korvel::setProgramFolder("");
    }
    // Replaces the whole map. The temporary stream closes at the end of the statement, so the text
    // is in the file before the next open reads it.
    void writeMap(const std::string& text) { std::ofstream(folder + "/ports.kvl", std::ios::binary) << text; }
};

} // namespace

TEST_F(PtyFixture, ExchangeThroughTheComMap)
{
    FastCom com;
    com.SetBaudRate(19200);
    ASSERT_TRUE(com.Open("COM5", 1)) << korvel::lineFailureText(com.LastFailure()) << com.LastFailureDetail();

    // On Linux the master side reports the line settings of the slave, so the test sees what
    // FastCom set without opening the port again.
    termios t{};
    ASSERT_EQ(::tcgetattr(pty.masterFd(), &t), 0);
    EXPECT_EQ(::cfgetospeed(&t), static_cast<speed_t>(B19200));
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_FALSE(t.c_cflag & (PARENB | CSTOPB | CRTSCTS));
    EXPECT_FALSE(t.c_lflag & (ICANON | ECHO));

    const std::string frame = "\x1bP#s" + std::string("\x00\xff", 2) + "77" + kEnd;
    ASSERT_TRUE(com.Write(iBuffer(std::string_view(frame))));
    EXPECT_EQ(pty.read(frame.size(), 2000), frame);

    ASSERT_TRUE(pty.write("1#X" + std::string("\r\n\x00", 3) + kEnd));
    iBuffer answer;
    ASSERT_TRUE(com.Read(answer, 2000, kEnd.c_str()));
    EXPECT_EQ(answer.ToString(), "1#X" + std::string("\r\n\x00", 3) + kEnd)
        << "raw: no CR/LF mapping, zero bytes kept";
    EXPECT_TRUE(com.Close());
}

TEST_F(PtyFixture, AFrameWrittenJustBeforeCloseIsNotTakenBack)
{
    // Most service commands write a frame and close the port at once; the
    // purge of the close must not discard what the printer has not read yet.
    const std::string frame = "\x1bP1;09;05;01#r96" + kEnd;
    // Lost output would depend on timing, so one good round proves little.
    for (int i = 0; i < 20; ++i) {
        FastCom com;
        com.SetBaudRate(9600);
        ASSERT_TRUE(com.Open("COM5", 1));
        ASSERT_TRUE(com.Write(iBuffer(std::string_view(frame))));
        ASSERT_TRUE(com.Close());
        ASSERT_EQ(pty.read(frame.size(), 2000), frame) << "round " << i;
    }
}

TEST_F(PtyFixture, OpenByPathAndSpeedRules)
{
    FastCom com;
    // This speed stays on the terminal after the close and is what the loop below expects to find
    // again.
    com.SetBaudRate(38400);
    ASSERT_TRUE(com.OpenByName(pty.slavePath().c_str()));
    ASSERT_TRUE(com.Close());

    // A speed below 1 keeps the line's speed; an unknown one leaves it too, and the open stands.
    for (std::int64_t baud : {std::int64_t{-1}, std::int64_t{12345}}) {
        com.SetBaudRate(baud);
        ASSERT_TRUE(com.Open("COM5", 1)) << baud;
        termios t{};
        ASSERT_EQ(::tcgetattr(pty.masterFd(), &t), 0);
        EXPECT_EQ(::cfgetospeed(&t), static_cast<speed_t>(B38400)) << baud;
        ASSERT_TRUE(com.Close());
    }
    korvel::SerialLinePosix line;
    ASSERT_TRUE(line.open("com5"));
    termios cooked{};
    ASSERT_EQ(::tcgetattr(pty.masterFd(), &cooked), 0);
    // Canonical mode and echo are switched on by hand first; otherwise the check below would pass
    // even if the refused configure had left the mode untouched.
    cooked.c_lflag |= ICANON | ECHO;
    ASSERT_EQ(::tcsetattr(pty.masterFd(), TCSANOW, &cooked), 0);
    korvel::LineSettings s;
    s.baudRate = 12345;
    EXPECT_FALSE(line.configure(s));
    EXPECT_EQ(line.failure(), LineFailure::Unsupported);
    termios t{};
    ASSERT_EQ(::tcgetattr(pty.masterFd(), &t), 0);
    EXPECT_FALSE(t.c_lflag & (ICANON | ECHO)) << "raw all the same";
    EXPECT_EQ(::cfgetospeed(&t), static_cast<speed_t>(B38400));
}

// The line knows port names only through the resolver the program installs;
// without one, a device path still opens.
TEST_F(PtyFixture, PortNamesNeedTheInstalledResolver)
{
    korvel::setPortNameResolver({});
    FastCom com;
    EXPECT_FALSE(com.Open("COM5", 1));
    EXPECT_EQ(com.LastFailure(), LineFailure::NotFound);
    ASSERT_TRUE(com.OpenByName(pty.slavePath().c_str()));
    EXPECT_TRUE(com.Close());
    korvel::InstallComMapResolver();
    ASSERT_TRUE(com.Open("COM5", 1));
    EXPECT_TRUE(com.Close());
}

TEST_F(PtyFixture, SecondOpenOfTheSamePortIsBusy)
{
    FastCom first;
    ASSERT_TRUE(first.Open("COM5", 1));
    // The claim is on the device and not on the name: the same terminal is refused through the map
    // and through its path.
    FastCom second;
    EXPECT_FALSE(second.Open("COM5", 1));
    EXPECT_EQ(second.LastFailure(), LineFailure::Busy);
    EXPECT_FALSE(second.OpenByName(pty.slavePath().c_str()));
    EXPECT_EQ(second.LastFailure(), LineFailure::Busy);
    ASSERT_TRUE(first.Close());
    EXPECT_TRUE(second.Open("COM5", 1)) << "free again after close";
}

TEST_F(PtyFixture, NamesWithoutADeviceAreNotFound)
{
    // In order: a mapped path that is missing, a file that is no terminal, and a name without a
    // map entry.
    const char* rows[] = {"COM6", "COM7", "COM0"};
    for (const char* name : rows) {
        FastCom com;
        EXPECT_FALSE(com.Open(name, 1)) << name;
        EXPECT_EQ(com.LastFailure(), LineFailure::NotFound) << name;
        EXPECT_FALSE(com.IsOpen());
    }
    FastCom com;
    EXPECT_FALSE(com.OpenByName("LPT1"));
    EXPECT_EQ(com.LastFailure(), LineFailure::NotFound);
    EXPECT_FALSE(com.OpenByName("/nonexistent/ttyX"));
    EXPECT_EQ(com.LastFailure(), LineFailure::NotFound);
}

TEST_F(PtyFixture, NoPermissionIsToldApart)
{
    const std::string locked = folder + "/locked";
    std::ofstream(locked) << "x";
    ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
    // The child may run as another user and must be able to enter the folder and read the map, or
    // the refusal would not come from the locked file.
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    writeMap("com8=" + locked + "\r\n");

    // Root opens anything: check in a child that drops to an ordinary user.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The group goes first, because after giving up root the process may no longer change it.
        // Exit code 2 means the drop failed, 1 a wrong result and 0 the expected refusal. ::_exit
        // skips the exit handlers and buffered output inherited from the parent.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(2);
        korvel::SerialLinePosix line;
        const bool opened = line.open("com8");
        ::_exit(!opened && line.failure() == LineFailure::NoPermission ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(PtyFixture, HangUpMidReadEndsAsSilenceWithoutSpinning)
{
    FastCom com;
    ASSERT_TRUE(com.Open("COM5", 1));
    ASSERT_TRUE(pty.write("par"));
    std::thread printer([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        pty.releaseSlave();
        pty.closeMaster();
    });

    const double cpu0 = cpuSeconds();
    const std::int64_t t0 = korvel::clock().nowMs();
    iBuffer answer;
    // A hang-up counts as silence: the read still succeeds with the bytes it got, though the end
    // marker never came.
    EXPECT_TRUE(com.Read(answer, 400, kEnd.c_str()));
    for (int i = 0; i < 5; ++i)
        com.WaitForInput(100);
    EXPECT_FALSE(com.Write(iBuffer("x")));
    const std::int64_t wall = korvel::clock().nowMs() - t0;
    const double cpu = cpuSeconds() - cpu0;
    // Joined before the test returns, since destroying a joinable thread object ends the program;
    // no ASSERT may stand between its start and here.
    printer.join();

    EXPECT_EQ(answer.ToString(), "par");
    EXPECT_TRUE(com.LineLost());
    EXPECT_GE(wall, 400 + 500) << "the waits sleep out their time";
    EXPECT_LT(wall, 5000);
    EXPECT_LT(cpu, 0.3) << "a hung-up line must not make the waits spin";
    EXPECT_TRUE(com.Close());
}

TEST_F(PtyFixture, WriteToAStalledLineEndsAtTheWriteTimeOut)
{
    korvel::SerialLinePosix line;
    ASSERT_TRUE(line.open("com5"));
    // A megabyte is more than the terminal buffers while nobody reads the master, so the write
    // must stop partway. It then returns true, and only the written count shows that data is left
    // over.
    ASSERT_TRUE(line.configure(korvel::LineSettings{}));
    korvel::LineTimeouts t;
    t.writeTotalConstant = 200; // no per-byte part: the bound is the constant alone
    ASSERT_TRUE(line.setTimeouts(t));
    const std::string big(1024 * 1024, 'w');
    std::size_t written = 0;
    const std::int64_t t0 = korvel::clock().nowMs();
    EXPECT_TRUE(line.write(reinterpret_cast<const std::uint8_t*>(big.data()), big.size(), written));
    const std::int64_t wall = korvel::clock().nowMs() - t0;
    EXPECT_GT(written, 0u);
    EXPECT_LT(written, big.size()) << "the far side reads nothing";
    EXPECT_GE(wall, 200);
    EXPECT_LT(wall, 5000);
    EXPECT_FALSE(line.lost());
    line.close(); // does not wait for the stuck output
    EXPECT_LT(korvel::clock().nowMs() - t0, 5000);
}
