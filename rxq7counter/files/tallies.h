// Saved tallies: one machine file per title in the "saves" folder. Listing, the title rules, and
// the file operations behind delete and retitle. Files only; loading and saving a machine go
// through the application (they need the lock).
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace kvr::tallies {

// Answers shown to the player.
inline constexpr std::string_view kBadFileName = "ファイル名が不正です";
inline constexpr std::string_view kCannotLoad = "読み込めません: ";
inline constexpr std::string_view kNeedTitle = "タイトルを入れてください";
inline constexpr std::string_view kNoSource = "元のデータが見つかりません";
inline constexpr std::string_view kTitleTaken = "同じタイトルのデータがもうあります：";
inline constexpr std::string_view kCannotRename = "変更できません: ";
inline constexpr std::string_view kCannotDelete = "削除できません: ";

inline constexpr size_t kMaxRenameBody = 4096;

// One saved file in the list.
struct fi {
  std::string Name;   // the title (file name without ".json")
  std::string Time;   // modification time, local, YYYY-MM-DD hh:mm
  int64_t Size = 0;   // bytes
  int64_t mtimeNs = 0;  // not sent: orders files of the same minute
};

void to_json(nlohmann::ordered_json& j, const fi& f);

// The saved files, newest first: only names ending in ".json" (case as written), no folders.
std::vector<fi> listSaves(const std::string& savesDir);

// The file of a title: savesDir + "/" + title + ".json".
std::string savePath(const std::string& savesDir, const std::string& title);

// Removes the title's file (title already cleaned, not empty). A missing file is no error; any
// other failure is returned as the text to answer.
[[nodiscard]] std::string deleteSave(const std::string& savesDir, const std::string& title);

// Retitles a saved file; from and to are the raw titles of the request. The value is the cleaned
// new title; the error is one of the answers above.
Result<std::string> renameSave(const std::string& savesDir, std::string_view from,
                               std::string_view to);

// True when two UTF-8 texts differ at most in letter case (Unicode simple case folding).
bool sameIgnoringCase(std::string_view a, std::string_view b);

}  // namespace kvr::tallies
