// The files a save writes in the data folder: each machine's autosave file, the shared records and
// the saved tallies. App holds one, guarded by App::saveMu, so two saves never overlap on a file and
// a file is always written as of one encoding (take saveMu first, then the application lock for
// short spans to encode; write after releasing it):
//
//   MutexLock save(a.saveMu);
//   std::string bytes;
//   { AppLock lk(a.mu); bytes = encodeMachineFile(a.slot(0).machine()); }
//   std::string err = a.saves.writeTally("夕方", bytes);
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace kvr {

inline constexpr const char* kRecordsFile = "records.json";

class SaveFolder {
 public:
  SaveFolder() = default;
  explicit SaveFolder(std::string dataDir) : dir_(std::move(dataDir)) {}

  // Machine `number`'s autosave file (autosave/machine<number>.json). "" or the error text.
  [[nodiscard]] std::string writeMachine(int number, const std::string& bytes) const;
  // A fold (app/journal.h): the machine file written whole, then a fresh journal beside it that
  // extends it. "" or the first error; after an error the journal on disk extends an older file
  // (loading ignores it) or the new one with no entry, so every state of the pair loads.
  [[nodiscard]] std::string writeMachineFold(int number, const std::string& bytes) const;
  // Appends one journal entry (autosave/machine<number>.journal, which a fold made). "" or the
  // error text; a failed append is cut back off the file, so its entries stay whole.
  [[nodiscard]] std::string appendJournal(int number, std::string_view entry) const;
  // The records shared by every machine (records.json).
  [[nodiscard]] std::string writeRecords(const std::string& bytes) const;
  // A saved tally under a clean title (saves/<title>.json), the folder made when missing.
  [[nodiscard]] std::string writeTally(const std::string& title, const std::string& bytes) const;

 private:
  std::string dir_;
};

}  // namespace kvr
