#include "core_install.h"

#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/atomicfile.h"
#include "rxq7auth/crypto.h"

namespace kvr::launcher {

namespace {

constexpr mode_t kCoreMode = 0755;
// Far above any core this project builds; a larger file under the name is not read whole.
constexpr size_t kCoreMax = 512u << 20;

// Holds an exclusive lock on a folder while it lives; the kernel drops it with the process.
class FolderLock {
 public:
  explicit FolderLock(const std::string& dir)
      : fd_(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    // Without the lock the install still works; it only loses its guard against a second
    // launcher started at the same moment.
    if (fd_ >= 0) (void)::flock(fd_, LOCK_EX);
  }
  ~FolderLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int fd_;
};

void removeOthers(const std::string& bin, const std::string& current) {
  DIR* d = ::opendir(bin.c_str());
  if (!d) return;
  const std::string prefix = kCorePrefix;
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name.rfind(prefix, 0) != 0) continue;
    std::string full = bin + "/" + name;
    if (full != current) ::unlink(full.c_str());
  }
  ::closedir(d);
}

}  // namespace

std::string coreFileName(std::span<const uint8_t> core) {
  return kCorePrefix + hexEncode(sha256(core)).substr(0, 12);
}

bool coreIntact(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & 07777) != kCoreMode)
    return false;
  std::string err;
  const std::string bytes = readFile(path, err, kCoreMax);
  if (!err.empty()) return false;
  const size_t slash = path.rfind('/');
  return coreFileName(asBytes(bytes)) == path.substr(slash == std::string::npos ? 0 : slash + 1);
}

Result<std::string> installCore(const std::string& bin, std::span<const uint8_t> core) {
  const std::string path = bin + "/" + coreFileName(core);
  FolderLock lock(bin);
  struct stat st {};
  const bool sameSize = ::lstat(path.c_str(), &st) == 0 && static_cast<uint64_t>(st.st_size) == core.size();
  if (!sameSize || !coreIntact(path)) {
    std::string_view bytes(reinterpret_cast<const char*>(core.data()), core.size());
    if (std::string err = writeFileAtomic(path, bytes, kCoreMode); !err.empty())
      return Result<std::string>::fail(err);
  }
  removeOthers(bin, path);
  return Result<std::string>{path, ""};
}

}  // namespace kvr::launcher
