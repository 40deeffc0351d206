#pragma once
#include <optional>
#include <string>

namespace skyvane::platform {

// Folder of the running executable, ending in "/".
std::string ExecutableFolder();
// Parent of a folder given with a trailing "/", again with a trailing "/".
std::string ParentFolder(const std::string& folder);

bool FileExists(const std::string& path);
bool IsFolder(const std::string& path);
// Creates the folder and any missing parents; true when it exists afterwards.
bool MakeFolders(const std::string& path);
std::optional<std::string> ReadWholeFile(const std::string& path);
bool WriteWholeFile(const std::string& path, const std::string& bytes);
// Copies, replacing an existing target.
bool CopyFileReplacing(const std::string& from, const std::string& to);
// Renames, failing when the target exists.
bool MoveWithoutReplacing(const std::string& from, const std::string& to);
// Folder part of a path ("a/b/c.txt" -> "a/b"); empty when there is none.
std::string FolderOf(const std::string& path);

}  // namespace skyvane::platform
