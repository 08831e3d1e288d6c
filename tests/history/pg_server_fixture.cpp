// The test run's PostgreSQL server: "start INIT-SCRIPT" prepares one and
// writes where it is for the tests; "stop" stops it and removes its folder.
// Where PostgreSQL is not installed, start says so, records it (the tests
// then skip with that message) and succeeds.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "PgServer.h"

namespace {

const char* const kStateFile = KORVEL_BINARY_DIR "/pg-test-server";

void stopRecorded()
{
    std::ifstream in(kStateFile);
    korvel::test::PgServerInfo s;
    if (std::getline(in, s.dir) && s.dir != "unavailable" && std::getline(in, s.socket)) {
        std::getline(in, s.passfile);
        korvel::test::StopPgServer(s);
    }
    std::error_code ec;
    std::filesystem::remove(kStateFile, ec);
}

} // namespace

int main(int argc, char** argv)
{
    const std::string what = argc > 1 ? argv[1] : "";
    if (what == "stop") {
        stopRecorded();
        return 0;
    }
    if (what != "start" || argc != 3) {
        std::fprintf(stderr, "usage: pg_server_fixture start INIT-SCRIPT | stop\n");
        return 2;
    }
    stopRecorded(); // a server left by a run that was killed
    std::string error;
    const korvel::test::PgServerInfo s = korvel::test::StartPgServer(argv[2], error);
    std::ofstream out(kStateFile, std::ios::trunc);
    if (!s.unavailable.empty()) {
        std::printf("PostgreSQL tests skipped: %s\n", s.unavailable.c_str());
        out << "unavailable\n" << s.unavailable << "\n";
        return 0;
    }
    if (!error.empty()) {
        std::fprintf(stderr, "the test server did not start: %s\n", error.c_str());
        out.close();
        korvel::test::StopPgServer(s);
        std::filesystem::remove(kStateFile);
        return 1;
    }
    out << s.dir << "\n" << s.socket << "\n" << s.passfile << "\n";
    std::printf("PostgreSQL test server in %s\n", s.dir.c_str());
    return 0;
}
