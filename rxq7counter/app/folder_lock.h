// One core per data folder. Before it reads anything of its data folder the core locks the file
// kvr.lock in it (platform::lockFile: the kernel drops the lock with the process, so even kill -9
// leaves no stale lock). Once it listens it writes where it can be reached into that file:
//
//   {"port":8765,"version":"2.0.51","pid":4242}
//
// which is how a second core on the same folder, on whatever port, knows whom it meets. The file
// stays when the core ends (removing it would let two cores lock two different files under one
// name); whoever takes the lock next clears its text first.
//
//   FolderLock lock = FolderLock::take(dir);   // Held, Busy or Failed, never waits
//   ... once listening: lock.announce(port, kAppVersion);
//   FolderHolder h = folderHolder(dir);        // what the holder wrote (port 0: nothing yet)
#pragma once

#include <string>

namespace kvr {

inline constexpr const char* kFolderLockFile = "kvr.lock";

// The core that holds a data folder, as it wrote itself into the lock file.
struct FolderHolder {
  int port = 0;  // 0: nothing usable written yet (the holder is still starting)
  std::string version;
};

// What a folder's lock file says; port 0 when it is missing, empty, half-written or not ours.
FolderHolder folderHolder(const std::string& dir);

class FolderLock {
 public:
  enum class State { Held, Busy, Failed };

  // Locks dir/kvr.lock without waiting, making the folder when it is missing. Held clears the
  // text an earlier holder left.
  static FolderLock take(const std::string& dir);

  FolderLock() = default;
  FolderLock(FolderLock&& o) noexcept;
  FolderLock& operator=(FolderLock&& o) noexcept;
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  ~FolderLock();

  State state() const { return state_; }
  const std::string& err() const { return err_; }  // Failed: why

  // Writes the port and version (and this process's id) into the lock file; nothing when the
  // lock is not held. "" or the error.
  [[nodiscard]] std::string announce(int port, const std::string& version) const;

  // Gives the folder up before the process ends.
  void release();

 private:
  State state_ = State::Failed;
  int fd_ = -1;
  std::string path_;
  std::string err_;
};

}  // namespace kvr
