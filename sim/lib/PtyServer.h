#pragma once
// Serves a VirtualPrinter on a pseudo-terminal. The tool opens the slave side
// like a serial port; the server reads what it writes from the master side,
// reads the line speed the tool set there (tcgetattr on the master returns
// the slave's settings), and writes the printer's answers when they are due.
// Packet mode (TIOCPKT) keeps the tool's purges apart from its data. It runs
// in real time with nanosecond times: the tool's bytes arrive at their wire
// time from the moment the server reads them, and each answer byte is
// written when the modelled wire has carried it.

#include <csignal>
#include <string>

#include "VirtualPrinter.h"

namespace korvel::sim {

class PtyServer {
public:
    explicit PtyServer(VirtualPrinter& printer) : m_printer(printer) {}
    ~PtyServer();
    PtyServer(const PtyServer&) = delete;
    PtyServer& operator=(const PtyServer&) = delete;

    // Creates the pseudo-terminal (raw, 9600 baud until the tool sets its own).
    bool open(std::string& error);
    // The slave device the tool opens, e.g. /dev/pts/4.
    const std::string& devicePath() const { return m_path; }
    // Serves until `stop` becomes non-zero. A printer that hangs up closes the
    // master side (the tool sees the line lost) and the server then only waits.
    void serve(const volatile std::sig_atomic_t& stop);

private:
    void handleInput(const unsigned char* data, long n, std::int64_t atNs);

    VirtualPrinter& m_printer;
    int m_master = -1;
    int m_slave = -1;
    std::string m_path;
};

// Baud rate of a termios speed constant, 0 when unknown.
long baudOfSpeed(unsigned speed);

} // namespace korvel::sim
