#pragma once
#include <string>

namespace skyvane::platform {

// Exclusive, non-blocking lock on "<runtime dir>/<name>.lock", held until
// Release. The runtime dir is $XDG_RUNTIME_DIR, else /tmp/skyvane-$UID/.
class InstanceLock {
 public:
  explicit InstanceLock(const std::string& name);
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // False when another process holds the lock.
  bool Acquire();
  void Release();

 private:
  std::string path_;
  int fd_ = -1;
};

}  // namespace skyvane::platform
