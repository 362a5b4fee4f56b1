// Machine presets: the model-specific part of a machine's settings, stored under a maker and a
// model name as one JSON file in the data folder's "machines" folder, plus the shipped examples.
// Files only: nothing here takes the application lock.
//
//   MachineFile f;  f.Name = "北斗";  f.Settings = presetFromSettings(m.Set);
//   if (auto e = sanitize(f); !e.empty()) return httpErr(res, e);
//   writeMachinePreset(dir, f, wallClockMs());              // machines/<key>.json
//   auto back = readMachinePreset(dir, presetKey(f));        // cleaned and normalised again
//   applyTo(back.value.Settings, m.Set);                     // model fields only, normalised
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "engine/settings.h"
#include "base/embedded.h"

namespace kvr {

namespace jsonio {
class Decoder;
}

inline constexpr std::string_view kPresetApp = "KVR";
inline constexpr std::string_view kPresetKind = "machine";
inline constexpr std::string_view kKeySep = "／";  // U+FF0F between maker and model name
inline constexpr std::string_view kInstalledMarker = ".installed";
inline constexpr std::string_view kShippedPresetsDir = "machines/";  // below the embedded web folder
inline constexpr size_t kMaxNameChars = 40;
inline constexpr size_t kMaxMakerChars = 30;
inline constexpr size_t kMaxMemoChars = 200;
inline constexpr size_t kMaxCTNameChars = 10;
inline constexpr size_t kMaxGcdNameChars = 12;
inline constexpr size_t kMaxPresetFileBytes = 16u << 20;  // what a listing or a read accepts

// Answers shown to the player.
inline constexpr std::string_view kNotPresetFile = "KVR の機種設定ファイルではありません";
inline constexpr std::string_view kNoModelName = "機種名がありません";
// "機種「" + key + "」が見つかりません"
std::string presetNotFound(std::string_view key);

// The model-specific fields of Settings, with the same keys. A field absent from a file stays at
// its zero value; an all-zero pin map means "the pin map is not part of this preset".
struct MachinePreset {
  std::string GameMode;
  int64_t InPerGame = 0;
  int64_t GapMs = 0;
  int64_t RenG = 0;
  std::string GainMode;
  int64_t TailMs = 0;
  bool IgnoreRegInBig = false;
  bool CTEnable = false;
  bool ATSignal = false;
  std::string CTName;
  int64_t CTWindow = 0;
  int64_t CTStartNet = 0;
  int64_t CTEndNet = 0;
  std::array<int64_t, kClasses> Countdown{};
  std::array<bool, kClasses> Mark{};
  std::array<std::string, kClasses> MarkColor{};
  bool GcdEnable = false;
  std::string GcdName;
  int64_t GcdGames = 0;
  std::array<bool, kClasses> GcdStart{};
  std::array<bool, kClasses> GcdLamp{};
  bool GcdRestart = false;
  bool GcdClearBonus = false;
  std::array<std::string, kClasses> PayoutImg{};
  std::array<int64_t, 3> PinMap{};
  std::string ImgDir;
  SettingTable Table;  // "settingTable", left out when empty

  bool operator==(const MachinePreset&) const = default;
};

void to_json(nlohmann::ordered_json& j, const MachinePreset& p);
void decodeFields(jsonio::Decoder& d, MachinePreset& p);

// One preset file.
struct MachineFile {
  std::string App;
  std::string Kind;
  int64_t Version = 0;
  std::string Maker;
  std::string Name;
  std::string Memo;
  std::string Saved;  // local time of writing, YYYY-MM-DD hh:mm
  MachinePreset Settings;
  // Exported files only: picture path below the images folder → data URL.
  std::map<std::string, std::string> Images;
};

void to_json(nlohmann::ordered_json& j, const MachineFile& f);
void decodeFields(jsonio::Decoder& d, MachineFile& f);

// The file's text: one space of indentation per level, < > & inside strings escaped as in every
// answer of the core.
std::string encodeMachineFile(const MachineFile& f);

// Copies every preset field into the settings, the pin map only when one of its entries is not 0,
// then normalises the settings. Fields no preset carries are left alone.
void applyTo(const MachinePreset& p, Settings& s);
// The preset fields of a settings record, pin map and picture folder included.
MachinePreset presetFromSettings(const Settings& s);

// Deletes < > " ' ` \ and control characters U+0000..U+001F, trims Unicode white space, and keeps
// at most limit characters (code points).
std::string cleanText(std::string_view text, size_t limit);

// Checks and cleans a file in place: app and kind, names, memo, texts and numbers with limits,
// then every preset field through the settings normalisation. "" or the message to show.
[[nodiscard]] std::string sanitize(MachineFile& f);

// "<maker>／<name>", or the name alone when the maker is empty.
std::string presetKey(std::string_view maker, std::string_view name);
inline std::string presetKey(const MachineFile& f) { return presetKey(f.Maker, f.Name); }

// The key of a request made safe as a file name: cleanName, except that a key cleanName would
// change only by its 100-byte cut is kept whole (a maker and a model name of 100 bytes each make a
// longer key). "" when unusable.
inline constexpr size_t kMaxKeyBytes = 250;  // with ".json" within a file name's 255 bytes
std::string cleanKey(std::string_view key);

// The machines folder of a data folder.
std::string machinesDirOf(const std::string& dataDir);

// One row of the preset list.
struct MachineEntry {
  std::string Key;
  std::string Maker;
  std::string Name;
  std::string Memo;
  std::string Saved;
};
void to_json(nlohmann::ordered_json& j, const MachineEntry& e);

// The presets of the folder (files ending in ".json" that decode; no other check), sorted by
// maker, then name, in byte order.
std::vector<MachineEntry> listMachines(const std::string& machinesDir);

// The preset of a key (cleaned with cleanKey), decoded and sanitized.
Result<MachineFile> readMachinePreset(const std::string& machinesDir, std::string_view key);

// Stamps app, kind and version, drops the pictures, fills in `saved` (from nowMs, local time) when
// empty, creates the folder when missing, and replaces the key's file whole: a crash while writing leaves the old file or the new
// one, never a mixture. "" or the error text.
[[nodiscard]] std::string writeMachinePreset(const std::string& machinesDir, MachineFile f, int64_t nowMs);

// Creates the machines folder (0755) when missing, then writes each shipped example whose key the marker file does not list yet and for which no preset
// exists, then lists the key in the marker file, so an example is installed at most once and a
// deleted one stays deleted. Errors are ignored.
void installDefaultMachines(const std::string& machinesDir, std::span<const EmbeddedFile> shipped,
                            int64_t nowMs);
// The same with the examples of the embedded web folder.
void installDefaultMachines(const std::string& machinesDir, int64_t nowMs);

// The embedded example files (paths below kShippedPresetsDir).
std::vector<EmbeddedFile> shippedMachines();

}  // namespace kvr
