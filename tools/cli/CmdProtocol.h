#pragma once
// korvel-cli history NUMER --protocol FILE.pdf [--visit N | --operation N]:
// the printable service protocol of a visit (default: the latest) or of one
// operation, filled from the history and painted by korvel-protocol.

#include <string>

#include "Cli.h"
#include "history/HistoryStore.h"

// The options history takes for it (all valued).
inline constexpr const char* kProtocolOption = "--protocol";
inline constexpr const char* kVisitOption = "--visit";
inline constexpr const char* kOperationOption = "--operation";

// A usage fault of those options ("" when there is none).
std::string HistoryProtocolOptionsError(const CliOptions& options);

// Writes the protocol; returns the exit code.
int RunHistoryProtocol(korvel::history::HistoryStore& store, const std::string& number,
                       const CliOptions& options);
