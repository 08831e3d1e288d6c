#include "platform/AtomicFile.h"

#include <windows.h>

#include <filesystem>
#include <random>
#include <system_error>

// Windows: the temporary is <target>.korvel-tmp-XXXXXX, opened without
// sharing while it is written (a live save's temporary cannot be deleted),
// flushed, and moved over the target with MoveFileExW (replace existing,
// write through). Leftovers of a killed save are deleted by the next save.

namespace korvel {

namespace {

constexpr const wchar_t* kTempMark = L".korvel-tmp-";
constexpr std::size_t kTempSuffix = 6;
constexpr int kNameAttempts = 16;

void removeLeftovers(const std::filesystem::path& target)
{
    const std::wstring prefix = target.filename().wstring() + kTempMark;
    std::error_code ec;
    const std::filesystem::path folder =
        target.has_parent_path() ? target.parent_path() : std::filesystem::path(L".");
    std::filesystem::directory_iterator it(folder, ec);
    if (ec)
        return;
    for (const std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
        if (ec)
            break;
        const std::wstring name = it->path().filename().wstring();
        if (name.size() != prefix.size() + kTempSuffix || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        // Fails while a live save holds it open: only leftovers go.
        ::DeleteFileW(it->path().c_str());
    }
}

std::wstring randomSuffix(std::mt19937& random)
{
    static const wchar_t kLetters[] = L"abcdefghijklmnopqrstuvwxyz0123456789";
    std::uniform_int_distribution<std::size_t> pick(0, 35);
    std::wstring s;
    for (std::size_t i = 0; i < kTempSuffix; ++i)
        s += kLetters[pick(random)];
    return s;
}

} // namespace

bool writeFileAtomically(const std::string& path, const void* data, std::size_t size)
{
    if (path.empty())
        return false;
    const std::filesystem::path target = std::filesystem::u8path(path);
    const DWORD attributes = ::GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return false;
    // A read-only target, which a plain write could not open, is never
    // replaced (Windows' move would refuse it too; Wine does not).
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0)
        return false;

    removeLeftovers(target);
    std::random_device seed;
    std::mt19937 random(seed());
    std::wstring temp;
    HANDLE h = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < kNameAttempts && h == INVALID_HANDLE_VALUE; ++attempt) {
        temp = target.wstring() + kTempMark + randomSuffix(random);
        h = ::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                          nullptr);
        if (h == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS)
            return false;
    }
    if (h == INVALID_HANDLE_VALUE)
        return false;

    const auto* p = static_cast<const unsigned char*>(data);
    std::size_t left = size;
    bool ok = true;
    while (left > 0) {
        const DWORD piece = static_cast<DWORD>(left > 0x10000000u ? 0x10000000u : left);
        DWORD written = 0;
        if (!::WriteFile(h, p, piece, &written, nullptr) || written == 0) {
            ok = false;
            break;
        }
        p += written;
        left -= written;
    }
    if (ok && !::FlushFileBuffers(h))
        ok = false;
    ::CloseHandle(h);
    if (ok &&
        !::MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        ok = false;
    if (!ok)
        ::DeleteFileW(temp.c_str());
    return ok;
}

} // namespace korvel
