// korvel-cli tap end to end: korvel-sim is the printer, a plain POSIX client
// on the tap's side (as a cash-register program would be) runs a readout and
// a sequence file send with the ENQ handshake. The bytes the client gets are
// the same as over a direct connection, the printer gets exactly what the
// client wrote, the tap follows the client's speed, its record decodes to the
// expected lines, and a printer that goes away is waited for.

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Frames.h"
#include "Processes.h"
#include "logs/ExchangeRecord.h"

namespace {

using korvel::test::CheckedFrame;
using korvel::test::PlainFrame;

// What one side of the line did.
struct Transcript {
    std::string written;
    std::string received;
    bool complete = true; // every answer came
};

// A serial client as another program would write it: raw 8N1 at the given
// speed, one request at a time, waiting (bounded) for its answer.
class Client {
public:
    Client(const std::string& device, speed_t speed)
    {
        m_fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (m_fd < 0)
            return;
        termios t{};
        tcgetattr(m_fd, &t);
        cfmakeraw(&t);
        t.c_cflag |= CLOCAL | CREAD;
        cfsetispeed(&t, speed);
        cfsetospeed(&t, speed);
        tcsetattr(m_fd, TCSANOW, &t);
    }
    ~Client()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;
    bool ok() const { return m_fd >= 0; }

    // Sends the bytes; reads until the answer ends (ESC backslash, or one
    // byte when `oneByte`), at most 3 s.
    void ask(Transcript& t, const std::string& bytes, bool oneByte)
    {
        t.written += bytes;
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t w = ::write(m_fd, bytes.data() + done, bytes.size() - done);
            if (w > 0)
                done += static_cast<std::size_t>(w);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::string answer;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            char buf[512];
            const ssize_t got = ::read(m_fd, buf, sizeof buf);
            if (got > 0)
                answer.append(buf, static_cast<std::size_t>(got));
            const bool ended =
                oneByte ? !answer.empty()
                        : answer.size() >= 2 && answer.compare(answer.size() - 2, 2, "\x1B\\") == 0;
            if (ended)
                break;
        }
        if (answer.empty())
            t.complete = false;
        t.received += answer;
    }

private:
    int m_fd = -1;
};

// The readout a sales program does, then a receipt sent as a sequence file:
// each frame with ENQ behind it, answered by one status byte.
Transcript scenario(const std::string& device, speed_t speed)
{
    Transcript t;
    Client c(device, speed);
    if (!c.ok()) {
        t.complete = false;
        return t;
    }
    c.ask(t, PlainFrame("#v"), false);
    c.ask(t, PlainFrame("0#s"), false);
    c.ask(t, PlainFrame("23#s"), false);
    c.ask(t, "\x05", true);
    c.ask(t, "\x10", true);
    for (const std::string& payload :
         {std::string("0$h"), std::string("1$lTowar testowy 1gr\r1\rA/0.01/0.01/"),
          std::string("1;0;3;0$e666\rStopka 1\rStopka 2\rStopka 3\r0.01/0.01/")})
        c.ask(t, CheckedFrame(payload) + "\x05", true);
    return t;
}

std::vector<std::string> outLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

// The tap's first two lines: its device and its COM name.
bool tapStarted(korvel::test::ChildProcess& tap, std::string& device, std::string& com)
{
    if (!tap.waitForLines(2, 10000))
        return false;
    const auto lines = outLines(tap.outSoFar());
    device = lines[0];
    com = lines[1];
    return true;
}

} // namespace

TEST(TapEndToEnd, SameBytesAsDirectFollowsTheSpeedAndTheRecordDecodes)
{
    korvel::test::TempDir dir;
    const std::string folder = dir.path.string();
    const std::string record = folder + "/tap.rec";
    // The printer at 19200 baud; the tap starts at 9600 and must follow the client.
    korvel::test::SimProcess direct({"--predkosc", "19200"});
    korvel::test::SimProcess tapped({"--predkosc", "19200"});
    ASSERT_TRUE(direct.running() && tapped.running());
    const Transcript expected = scenario(direct.device(), B19200);
    ASSERT_TRUE(expected.complete) << expected.received;

    korvel::test::ChildProcess tap({korvel::test::cliProgram(), "tap", "--printer", tapped.device(),
                                    "--folder", folder, "--as", "com7", "--record", record, "--decode"});
    std::string device, com;
    ASSERT_TRUE(tapStarted(tap, device, com));
    EXPECT_EQ(com, "com7");
    EXPECT_NE(korvel::test::readFile(dir.path / "ports.kvl").find("com7=" + device), std::string::npos);

    const Transcript through = scenario(device, B19200);
    EXPECT_TRUE(through.complete);
    EXPECT_EQ(through.written, expected.written);
    EXPECT_EQ(through.received, expected.received);

    const korvel::test::ProcessResult stopped = tap.stop();
    EXPECT_EQ(stopped.status, 0) << stopped.err;
    EXPECT_EQ(korvel::test::readFile(dir.path / "ports.kvl").find("com7="), std::string::npos);
    EXPECT_NE(stopped.err.find("prędkość 19200 bodów"), std::string::npos) << stopped.err;

    // The record holds what each side sent.
    std::vector<korvel::RecordEntry> entries;
    std::string error;
    ASSERT_TRUE(korvel::ReadExchangeRecord(record, entries, error)) << error;
    std::string toPrinter, toProgram;
    for (const korvel::RecordEntry& e : entries) {
        if (e.kind == korvel::RecordKind::Write)
            toPrinter += e.bytes;
        else if (e.kind == korvel::RecordKind::Read)
            toProgram += e.bytes;
    }
    EXPECT_EQ(toPrinter, through.written);
    EXPECT_EQ(toProgram, through.received);

    // Decoded: the record, and what the tap printed, say the same commands.
    const korvel::test::ProcessResult decoded = korvel::test::runCli({"decode", record});
    ASSERT_EQ(decoded.status, 0) << decoded.err;
    std::vector<std::string> marks;
    for (const std::string& line : outLines(decoded.out)) {
        if (line.size() > 13 && (line[13] == '>' || line[13] == '<'))
            marks.push_back(line.substr(13, line.find(':', 13) - 13));
    }
    const std::vector<std::string> expectedMarks = {"> Identyfikacja drukarki [#v]",
                                                    "< Identyfikacja drukarki [#R]",
                                                    "> Odczyt statusu [#s]",
                                                    "< Status drukarki [#X]",
                                                    "> Odczyt statusu [#s]",
                                                    "< Status drukarki [#X]",
                                                    "> Zapytanie o status ENQ",
                                                    "< Status ENQ",
                                                    "> Zapytanie o status DLE",
                                                    "< Status DLE",
                                                    "> Początek paragonu [$h]",
                                                    "> Zapytanie o status ENQ",
                                                    "< Status ENQ",
                                                    "> Linia paragonu [$l]",
                                                    "> Zapytanie o status ENQ",
                                                    "< Status ENQ",
                                                    "> Zakończenie paragonu [$e]",
                                                    "> Zapytanie o status ENQ",
                                                    "< Status ENQ"};
    EXPECT_EQ(marks, expectedMarks) << decoded.out;
    EXPECT_NE(decoded.out.find("< Identyfikacja drukarki [#R]: Przedrostek: 1; Model: KORVEL STRADA; Wersja "
                               "oprogramowania: 3.10; Kod modelu: 2; Wariant: 0"),
              std::string::npos);
    EXPECT_NE(decoded.out.find("> Linia paragonu [$l]: Numer: 1; Nazwa: \"Towar testowy 1gr\""),
              std::string::npos);
    EXPECT_NE(stopped.out.find("> Zakończenie paragonu [$e]: Numer: 1"), std::string::npos) << stopped.out;
}

TEST(TapEndToEnd, APrinterThatGoesAwayIsWaitedFor)
{
    korvel::test::TempDir dir;
    const std::string folder = dir.path.string();
    auto printer = std::make_unique<korvel::test::SimProcess>(
        std::vector<std::string>{"--folder", folder, "--com", "5", "--bez-usb"});
    ASSERT_TRUE(printer->running());
    korvel::test::ChildProcess tap(
        {korvel::test::cliProgram(), "tap", "--printer", "com5", "--folder", folder, "--as", "com8"});
    std::string device, com;
    ASSERT_TRUE(tapStarted(tap, device, com));
    {
        Transcript t;
        Client c(device, B9600);
        c.ask(t, PlainFrame("#v"), false);
        EXPECT_NE(t.received.find("#R"), std::string::npos);
    }
    printer.reset(); // the printer goes away
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    printer = std::make_unique<korvel::test::SimProcess>(
        std::vector<std::string>{"--folder", folder, "--com", "5", "--bez-usb"});
    ASSERT_TRUE(printer->running());
    Transcript back;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (back.received.find("#R") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        Client c(device, B9600);
        c.ask(back, PlainFrame("#v"), false);
    }
    EXPECT_NE(back.received.find("#R"), std::string::npos);
    const korvel::test::ProcessResult stopped = tap.stop();
    EXPECT_EQ(stopped.status, 0);
    EXPECT_NE(stopped.err.find("zniknęła"), std::string::npos) << stopped.err;
    EXPECT_NE(stopped.err.find("jest z powrotem"), std::string::npos) << stopped.err;
}

// A name already in use is refused before anything opens, and the port map
// keeps the printer's entry; a printer device that is not there is named in
// Polish.
TEST(TapEndToEnd, RefusesANameInUseAndNamesAMissingPrinter)
{
    korvel::test::TempDir dir;
    const std::string folder = dir.path.string();
    korvel::test::SimProcess printer({"--folder", folder, "--com", "5", "--bez-usb"});
    ASSERT_TRUE(printer.running());
    korvel::test::SimProcess other({"--folder", folder, "--com", "6", "--bez-usb"});
    ASSERT_TRUE(other.running());
    const std::string before = korvel::test::readFile(dir.path / "ports.kvl");
    for (const char* as : {"com5", "com6"}) {
        const korvel::test::ProcessResult r =
            korvel::test::runCli({"tap", "--printer", "com5", "--folder", folder, "--as", as});
        EXPECT_EQ(r.status, 2) << as << ": " << r.err;
        EXPECT_EQ(r.out, "") << as;
    }
    EXPECT_EQ(korvel::test::readFile(dir.path / "ports.kvl"), before);

    const korvel::test::ProcessResult missing =
        korvel::test::runCli({"tap", "--printer", (dir.path / "brak").string(), "--folder", folder});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("Port nie istnieje."), std::string::npos) << missing.err;
    EXPECT_EQ(missing.err.find("No such"), std::string::npos) << missing.err;
}
