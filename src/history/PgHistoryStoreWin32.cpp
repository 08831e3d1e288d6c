// The Windows build has no libpq (Debian ships none for MinGW): the server
// store refuses to open with a Polish reason, so the local history and every
// service command work as on Linux and only the team sync is unavailable.

#include "history/PgHistoryStore.h"

namespace korvel::history {

namespace {

const char* const kNoServer = "Ta wersja programu (Windows) nie łączy się z serwerem historii zespołu; "
                              "historia lokalna działa jak zwykle.";

} // namespace

const char* const kPasswordInConninfo =
    "Napis połączenia z serwerem historii zawiera hasło, a program nie przechowuje haseł: usuń je i zapisz "
    "w pliku ~/.pgpass (albo w pliku, który wskazuje PGPASSFILE).";

bool ConninfoHasPassword(const std::string& where)
{
    return where.find("password") != std::string::npos;
}

std::string PgMessage(const std::string&, const std::string&)
{
    return kNoServer;
}

PgHistoryStore::~PgHistoryStore() = default;

void PgHistoryStore::Close() {}

bool PgHistoryStore::Open(const std::string&, const std::string& installation)
{
    m_installation = installation;
    m_error = kNoServer;
    return false;
}

bool PgHistoryStore::command(const char*)
{
    return false;
}

std::vector<std::string> PgHistoryStore::DeviceNumbers()
{
    return {};
}

std::string PgHistoryStore::ExportBound()
{
    return {};
}

bool PgHistoryStore::ExportRecords(const ExportQuery&, std::vector<SyncRecord>&, std::string&)
{
    m_error = kNoServer;
    return false;
}

bool PgHistoryStore::ImportRecords(const std::vector<SyncRecord>&,
                                   const std::vector<std::pair<std::string, std::string>>&)
{
    m_error = kNoServer;
    return false;
}

std::string PgHistoryStore::visitFor(const std::string&, const std::string&, const std::string&, int)
{
    return {};
}

std::int64_t PgHistoryStore::RecordReadout(const Readout&)
{
    return 0;
}

std::int64_t PgHistoryStore::RecordOperation(const Operation&)
{
    return 0;
}

std::vector<DeviceRow> PgHistoryStore::Devices()
{
    return {};
}

std::optional<DeviceRow> PgHistoryStore::Device(const std::string&)
{
    return std::nullopt;
}

std::vector<OperationRow> PgHistoryStore::Operations(const std::string&)
{
    return {};
}

} // namespace korvel::history
