// The files of the previous run as the start reads them. A file that is there but cannot be used
// (not a regular file, cut short, empty, a key of the wrong type, larger than the loader takes)
// leaves the fresh machine or the empty records, as a missing file does; but before anything can
// write over it, it is renamed aside in its folder to "<name>.broken-<YYYYMMDD_HHMMSS>.json"
// (never over an existing file) and the process log names the file, the reason and where it went. So a bad file
// costs the player a fresh start, never the day that is still in it.
//
//   loadConfigAtStart(cfg, dir + "/config.json", wallClockMs());       // in NewApp
//   loadMachineAtStart(*m, machineFilePath(dir, 1), wallClockMs());
//   loadRecordsAtStart(*rec, dir + "/records.json", wallClockMs());
#pragma once

#include <cstdint>
#include <string>

#include "app/config.h"
#include "engine/machine.h"
#include "engine/stats.h"

namespace kvr {

// The name a broken file is set aside under: "machine1.json" → "machine1.broken-<stamp>.json" in
// the same folder; attempt 2, 3, ... add "-2", "-3", ... after the stamp.
std::string brokenName(const std::string& path, int64_t nowMs, int attempt = 1);

// Renames path aside under brokenName, never replacing an existing file. Returns the new path,
// or "" with err set.
std::string setAsideBroken(const std::string& path, int64_t nowMs, std::string& err);

// config.json the same way, with its forgiving load (app/config.h): a file that is not a regular
// file, cannot be read, is larger than kMaxConfigFile or is not a JSON object (cut short, say)
// leaves c as it is and is set aside; a key of the wrong type only keeps that key's value.
void loadConfigAtStart(Config& c, const std::string& path, int64_t nowMs);

// loadMachineEx with the running flag from the file, then the whole entries of its journal
// (app/journal.h) on top. Missing file: the machine stays as it is. Unusable file: the machine
// stays as it is, the file is set aside and the log says so. The journal is only read: the first
// save after the start folds, which replaces it.
void loadMachineAtStart(Machine& m, const std::string& path, int64_t nowMs);

// The records file the same way: on success its renDiffMax replaces the records' map.
void loadRecordsAtStart(Records& rec, const std::string& path, int64_t nowMs);

// Larger configuration files are not ours.
inline constexpr size_t kMaxConfigFile = 1u << 20;

// Larger records files are not ours.
inline constexpr size_t kMaxRecordsFile = 16u << 20;

}  // namespace kvr
