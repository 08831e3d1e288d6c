// Killing the program at any moment of a history write (SIGKILL in a loop)
// never leaves a database that SQLite reports as damaged, and loses at most
// the operation that was being written.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <sqlite3.h>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string scalar(const std::string& path, const char* sql)
{
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_stmt* q = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &q, nullptr);
    std::string out;
    if (sqlite3_step(q) == SQLITE_ROW && sqlite3_column_text(q, 0))
        out = reinterpret_cast<const char*>(sqlite3_column_text(q, 0));
    sqlite3_finalize(q);
    sqlite3_close(db);
    return out;
}

// The last number the writer printed (what it had committed).
long lastCommitted(const std::string& outFile)
{
    FILE* f = std::fopen(outFile.c_str(), "rb");
    if (!f)
        return 0;
    std::string text;
    char buf[4096];
    std::size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        text.append(buf, n);
    std::fclose(f);
    const std::size_t end = text.rfind('\n');
    if (end == std::string::npos)
        return 0;
    const std::size_t start = end == 0 ? std::string::npos : text.rfind('\n', end - 1);
    const std::size_t from = start == std::string::npos ? 0 : start + 1;
    return std::stol(text.substr(from, end - from));
}

} // namespace

TEST(HistoryCrash, KilledWritersLeaveAWholeDatabaseAndLoseAtMostTheOperationInFlight)
{
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(::testing::TempDir()) / ("history-crash-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string db = (dir / "history.sqlite").string();
    std::mt19937 random(12345);
    long kept = 0; // operations in the database after the previous run
    for (int round = 0; round < 25; ++round) {
        const std::string out = (dir / ("out" + std::to_string(round))).string();
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(fd, 1);
            execl(KORVEL_CRASH_WRITER, KORVEL_CRASH_WRITER, db.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        // Kill mid-work: after the writer has committed at least one operation
        // (a loaded machine may take long to start it), at a random moment.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (lastCommitted(out) < 1 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(random() % 60));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself in round " << round;

        EXPECT_EQ(scalar(db, "PRAGMA integrity_check"), "ok") << "round " << round;
        const long committed = lastCommitted(out);
        const std::string count = scalar(db, "SELECT COUNT(*) FROM operations");
        ASSERT_FALSE(count.empty()) << "round " << round;
        const long stored = std::stol(count);
        // Everything the writer reported is there; at most the one in flight
        // beyond it (committed, killed before it could say so).
        EXPECT_GE(stored, kept + committed) << "round " << round;
        EXPECT_LE(stored, kept + committed + 1) << "round " << round;
        EXPECT_EQ(scalar(db, "SELECT operations FROM devices"), std::to_string(stored)) << "round " << round;
        kept = stored;
    }
    // Every round committed at least one operation before it was killed.
    EXPECT_GE(kept, 25);
    std::printf("%ld operations kept over 25 kills\n", kept);
    fs::remove_all(dir);
}

// Writers started at once on an empty folder all open the new history (one
// creates it, the others wait for it) and all keep their records.
TEST(HistoryCrash, WritersStartedAtOnceOnANewFileAllOpenItAndRecord)
{
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(::testing::TempDir()) / ("history-race-" + std::to_string(::getpid()));
    constexpr int kWriters = 5;
    for (int round = 0; round < 4; ++round) {
        fs::remove_all(dir);
        fs::create_directories(dir);
        const std::string db = (dir / "history.sqlite").string();
        std::vector<pid_t> pids;
        for (int w = 0; w < kWriters; ++w) {
            const std::string out = (dir / ("out" + std::to_string(w))).string();
            const pid_t pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                dup2(fd, 1);
                execl(KORVEL_CRASH_WRITER, KORVEL_CRASH_WRITER, db.c_str(), static_cast<char*>(nullptr));
                _exit(127);
            }
            pids.push_back(pid);
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (int w = 0; w < kWriters; ++w) {
            const std::string out = (dir / ("out" + std::to_string(w))).string();
            int status = 0;
            while (lastCommitted(out) < 1 && std::chrono::steady_clock::now() < deadline &&
                   waitpid(pids[static_cast<std::size_t>(w)], &status, WNOHANG) == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            EXPECT_GE(lastCommitted(out), 1) << "round " << round << ": writer " << w << " recorded nothing";
        }
        for (const pid_t pid : pids) {
            kill(pid, SIGKILL);
            int status = 0;
            waitpid(pid, &status, 0);
            EXPECT_TRUE(WIFSIGNALED(status))
                << "a writer ended by itself (its open failed) in round " << round;
        }
        EXPECT_EQ(scalar(db, "PRAGMA integrity_check"), "ok");
    }
    fs::remove_all(dir);
}
