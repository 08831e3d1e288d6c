#pragma once
// The platform-neutral steps of a whole-file read, shared by the POSIX and
// the Windows reader.

#include <cstddef>
#include <string>

#include "platform/FileReader.h"

namespace korvel {

// Adds a piece read from the file to `bytes`; false when the limit is
// reached: the bytes then hold the file's first `limit` bytes and the status
// is TooLarge.
inline bool AppendPiece(std::string& bytes, const char* piece, std::size_t n, std::size_t limit,
                        FileReadStatus& status)
{
    if (bytes.size() + n > limit) {
        bytes.append(piece, limit - bytes.size());
        status = FileReadStatus::TooLarge;
        return false;
    }
    bytes.append(piece, n);
    return true;
}

// The end of every read: a failed one leaves no bytes; the system's error
// goes to the caller that asked for it.
inline FileReadStatus FinishRead(FileReadStatus status, std::string& bytes, int err, int* error) noexcept
{
    if (status != FileReadStatus::Ok && status != FileReadStatus::TooLarge)
        bytes.clear();
    if (error != nullptr)
        *error = err;
    return status;
}

} // namespace korvel
