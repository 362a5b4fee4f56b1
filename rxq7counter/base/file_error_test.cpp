/*
 * Pins the exact wording of file error texts. One table drives fileErr through pairs of operation
 * and errno value, comparing whole strings, so a change to a phrase, a reason or the punctuation
 * fails here. The two texts without an errno value are checked separately at the end.
 */
#include "base/file_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace kvr {
namespace {

TEST(FileError, CommonCausesAreSaidInJapaneseWithThePath) {
  const std::string path = "/data/saves/夕方.json";
  struct Case {
    FileOp op;
    int err;
    std::string want;
  };
  // The Flush row passes 0 and expects no parentheses. The ENOEXEC row takes its reason from
  // strerror at run time, so it does not depend on the platform's wording.
  const Case cases[] = {
      {FileOp::Write, ENOSPC, "ファイルを書き込めません（ディスクの空きがありません）: " + path},
      {FileOp::Create, EACCES, "ファイルを作れません（アクセスが許可されていません）: " + path},
      {FileOp::Remove, EPERM, "ファイルを削除できません（アクセスが許可されていません）: " + path},
      {FileOp::Create, EROFS, "ファイルを作れません（読み取り専用の場所です）: " + path},
      {FileOp::Open, ENOENT, "ファイルを開けません（ファイルまたはフォルダがありません）: " + path},
      {FileOp::Rename, EEXIST, "ファイルの名前を変えられません（同じ名前のものがすでにあります）: " + path},
      {FileOp::Read, EIO, "ファイルを読めません（ディスクの読み書きに失敗しました）: " + path},
      {FileOp::Open, EMFILE, "ファイルを開けません（開いているファイルが多すぎます）: " + path},
      {FileOp::Write, EFBIG, "ファイルを書き込めません（ファイルが大きすぎます）: " + path},
      {FileOp::Replace, EISDIR, "ファイルを置き換えられません（同じ名前のフォルダがあります）: " + path},
      {FileOp::Flush, 0, "ファイルをディスクに書き出せません: " + path},
      // Any other cause keeps the system's own words.
      {FileOp::Lock, ENOEXEC,
       "ファイルをロックできません（" + std::string(std::strerror(ENOEXEC)) + "）: " + path},
  };
  for (const auto& c : cases) EXPECT_EQ(fileErr(c.op, path, c.err), c.want) << c.err;
  EXPECT_EQ(notRegularFileErr(path), "通常のファイルではありません: " + path);
  EXPECT_EQ(fileTooLargeErr(path), "ファイルが大きすぎます: " + path);
}

}  // namespace
}  // namespace kvr
