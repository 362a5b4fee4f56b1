// The texts of failed file operations, as the user reads them: what could not be done, why, and
// the path. The console shows them inside its own prefixes ("保存できません: ..."), so they are
// Japanese; the common causes are named in Japanese, any other keeps the system's own words.
//
//   if (::write(fd, p, n) < 0) return fileErr(FileOp::Write, path, errno);
//   // "ファイルを書き込めません（ディスクの空きがありません）: /data/saves/夕方.json"
//
//   errnoReason(EROFS)   // "読み取り専用の場所です"
//   errnoReason(ENOEXEC) // "Exec format error" (the system's own text)
#pragma once

#include <string>
#include <string_view>

namespace kvr {

// Replace: a finished file put over its final name; Rename: a file moved to another name.
enum class FileOp {
  Create, SetMode, Open, Read, Stat, Write, Flush, Close, Replace, Rename, Remove, Lock
};

// Why an operation failed: a short Japanese reason for the common errno values, else the
// system's own text (strerror).
std::string errnoReason(int err);

// "<what could not be done>（<errnoReason(err)>）: <path>".
std::string fileErr(FileOp op, std::string_view path, int err);

// A name that is there but is not a regular file (a folder, a FIFO, a device).
std::string notRegularFileErr(std::string_view path);
// A file past the size its reader accepts.
std::string fileTooLargeErr(std::string_view path);

}  // namespace kvr
