// The one writer of whole files: nothing is ever half-written under its final name.
//
// An AtomicFile writes into a temporary file of its own, in one piece or in several (a streamed
// upload), and commit() puts it in place: the bytes flushed to disk, the temporary file renamed
// over the final name, the folder flushed. Until then the old file, if any, stays as it was; a
// writer dropped without a commit (an upload broken off, an error) removes its temporary file.
//
//   AtomicFile f;
//   if (auto e = f.open(dir, "photo.png"); !e.empty()) return e;
//   for (auto piece : pieces) f.write(piece);   // false from the first failure on, f.err() says why
//   if (auto e = f.commit(dir + "/photo.png"); !e.empty()) return e;
//
//   std::string e = writeFileAtomic(dir + "/config.json", text, 0600);  // bytes already at hand
//
// Temporary names: "." + the final name + ".kvr-tmp-" + six letters or digits, in the folder
// given to open(), for example ".config.json.kvr-tmp-q3ZxT0" (a final name longer than 200 bytes
// is cut there on a character boundary). They are hidden, unique per writer (concurrent writers of
// one name never mix their bytes), and a pattern of the writer's own: a user's "*.tmp" is never
// one. A crash can leave one behind; removeAtomicTemps clears them from a folder.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>

namespace kvr {

class AtomicFile {
 public:
  AtomicFile() = default;
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  ~AtomicFile();  // removes the temporary file unless committed

  // Creates the temporary file for a file called name, in dir: the final name's folder, or another
  // folder of the same volume (commit() renames across folders). It is made owner-only and given
  // mode before any byte is written, so a 0600 file is never readable by others. "" or the error
  // text, which names dir/name, as every later error does.
  [[nodiscard]] std::string open(const std::string& dir, std::string_view name, mode_t mode = 0644);
  // Appends bytes; false (with err()) once any write has failed; later writes are ignored.
  bool write(std::string_view data);
  // Flushes, closes and renames over finalPath, then flushes finalPath's folder; "" or the error
  // text. On failure the temporary file is removed and the old file, if any, is untouched.
  [[nodiscard]] std::string commit(const std::string& finalPath);
  const std::string& err() const { return err_; }

 private:
  int fd_ = -1;
  std::string tmp_, what_, err_;
};

// Writes data as path through an AtomicFile in path's folder. "" or the error text; on failure
// the target is untouched and no temporary file is left.
[[nodiscard]] std::string writeFileAtomic(const std::string& path, std::string_view data, mode_t mode = 0644);

// True when fileName (one name, no folder) is an AtomicFile's temporary name.
bool isAtomicTempName(std::string_view fileName);

// Removes the temporary files AtomicFiles left in dir (regular files only; folders and links
// named so stay) and returns how many went. Only while nothing writes there: at start.
size_t removeAtomicTemps(const std::string& dir);

// removeAtomicTemps in dir and in the folders below it, down to maxDepth levels below dir and
// at most maxFolders folders in all (dir included), so a huge or looping tree costs a bounded
// walk. Links to folders are not followed. Returns how many went.
size_t removeAtomicTempsBelow(const std::string& dir, int maxDepth, size_t maxFolders);

// The one reader of the data folder's files: only a regular file is read. It is opened without
// blocking and its type is checked on the open descriptor, so a FIFO, a device or a folder put
// under a file's name gives an error at once instead of hanging the reader; links are followed
// as before. err is set (a text of base/file_error.h naming the path: not a regular file, too
// large, cannot be opened or read) when the file cannot be read; maxBytes bounds what is accepted.
std::string readFile(const std::string& path, std::string& err, size_t maxBytes = 256u << 20);

// readFile's opening step, for a reader that takes the file in pieces (a served file, a font's
// tables): the descriptor of the regular file at path with st filled in, or -1 with err set.
int openRegularFile(const std::string& path, struct stat& st, std::string& err);

}  // namespace kvr
