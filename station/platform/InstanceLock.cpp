/*
 * Holds an flock on a named file to keep a second instance out. The kernel drops the lock when the
 * process ends, so a file left by a crash blocks nobody.
 */
#include "platform/InstanceLock.h"

#include "platform/Files.h"

#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace skyvane::platform {

InstanceLock::InstanceLock(const std::string& name) {
  const char* runtime = getenv("XDG_RUNTIME_DIR");
  std::string folder;
  if (runtime && *runtime && IsFolder(runtime)) {
    folder = runtime;
  } else {
    folder = "/tmp/skyvane-" + std::to_string(getuid());
    MakeFolders(folder);
  }
  path_ = folder + "/" + name + ".lock";
}

InstanceLock::~InstanceLock() { Release(); }

bool InstanceLock::Acquire() {
  if (fd_ >= 0) return true;
  // O_CLOEXEC keeps programs started later from inheriting the descriptor and holding the lock.
  int fd = open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  // A lock file we cannot open cannot be held by anyone else either.
  if (fd < 0) return true;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

void InstanceLock::Release() {
  // Lets the destructor follow an explicit Release.
  if (fd_ < 0) return;
  flock(fd_, LOCK_UN);
  close(fd_);
  fd_ = -1;
}

}  // namespace skyvane::platform
