/*
 * Replaces files whole through a hidden temporary file, and reads files with a check of type and
 * size. In AtomicFile, open, write and commit share three fields: the first failure stays in err_
 * and stops the later steps, fd_ tells whether a descriptor is still to be closed, and a non-empty
 * tmp_ tells the destructor what to unlink. The fixed mark in the temporary name is what the
 * cleanup functions look for after a crash.
 */
#include "base/atomicfile.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "base/file_error.h"
#include "base/utf8.h"

namespace kvr {

namespace {

// What follows the final name in a temporary name, before the unique part.
constexpr std::string_view kTempMark = ".kvr-tmp-";
// NAME_MAX is 255: the dot, the mark and the unique part must fit beside the name.
constexpr size_t kMaxNameInTemp = 200;

std::string joinedPath(const std::string& dir, std::string_view name) {
  std::string p = dir;
  if (!p.empty() && p.back() != '/') p += '/';
  p += name;
  return p;
}

// The folder that holds path's last element.
std::string folderOf(const std::string& path) {
  // "a.json" gives ".", "/a.json" gives "/" and "/d/a.json" gives "/d".
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

AtomicFile::~AtomicFile() {
  // After a successful commit both fields are reset and nothing happens here. After a failed one
  // the descriptor is already given up and only the unlink remains.
  if (fd_ >= 0) ::close(fd_);
  if (!tmp_.empty()) ::unlink(tmp_.c_str());
}

std::string AtomicFile::open(const std::string& dir, std::string_view name, mode_t mode) {
  what_ = joinedPath(dir, name);
  // At most 1 + 200 + 9 + 6 = 216 bytes, within the 255 a name may have.
  std::string tmpName = "." + utf8::cutBytes(name, kMaxNameInTemp);
  tmpName.append(kTempMark).append("XXXXXX");
  std::string tmpl = joinedPath(dir, tmpName);
  // mkostemp writes the unique part over the X's, so it needs a writable, null-terminated buffer.
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  // Made afresh (never an existing file, never through a link) and owner-only.
  int fd = ::mkostemp(buf.data(), O_CLOEXEC);
  if (fd < 0) {
    err_ = fileErr(FileOp::Create, what_, errno);
    return err_;
  }
  // Both are stored before the mode is set, so if that fails the destructor still closes and
  // removes the file.
  fd_ = fd;
  tmp_ = buf.data();
  // fchmod is not narrowed by the umask, so the file gets exactly the mode asked for.
  if (::fchmod(fd_, mode) != 0) {
    err_ = fileErr(FileOp::SetMode, what_, errno);
    return err_;
  }
  return "";
}

bool AtomicFile::write(std::string_view data) {
  if (!err_.empty() || fd_ < 0) return false;
  const char* p = data.data();
  size_t left = data.size();
  while (left > 0) {
    ssize_t n = ::write(fd_, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that returns 0 sets no errno; EIO gives the error text a definite reason.
      if (n == 0) errno = EIO;
      err_ = fileErr(FileOp::Write, what_, errno);
      return false;
    }
    // A write may take only part of the bytes. The loop goes on behind them, and on a full disk
    // the next call brings the error.
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

std::string AtomicFile::commit(const std::string& finalPath) {
  if (fd_ < 0 && err_.empty()) err_ = "ファイルが開かれていません";
  if (!err_.empty()) return err_;
  int fd = fd_;
  // Given up before any step can fail: each path below closes fd itself, and a second close could
  // hit a number another thread has since been given.
  fd_ = -1;
  // The bytes must reach the disk before the rename, or a crash could leave the final name on an
  // incomplete file.
  if (::fsync(fd) != 0) {
    err_ = fileErr(FileOp::Flush, what_, errno);
    ::close(fd);
    return err_;
  }
  if (::close(fd) != 0) {
    err_ = fileErr(FileOp::Close, what_, errno);
    return err_;
  }
  if (::rename(tmp_.c_str(), finalPath.c_str()) != 0) {
    err_ = fileErr(FileOp::Replace, what_, errno);
    return err_;
  }
  // The temporary name no longer exists, so the destructor must not unlink it.
  tmp_.clear();
  // Make the rename itself durable.
  int dfd = ::open(folderOf(finalPath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return "";
}

std::string writeFileAtomic(const std::string& path, std::string_view data, mode_t mode) {
  AtomicFile f;
  std::string_view name = path;
  if (auto slash = path.rfind('/'); slash != std::string::npos) name.remove_prefix(slash + 1);
  if (auto e = f.open(folderOf(path), name, mode); !e.empty()) return e;
  if (!f.write(data)) return f.err();
  return f.commit(path);
}

bool isAtomicTempName(std::string_view n) {
  constexpr size_t kUnique = 6;
  // 9 + 6 = 15, so the shortest name accepted has 17 bytes, such as ".a.kvr-tmp-000000".
  const size_t tail = kTempMark.size() + kUnique;
  // "." + at least one byte of the final name + the mark + the unique part.
  if (n.size() < 2 + tail || n.front() != '.') return false;
  if (n.substr(n.size() - tail, kTempMark.size()) != kTempMark) return false;
  for (char c : n.substr(n.size() - kUnique)) {
    bool alnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (!alnum) return false;
  }
  return true;
}

size_t removeAtomicTemps(const std::string& dir) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return 0;
  size_t removed = 0;
  const int dfd = ::dirfd(d);
  while (dirent* e = ::readdir(d)) {
    if (!isAtomicTempName(e->d_name)) continue;
    struct stat st {};
    if (::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    if (::unlinkat(dfd, e->d_name, 0) == 0) removed++;
  }
  ::closedir(d);
  return removed;
}

size_t removeAtomicTempsBelow(const std::string& dir, int maxDepth, size_t maxFolders) {
  struct folder {
    std::string path;
    int depth;
  };
  std::vector<folder> todo{{dir, 0}};
  size_t removed = 0, seen = 0;
  // The list is a stack, so the folder added last is visited first. A folder that cannot be opened
  // counts towards maxFolders too.
  while (!todo.empty() && seen < maxFolders) {
    folder f = std::move(todo.back());
    todo.pop_back();
    seen++;
    removed += removeAtomicTemps(f.path);
    // With maxDepth 1, dir and its direct subfolders are cleaned, but the subfolders' own folders
    // are not queued.
    if (f.depth >= maxDepth) continue;
    DIR* d = ::opendir(f.path.c_str());
    if (!d) continue;
    const int dfd = ::dirfd(d);
    while (dirent* e = ::readdir(d)) {
      std::string_view n = e->d_name;
      if (n == "." || n == "..") continue;
      struct stat st {};
      // The link itself is examined, not its target, so a link back up the tree cannot make the
      // walk go round.
      if (::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)) continue;
      todo.push_back({joinedPath(f.path, n), f.depth + 1});
    }
    ::closedir(d);
  }
  return removed;
}

int openRegularFile(const std::string& path, struct stat& st, std::string& err) {
  err.clear();
  // O_NONBLOCK: opening a FIFO nobody writes, or a device, returns at once.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    err = fileErr(FileOp::Open, path, errno);
    return -1;
  }
  if (::fstat(fd, &st) != 0) {
    err = fileErr(FileOp::Read, path, errno);
    ::close(fd);
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    err = notRegularFileErr(path);
    ::close(fd);
    return -1;
  }
  return fd;
}

std::string readFile(const std::string& path, std::string& err, size_t maxBytes) {
  struct stat st {};
  int fd = openRegularFile(path, st, err);
  if (fd < 0) return "";
  // Checked before the reserve below, so an oversized file costs no memory.
  if (static_cast<uint64_t>(st.st_size) > maxBytes) {
    ::close(fd);
    err = fileTooLargeErr(path);
    return "";
  }
  std::string out;
  out.reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  while (true) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      err = fileErr(FileOp::Read, path, errno);
      // The caller gets an error or the whole text, never a part of it.
      out.clear();
      break;
    }
    if (n == 0) break;
    if (out.size() + static_cast<size_t>(n) > maxBytes) {  // grew while being read
      err = fileTooLargeErr(path);
      out.clear();
      break;
    }
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

}  // namespace kvr
