/*
 * Splits, joins and checks paths as plain text, without looking at the disk; joining what FolderOf
 * and FileNameOf return gives the original path back.
 */
#include "platform/Paths.h"

#include <cctype>

namespace korvel {

std::string joinPath(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    if (folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string{} : path.substr(0, slash + 1);
}

std::string FileNameOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool NameHasExtension(const std::string& name, const std::string& upperExt)
{
    std::string upper = name;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The match may lie anywhere, so "a.bin.txt" holds ".BIN"; upperExt must already be in
    // capitals.
    return upper.find(upperExt) != std::string::npos;
}

bool IsPlainFileName(const std::string& name)
{
    // The explicit length 3 keeps the NUL in the set, where a C string would end before it.
    return !name.empty() && name != "." && name.find_first_of(std::string("/\\\0", 3)) == std::string::npos &&
           name.find("..") == std::string::npos;
}

} // namespace korvel
