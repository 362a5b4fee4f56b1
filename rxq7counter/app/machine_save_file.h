// The file of one machine: its settings and state, as autosaved ("autosave/machine%d.json") and as
// saved tallies ("saves/<title>.json").
//
// Writing goes through a temporary file that is flushed and renamed, so a crash leaves either the
// old file or the new one; a left-over temporary file is never read.
//
//   std::string bytes = encodeMachineFile(*m);          // under the application lock
//   std::string err = writeMachineBytes(path, bytes);   // may run without it
//   err = loadMachineEx(*m, path, /*takeRunning=*/true);  // under the lock
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "base/version.h"
#include "base/result.h"
#include "engine/machine.h"

namespace kvr {

inline constexpr const char* kMachineFileApp = "RXQ7Counter";
// Larger files are not machine files of ours.
inline constexpr size_t kMaxMachineFile = 64u << 20;
inline constexpr const char* kMachineFileTooLarge =
    "台のデータが大きすぎて保存できません（上限 64 MiB。読み込めないファイルは書きません）";

struct machineFile {
  std::string App;
  std::string Version;
  std::string Saved;  // local time YYYY-MM-DD hh:mm:ss
  Settings Set;
  State St;
};

void to_json(nlohmann::ordered_json& j, const machineFile& f);
// Reads only settings and state; app, version and saved are ignored.
void decodeFields(jsonio::Decoder& d, machineFile& f);

// The autosave file of machine number n (1...4) below the data folder.
std::string machineFilePath(const std::string& dataDir, int n);

// The compact file text of the machine now (saved = local time of the machine's wall clock).
std::string encodeMachineFile(const Machine& m);
// The same from copies of the settings and state (a fold copies them under the lock and encodes
// without it).
std::string encodeMachineRecord(const Settings& set, const State& st);

// Writes prepared bytes through a flushed temporary file and a rename (mode 0644). Bytes larger
// than kMaxMachineFile are refused (kMachineFileTooLarge and the path) and nothing is written:
// loading would not take them.
[[nodiscard]] std::string writeMachineBytes(const std::string& path, const std::string& bytes);

// Both of the above, for callers that hold the lock anyway.
[[nodiscard]] std::string writeMachine(const Machine& m, const std::string& path);

// Replaces the machine's settings and state with a file's. The settings start from the defaults
// (keys missing from the file keep them) and are normalised; the state is repaired (empty phase
// "normal", no points → the starting point). With takeRunning false the machine keeps its own
// running flag. Open-game and bonus-ending flags are cleared and the epoch is raised, so every page
// receives the machine anew; the device baseline is kept. On any error the machine is unchanged.
[[nodiscard]] std::string loadMachineEx(Machine& m, const std::string& path, bool takeRunning);
// The same from the file's text.
[[nodiscard]] std::string loadMachineText(Machine& m, std::string_view text, bool takeRunning);

// The two halves of a load, so the reading and decoding (up to 64 MiB) can run without the
// application lock and only the swap holds it:
//   auto f = readMachineFile(path);                    // no lock
//   installMachineFile(m, std::move(f.value), false);  // under the lock
Result<machineFile> readMachineFile(const std::string& path);
Result<machineFile> decodeMachineFile(std::string_view text);
void installMachineFile(Machine& m, machineFile&& f, bool takeRunning);

}  // namespace kvr
