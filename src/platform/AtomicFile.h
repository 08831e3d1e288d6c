#pragma once
// Replaces a file atomically: the bytes go to a uniquely named temporary file
// in the same folder, are flushed, and the temporary is renamed over the
// target. On any error the old file stays and the result is false.
// Permissions of an existing target are kept; a symlink target is followed so
// that the link itself survives.
// The temporary is <target>.korvel-tmp-XXXXXX, locked (flock) while it is
// written. A process killed during a save leaves it behind unlocked; the next
// save of the same file removes such leftovers before it writes.
// An existing target that the user could not open for writing (its mode,
// owner or a read-only mount) is never replaced: the rename would only need
// the folder to be writable, and a read-only file must stay as it is.

#include <cstddef>
#include <string>

namespace korvel {

bool writeFileAtomically(const std::string& path, const void* data, std::size_t size);

// The one message every window shows when a save returned false.
std::string saveFailedMessage(const std::string& path);

} // namespace korvel
