#pragma once
// A PostgreSQL server of the tests' own: initdb in a temporary folder, run by
// an unprivileged user when the tests run as root (nobody, through runuser),
// listening only on a Unix socket in that folder, password authentication
// (scram) with the passwords in a pgpass file beside it.
//
// The ctest fixture (history_pg_server_start / _stop) starts one for the
// whole run and writes where it is to KORVEL_BINARY_DIR/pg-test-server; a test
// program run by hand starts its own and stops it at its end.
//
// Roles made on it: "admin" (superuser), technicians "jan" and "anna"
// (installations "jan@laptop" and "anna@laptop") and "ewa" (a technician
// with no installation). Databases: "korvel" (the history schema of
// scripts/history-server-init) and "korvel_v9" (the same, marked version 9).

#include <string>

namespace korvel::test {

struct PgServerInfo {
    std::string dir;    // empty: no server (see unavailable)
    std::string socket; // the socket folder (host= of a connection string)
    std::string passfile;
    std::string unavailable; // why there is no server, for a skip message
};

// Starts a server in a new temporary folder and prepares it. The tests run it
// without fsync (a test never needs the data after a power loss); a
// benchmark asks for a durable one.
PgServerInfo StartPgServer(const std::string& initScript, std::string& error, bool durable = false);
// Stops it (fast shutdown, then immediate) and removes the folder.
void StopPgServer(const PgServerInfo& server);
// Restarts it with an immediate stop (as after a crash); true when it answers again.
bool RestartPgServer(const PgServerInfo& server);
// Stops it abruptly (immediate) without starting it again.
bool StopPgServerNow(const PgServerInfo& server);
bool StartPgServerAgain(const PgServerInfo& server);

// The server of this test run: the fixture's, or one started for this
// program with the init script at that path (stopped at exit).
const PgServerInfo& TestPgServer(const std::string& initScript);

// A connection string for a user of a database on it.
std::string PgConnInfo(const PgServerInfo& server, const std::string& user, const std::string& db = "korvel");
// Runs SQL through psql as a user; false (with the error output) when psql fails.
bool PgSql(const PgServerInfo& server, const std::string& user, const std::string& sql,
           std::string* output = nullptr, const std::string& db = "korvel");

} // namespace korvel::test
