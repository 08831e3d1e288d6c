/*
 * Makes a uniquely named folder for one test and deletes it on destruction, using error codes so
 * that clean-up does not throw.
 */
#include "TempDir.h"

#include <cstdlib>
#include <system_error>

namespace korvel::test {

namespace fs = std::filesystem;

TempDir::TempDir()
{
    std::string tmpl = (fs::temp_directory_path() / "korvel-test-XXXXXX").string();
    // mkdtemp() replaces the X's in tmpl itself; on failure `path` stays empty, and the destructor
    // then touches nothing.
    if (::mkdtemp(tmpl.data()) != nullptr)
        path = tmpl;
}

TempDir::~TempDir()
{
    if (path.empty())
        return;
    std::error_code ec;
    // A folder a test made read-only must still be emptied.
    for (fs::recursive_directory_iterator it(path, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
        if (it->is_directory(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path, ec);
}

} // namespace korvel::test
