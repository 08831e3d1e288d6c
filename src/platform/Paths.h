#pragma once
// The tool's one set of path helpers: joining a folder and a name, splitting
// a path into its folder and file name, a name's extension, and what a bare
// name from a listing may hold. The separator is '/'.

#include <string>

namespace korvel {

// Joins a folder and a file name without doubling the separator; an empty
// folder gives the name alone.
std::string joinPath(const std::string& folder, const std::string& name);
// The folder part of a path with its trailing '/' (empty when there is none),
// and the file name after it.
std::string FolderOf(const std::string& path);
std::string FileNameOf(const std::string& path);
// Whether the text (a file name, or a whole path where the caller looks at
// the whole) holds `upperExt` (".BIN", ".POD") in any letter case.
bool NameHasExtension(const std::string& name, const std::string& upperExt);
// A bare file name from a listing: not empty, not ".", and holding no '/',
// '\\', ".." or NUL, so that joined to its folder it names a file in that
// folder and nowhere else.
bool IsPlainFileName(const std::string& name);

} // namespace korvel
