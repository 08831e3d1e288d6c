#pragma once
// A pseudo-terminal pair for tests that run the real serial backend. The
// fixture owns the master side (the "printer" end) and, by default, keeps one
// raw slave descriptor open so that the master does not see a hang-up while
// the tool closes and reopens its port. Closing the master simulates a
// printer that goes away (the tool's side sees HUP).

#include <cstdint>
#include <string>

namespace korvel::test {

class Pty {
public:
    explicit Pty(bool holdSlave = true);
    ~Pty();
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    bool ok() const { return m_master >= 0; }
    // Why the pair could not be made (empty when ok).
    const std::string& error() const { return m_error; }
    int masterFd() const { return m_master; }
    // /dev/pts/N of the slave side.
    const std::string& slavePath() const { return m_slavePath; }

    // Writes all bytes to the master; false on error.
    bool write(const std::string& bytes);
    // Reads from the master until `n` bytes came or `timeoutMs` of real time
    // passed; returns what arrived.
    std::string read(std::size_t n, int timeoutMs);
    // Reads until the bytes end with `terminator` or the deadline passes.
    std::string readUntil(const std::string& terminator, int timeoutMs);
    // Closes the master: the tool's side of the line hangs up.
    void closeMaster();
    // Closes the fixture's own slave descriptor.
    void releaseSlave();

private:
    int m_master = -1;
    int m_slave = -1;
    std::string m_slavePath;
    std::string m_error;
};

} // namespace korvel::test
