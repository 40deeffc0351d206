/*
 * Path helpers and whole-file operations over POSIX calls, streams and std::filesystem.
 * File-system failures come back as false, an empty optional or a fallback folder, not as
 * exceptions.
 */
#include "platform/Files.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace skyvane::platform {

std::string ExecutableFolder() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return "./";
  std::string folder = exe.parent_path().string();
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

std::string ParentFolder(const std::string& folder) {
  std::string f = folder;
  while (f.size() > 1 && f.back() == '/') f.pop_back();
  // With trailing slashes gone, "/a/b/" is "/a/b" and yields "/a/"; the root stays "/".
  auto slash = f.rfind('/');
  if (slash == std::string::npos) return "./";
  if (slash == 0) return "/";
  return f.substr(0, slash + 1);
}

bool FileExists(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsFolder(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool MakeFolders(const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  // Asks the file system instead of the error code, because an existing folder counts as success.
  return IsFolder(path);
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  // Inserting an empty file sets the fail bit on buffer, not on in, so an empty file gives an
  // empty string.
  if (in.bad()) return std::nullopt;
  return buffer.str();
}

bool WriteWholeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(bytes.data(), std::streamsize(bytes.size()));
  // Closing flushes the last buffered bytes, so an error such as a full disk may show only after
  // it.
  out.close();
  return !out.fail();
}

bool CopyFileReplacing(const std::string& from, const std::string& to) {
  std::error_code ec;
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
  return !ec;
}

bool MoveWithoutReplacing(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  // Only these errors lead to the fallback; an existing target (EEXIST) is a final failure.
  if (errno != EINVAL && errno != ENOSYS) return false;
  // File systems without the no-replace rename: a hard link fails on an
  // existing target just the same.
  if (link(from.c_str(), to.c_str()) != 0) return false;
  // Until this call both names refer to the same file.
  unlink(from.c_str());
  return true;
}

std::string FolderOf(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  // substr(0, 0) would be empty, which means no folder.
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace skyvane::platform
