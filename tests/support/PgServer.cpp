/*
 * Builds a throwaway PostgreSQL server by running initdb, pg_ctl and psql as child processes, and
 * takes it down again. StartPgServer fills a PgServerInfo, and later calls work from that record,
 * finding the data, the log and the durable marker by fixed names under dir. Preparation runs in a
 * fixed order (password files, ownership, initdb, start, databases, roles) because later steps use
 * what earlier ones made. TestPgServer sits on top and picks between the server named in the state
 * file and one it starts itself.
 */
#include "PgServer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <pwd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "Processes.h"

namespace korvel::test {

namespace fs = std::filesystem;

namespace {

const char* const kStateFile = KORVEL_BINARY_DIR "/pg-test-server";
constexpr int kServerTimeoutMs = 90000;

// An entry becomes a pgpass line and a login role. The texts are pasted into SQL literals and
// pgpass lines as they are, so keep quotes and colons out of them.
struct Role {
    const char* name;
    const char* password;
    const char* installation; // nullptr: none
};
const Role kRoles[] = {
    {"jan", "jan-haslo", "jan@laptop"},
    {"anna", "anna-haslo", "anna@laptop"},
    {"ewa", "ewa-haslo", nullptr},
};
constexpr const char* kAdminPassword = "admin-haslo";

// Empty when no initdb is found, which StartPgServer reports as unavailable. Without version 15,
// the first match in directory order wins, and that order is unspecified.
std::string binDir()
{
    if (fs::exists("/usr/lib/postgresql/15/bin/initdb"))
        return "/usr/lib/postgresql/15/bin";
    // With an error code, a missing folder gives an empty loop instead of an exception.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/usr/lib/postgresql", ec))
        if (fs::exists(entry.path() / "bin/initdb"))
            return (entry.path() / "bin").string();
    return {};
}

// The server's programs run as nobody when the tests run as root: initdb and
// postgres refuse root.
std::vector<std::string> asServerUser(std::vector<std::string> argv)
{
    if (::geteuid() != 0)
        return argv;
    // The "--" ends runuser's own options, so that -D and the like reach the wrapped program.
    std::vector<std::string> all{fs::exists("/usr/sbin/runuser") ? "/usr/sbin/runuser" : "/sbin/runuser",
                                 "-u", "nobody", "--"};
    all.insert(all.end(), argv.begin(), argv.end());
    return all;
}

bool writeFile(const fs::path& p, const std::string& text, mode_t mode)
{
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << text;
    // Closed before the check so that a failed flush counts as a failure too.
    out.close();
    return out.good() && ::chmod(p.c_str(), mode) == 0;
}

// Does nothing when not root: the server then runs as the current user, who already owns the file.
bool giveToServerUser(const fs::path& p)
{
    if (::geteuid() != 0)
        return true;
    const passwd* pw = ::getpwnam("nobody");
    return pw && ::chown(p.c_str(), pw->pw_uid, pw->pw_gid) == 0;
}

ProcessResult pgCtl(const PgServerInfo& s, const std::vector<std::string>& args)
{
    // -w waits for the start or stop to complete, up to 60 s. That is below kServerTimeoutMs (90
    // s), so pg_ctl can report its own timeout before runProcess kills it.
    std::vector<std::string> argv{binDir() + "/pg_ctl", "-D", s.dir + "/data", "-w", "-t", "60"};
    argv.insert(argv.end(), args.begin(), args.end());
    return runProcess(asServerUser(argv), kServerTimeoutMs);
}

bool startServer(const PgServerInfo& s, std::string& error)
{
    // The marker file carries the choice made in StartPgServer over to restarts, as PgServerInfo
    // has no field for it.
    const bool durable = fs::exists(s.dir + "/durable");
    const ProcessResult r =
        pgCtl(s, {"-l", s.dir + "/server.log", "-o",
                  "-k " + s.socket + " -c listen_addresses=''" + (durable ? "" : " -c fsync=off"), "start"});
    // The log is added because postgres writes its reason for a failed start there.
    if (r.status != 0)
        error = "pg_ctl start: " + r.out + r.err + readFile(s.dir + "/server.log");
    return r.status == 0;
}

// Reads either "unavailable" and a reason, or three lines: folder, socket folder, passfile. An
// empty file gives a record with all fields empty.
PgServerInfo readState()
{
    PgServerInfo s;
    std::ifstream in(kStateFile);
    std::string first;
    if (!std::getline(in, first))
        return s;
    if (first == "unavailable") {
        std::getline(in, s.unavailable);
        if (s.unavailable.empty())
            s.unavailable = "PostgreSQL is not installed";
        return s;
    }
    s.dir = first;
    std::getline(in, s.socket);
    std::getline(in, s.passfile);
    return s;
}

} // namespace

std::string PgConnInfo(const PgServerInfo& s, const std::string& user, const std::string& db)
{
    // Values go in unquoted and libpq splits at spaces, so none of them may hold one.
    return "host=" + s.socket + " dbname=" + db + " user=" + user + " passfile=" + s.passfile;
}

bool PgSql(const PgServerInfo& s, const std::string& user, const std::string& sql, std::string* output,
           const std::string& db)
{
    // -X keeps a personal psqlrc out of the run, and -A -t leave bare rows. psql is not wrapped in
    // asServerUser: the passfile is 0600 and stays with the user who started the server.
    const ProcessResult r = runProcess({binDir() + "/psql", "-X", "-q", "-A", "-t", "-v", "ON_ERROR_STOP=1",
                                        PgConnInfo(s, user, db), "-c", sql},
                                       kServerTimeoutMs);
    // A failure without error output still gives a text, such as " (psql: -1)" for a psql that did
    // not start or was killed.
    if (output)
        *output = r.status == 0 ? r.out
                                : r.err + (r.err.empty() ? " (psql: " + std::to_string(r.status) + ")" : "");
    return r.status == 0;
}

// A missing installation sets unavailable and leaves error alone. Once the folder exists, a failed
// step sets error and returns with dir filled in, so that the caller can clean up with
// StopPgServer.
PgServerInfo StartPgServer(const std::string& initScript, std::string& error, bool durable)
{
    PgServerInfo s;
    if (binDir().empty()) {
        s.unavailable =
            "PostgreSQL (initdb) is not installed: scripts/bootstrap installs Debian's postgresql";
        return s;
    }
    // mkdtemp replaces the X's in place, so the string must be writable.
    std::string tmpl = (fs::temp_directory_path() / "korvel-pg-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) {
        error = "mkdtemp failed";
        return s;
    }
    s.dir = tmpl;
    s.socket = tmpl;
    s.passfile = tmpl + "/pgpass";
    // The stars stand for host, port and database, so one line per user serves both databases.
    std::string pgpass = std::string("*:*:*:admin:") + kAdminPassword + "\n";
    for (const Role& role : kRoles)
        pgpass += std::string("*:*:*:") + role.name + ":" + role.password + "\n";
    // initdb reads pw and creates data in the folder as the server user, hence the change of owner
    // for these two.
    if (!writeFile(s.dir + "/pw", std::string(kAdminPassword) + "\n", 0600) ||
        !giveToServerUser(s.dir + "/pw") || !writeFile(s.passfile, pgpass, 0600) ||
        ::chmod(s.dir.c_str(), 0700) != 0 || !giveToServerUser(s.dir)) {
        error = "cannot prepare " + s.dir;
        return s;
    }
    const ProcessResult init = runProcess(
        asServerUser({binDir() + "/initdb", "-D", s.dir + "/data", "-U", "admin", "--pwfile=" + s.dir + "/pw",
                      "-A", "scram-sha-256", "-E", "UTF8", "--locale=C.UTF-8", "--no-sync"}),
        kServerTimeoutMs);
    if (init.status != 0) {
        error = "initdb: " + init.out + init.err;
        return s;
    }
    if (durable && !writeFile(s.dir + "/durable", "", 0600)) {
        error = "cannot prepare " + s.dir;
        return s;
    }
    if (!startServer(s, error))
        return s;
    std::string out;
    const auto sql = [&](const std::string& text, const std::string& db) {
        if (PgSql(s, "admin", text, &out, db))
            return true;
        error = text + ": " + out;
        return false;
    };
    for (const char* db : {"korvel", "korvel_v9"}) {
        // Run from "postgres", which initdb made, since the new database does not exist yet.
        if (!sql(std::string("CREATE DATABASE ") + db, "postgres"))
            return s;
        const ProcessResult r = runProcess({initScript, PgConnInfo(s, "admin", db)}, kServerTimeoutMs);
        if (r.status != 0) {
            error = "history-server-init: " + r.out + r.err;
            return s;
        }
    }
    if (!sql("UPDATE korvel_history.schema_version SET version = 9", "korvel_v9"))
        return s;
    for (const Role& role : kRoles) {
        // Roles belong to the whole server, so making them once covers both databases;
        // installation rows go into "korvel" alone.
        if (!sql(std::string("CREATE ROLE ") + role.name + " LOGIN PASSWORD '" + role.password +
                     "' IN ROLE korvel_technik",
                 "korvel"))
            return s;
        if (role.installation && !sql(std::string("INSERT INTO korvel_history.installations VALUES ('") +
                                          role.installation + "', '" + role.name + "')",
                                      "korvel"))
            return s;
    }
    return s;
}

void StopPgServer(const PgServerInfo& s)
{
    // With an empty dir, pg_ctl would be pointed at "/data".
    if (s.dir.empty())
        return;
    if (pgCtl(s, {"-m", "fast", "stop"}).status != 0)
        pgCtl(s, {"-m", "immediate", "stop"});
    std::error_code ec;
    fs::remove_all(s.dir, ec);
}

// The folder stays, so StartPgServerAgain can recover the data from it.
bool StopPgServerNow(const PgServerInfo& s)
{
    return pgCtl(s, {"-m", "immediate", "stop"}).status == 0;
}

bool StartPgServerAgain(const PgServerInfo& s)
{
    std::string error;
    return startServer(s, error);
}

bool RestartPgServer(const PgServerInfo& s)
{
    return StopPgServerNow(s) && StartPgServerAgain(s);
}

const PgServerInfo& TestPgServer(const std::string& initScript)
{
    // Started once a program; the holder stops the program's own server at exit.
    struct Holder {
        PgServerInfo info;
        bool own = false;
        ~Holder()
        {
            if (own)
                StopPgServer(info);
        }
    };
    // initScript counts on the first call alone; later calls return the same record.
    static Holder holder = [&] {
        Holder h;
        // A server from the state file has another owner, so own stays false and exit leaves it
        // running.
        if (fs::exists(kStateFile)) {
            h.info = readState();
            return h;
        }
        std::string error;
        h.info = StartPgServer(initScript, error);
        h.own = !h.info.dir.empty();
        // A half-made server is removed at once, and its error becomes the skip reason in an
        // otherwise empty record.
        if (!error.empty()) {
            StopPgServer(h.info);
            h.own = false;
            h.info = PgServerInfo{};
            h.info.unavailable = "the test server did not start: " + error;
        }
        return h;
    }();
    return holder.info;
}

} // namespace korvel::test
