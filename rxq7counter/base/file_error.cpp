/*
 * Builds the texts for failed file operations. fileErr joins a phrase from opText, a reason from
 * errnoReason and the path, while the last two functions use a fixed phrase without a reason. The
 * error number is always an argument and errno is not read here, so a caller must pick it up
 * before another call changes it.
 */
#include "base/file_error.h"

#include <cerrno>
#include <cstring>
#include <utility>

namespace kvr {

namespace {

std::string_view opText(FileOp op) {
  switch (op) {
    case FileOp::Create: return "ファイルを作れません";
    case FileOp::SetMode: return "ファイルの権限を設定できません";
    case FileOp::Open: return "ファイルを開けません";
    case FileOp::Read: return "ファイルを読めません";
    case FileOp::Stat: return "ファイルの情報を読めません";
    case FileOp::Write: return "ファイルを書き込めません";
    case FileOp::Flush: return "ファイルをディスクに書き出せません";
    case FileOp::Close: return "ファイルを閉じられません";
    case FileOp::Replace: return "ファイルを置き換えられません";
    case FileOp::Rename: return "ファイルの名前を変えられません";
    case FileOp::Remove: return "ファイルを削除できません";
    case FileOp::Lock: return "ファイルをロックできません";
  }
  // Reached only by a value outside the enumerators. With no default in the switch, compilers can
  // still warn about an enumerator that lacks a case.
  return "ファイルを扱えません";
}

}  // namespace

std::string errnoReason(int err) {
  static constexpr std::pair<int, std::string_view> kReasons[] = {
      {ENOSPC, "ディスクの空きがありません"},
      {EDQUOT, "ディスクの空きがありません"},
      {EACCES, "アクセスが許可されていません"},
      {EPERM, "アクセスが許可されていません"},
      {EROFS, "読み取り専用の場所です"},
      {ENOENT, "ファイルまたはフォルダがありません"},
      {EEXIST, "同じ名前のものがすでにあります"},
      {EIO, "ディスクの読み書きに失敗しました"},
      {EMFILE, "開いているファイルが多すぎます"},
      {ENFILE, "開いているファイルが多すぎます"},
      {EFBIG, "ファイルが大きすぎます"},
      {EISDIR, "同じ名前のフォルダがあります"},
      {ENOTDIR, "途中の名前がフォルダではありません"},
      {ENAMETOOLONG, "名前が長すぎます"},
      {ENOTEMPTY, "フォルダが空ではありません"},
      {EAGAIN, "ほかのプログラムが使っています"},
  };
  for (const auto& [code, text] : kReasons) {
    if (code == err) return std::string(text);
  }
  // Returned as a std::string copy, because a later strerror call may overwrite the buffer.
  return std::strerror(err);
}

std::string fileErr(FileOp op, std::string_view path, int err) {
  std::string out(opText(op));
  // Zero means no cause is known, so the parentheses are dropped: Flush with 0 gives the phrase,
  // ": " and the path.
  if (err != 0) out += "（" + errnoReason(err) + "）";
  out += ": ";
  out += path;
  return out;
}

std::string notRegularFileErr(std::string_view path) {
  return "通常のファイルではありません: " + std::string(path);
}

std::string fileTooLargeErr(std::string_view path) {
  return "ファイルが大きすぎます: " + std::string(path);
}

}  // namespace kvr
