/*
 * Turns machine presets into JSON files and back, cleans what comes from outside, and keeps them
 * in a folder with one file per preset. A preset's key, built from maker and name, is also its
 * file name, so the cleaning rules decide which files can be found again. Reading goes from key to
 * path to decoded text and then through sanitize, which passes the values through Settings so that
 * normalize applies to them as well. Writing trusts its caller to have sanitized the preset first.
 * Shipped presets are installed once each, with a marker file in the same folder remembering their
 * keys.
 */
#include "files/presets.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/atomicfile.h"
#include "base/jsonio.h"
#include "base/names.h"
#include "base/timetext.h"
#include "base/utf8.h"
#include "files/assets.h"

namespace kvr {

std::string presetNotFound(std::string_view key) {
  return "機種「" + std::string(key) + "」が見つかりません";
}

// A new preset field has to be added here, in decodeFields, in applyTo and in presetFromSettings.
// If the last two miss it, sanitize drops its value, because it rebuilds the preset from Settings.
void to_json(nlohmann::ordered_json& j, const MachinePreset& p) {
  j = nlohmann::ordered_json::object();
  j["gameMode"] = p.GameMode;
  j["inPerGame"] = p.InPerGame;
  j["gapMs"] = p.GapMs;
  j["renG"] = p.RenG;
  j["gainMode"] = p.GainMode;
  j["tailMs"] = p.TailMs;
  j["ignoreRegInBig"] = p.IgnoreRegInBig;
  j["ctEnable"] = p.CTEnable;
  j["atSignal"] = p.ATSignal;
  j["ctName"] = p.CTName;
  j["ctWindow"] = p.CTWindow;
  j["ctStartNet"] = p.CTStartNet;
  j["ctEndNet"] = p.CTEndNet;
  j["countdown"] = p.Countdown;
  j["mark"] = p.Mark;
  j["markColor"] = p.MarkColor;
  j["gcdEnable"] = p.GcdEnable;
  j["gcdName"] = p.GcdName;
  j["gcdGames"] = p.GcdGames;
  j["gcdStart"] = p.GcdStart;
  j["gcdLamp"] = p.GcdLamp;
  j["gcdRestart"] = p.GcdRestart;
  j["gcdClearBonus"] = p.GcdClearBonus;
  j["payoutImg"] = p.PayoutImg;
  j["pinMap"] = p.PinMap;
  // The picture folder and the setting table are written only when set, so a preset without them
  // has no such keys.
  if (!p.ImgDir.empty()) j["imgDir"] = p.ImgDir;
  if (!p.Table.empty()) j["settingTable"] = p.Table;
}

void decodeFields(jsonio::Decoder& d, MachinePreset& p) {
  d.field("gameMode", p.GameMode)
      .field("inPerGame", p.InPerGame)
      .field("gapMs", p.GapMs)
      .field("renG", p.RenG)
      .field("gainMode", p.GainMode)
      .field("tailMs", p.TailMs)
      .field("ignoreRegInBig", p.IgnoreRegInBig)
      .field("ctEnable", p.CTEnable)
      .field("atSignal", p.ATSignal)
      .field("ctName", p.CTName)
      .field("ctWindow", p.CTWindow)
      .field("ctStartNet", p.CTStartNet)
      .field("ctEndNet", p.CTEndNet)
      .field("countdown", p.Countdown)
      .field("mark", p.Mark)
      .field("markColor", p.MarkColor)
      .field("gcdEnable", p.GcdEnable)
      .field("gcdName", p.GcdName)
      .field("gcdGames", p.GcdGames)
      .field("gcdStart", p.GcdStart)
      .field("gcdLamp", p.GcdLamp)
      .field("gcdRestart", p.GcdRestart)
      .field("gcdClearBonus", p.GcdClearBonus)
      .field("payoutImg", p.PayoutImg)
      .field("pinMap", p.PinMap)
      .field("imgDir", p.ImgDir);
  // The table has a decoder of its own and so stands outside the chain.
  decodeSettingTable(d, "settingTable", p.Table);
}

void to_json(nlohmann::ordered_json& j, const MachineFile& f) {
  j = nlohmann::ordered_json::object();
  j["app"] = f.App;
  j["kind"] = f.Kind;
  j["version"] = f.Version;
  if (!f.Maker.empty()) j["maker"] = f.Maker;
  j["name"] = f.Name;
  if (!f.Memo.empty()) j["memo"] = f.Memo;
  if (!f.Saved.empty()) j["saved"] = f.Saved;
  j["settings"] = f.Settings;
  if (!f.Images.empty()) j["images"] = f.Images;
}

void decodeFields(jsonio::Decoder& d, MachineFile& f) {
  d.field("app", f.App)
      .field("kind", f.Kind)
      .field("version", f.Version)
      .field("maker", f.Maker)
      .field("name", f.Name)
      .field("memo", f.Memo)
      .field("saved", f.Saved)
      .field("settings", f.Settings)
      .field("images", f.Images);
}

std::string encodeMachineFile(const MachineFile& f) {
  return jsonio::encodeIndented(nlohmann::ordered_json(f), 1);
}

// Overwrites only the settings a preset carries; the others in s keep their values unless
// normalize adjusts them.
void applyTo(const MachinePreset& p, Settings& s) {
  s.GameMode = p.GameMode;
  s.InPerGame = p.InPerGame;
  s.GapMs = p.GapMs;
  s.RenG = p.RenG;
  s.GainMode = p.GainMode;
  s.TailMs = p.TailMs;
  s.IgnoreRegInBig = p.IgnoreRegInBig;
  s.CTEnable = p.CTEnable;
  s.ATSignal = p.ATSignal;
  s.CTName = p.CTName;
  s.CTWindow = p.CTWindow;
  s.CTStartNet = p.CTStartNet;
  s.CTEndNet = p.CTEndNet;
  s.Countdown = p.Countdown;
  s.Mark = p.Mark;
  s.MarkColor = p.MarkColor;
  s.GcdEnable = p.GcdEnable;
  s.GcdName = p.GcdName;
  s.GcdGames = p.GcdGames;
  s.GcdStart = p.GcdStart;
  s.GcdLamp = p.GcdLamp;
  s.GcdRestart = p.GcdRestart;
  s.GcdClearBonus = p.GcdClearBonus;
  s.PayoutImg = p.PayoutImg;
  // A pin map of nothing but zeros counts as not given, so s keeps the wiring it has. A single
  // non-zero entry replaces the whole map, zeros included.
  if (std::any_of(p.PinMap.begin(), p.PinMap.end(), [](int64_t v) { return v != 0; })) {
    s.PinMap = p.PinMap;
  }
  s.ImgDir = p.ImgDir;
  s.Table = p.Table;
  // Runs last, so that it sees the combination of preset values and the settings already there.
  normalize(s);
}

// The reverse of applyTo, except that the pin map is copied even when it is all zeros.
MachinePreset presetFromSettings(const Settings& s) {
  MachinePreset p;
  p.GameMode = s.GameMode;
  p.InPerGame = s.InPerGame;
  p.GapMs = s.GapMs;
  p.RenG = s.RenG;
  p.GainMode = s.GainMode;
  p.TailMs = s.TailMs;
  p.IgnoreRegInBig = s.IgnoreRegInBig;
  p.CTEnable = s.CTEnable;
  p.ATSignal = s.ATSignal;
  p.CTName = s.CTName;
  p.CTWindow = s.CTWindow;
  p.CTStartNet = s.CTStartNet;
  p.CTEndNet = s.CTEndNet;
  p.Countdown = s.Countdown;
  p.Mark = s.Mark;
  p.MarkColor = s.MarkColor;
  p.GcdEnable = s.GcdEnable;
  p.GcdName = s.GcdName;
  p.GcdGames = s.GcdGames;
  p.GcdStart = s.GcdStart;
  p.GcdLamp = s.GcdLamp;
  p.GcdRestart = s.GcdRestart;
  p.GcdClearBonus = s.GcdClearBonus;
  p.PayoutImg = s.PayoutImg;
  p.PinMap = s.PinMap;
  p.ImgDir = s.ImgDir;
  p.Table = s.Table;
  return p;
}

// Drops control bytes, angle brackets, quotes, backticks and backslashes, trims white space, then
// cuts to limit characters, not bytes. "<b>A" becomes "bA".
std::string cleanText(std::string_view text, size_t limit) {
  std::string kept;
  kept.reserve(text.size());
  for (char c : text) {
    // Where char is signed, the bytes of UTF-8 text beyond ASCII are negative; without the cast
    // they would compare below 0x20 and be dropped.
    auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || c == '<' || c == '>' || c == '"' || c == '\'' || c == '`' || c == '\\') continue;
    kept += c;
  }
  std::string trimmed = utf8::trimSpace(kept);
  size_t i = 0, chars = 0;
  // Steps over whole characters so that the cut never splits one: with limit 2, "日本語" moves i from
  // 0 to 3 to 6 and keeps 6 bytes.
  while (i < trimmed.size() && chars < limit) {
    size_t len = 1;
    utf8::decode(trimmed, i, len);
    i += len;
    chars++;
  }
  // The minimum keeps resize from ever lengthening the text, should the last step reach past its
  // end.
  trimmed.resize(std::min(i, trimmed.size()));
  return trimmed;
}

namespace {

// cleanText, cleanName, then no leading full stops, underscores or white space, and no white
// space at the end (cleanName's byte cut may leave some). Repeated until stable, so a cleaned name
// cleans to itself and its key finds its file again.
std::string cleanPresetName(std::string_view text, size_t limit) {
  std::string n = cleanName(cleanText(text, limit));
  while (true) {
    std::string before = n;
    size_t lead = n.find_first_not_of("._ ");
    // "._ A" becomes "A", and a second pass finds nothing more to do. A name made only of these
    // characters becomes empty, which sanitize then refuses.
    n = lead == std::string::npos ? std::string() : utf8::trimSpace(std::string_view(n).substr(lead));
    if (n == before) return n;
  }
}

// True when cleanName would leave the key as it is, apart from its 100-byte cut.
bool cleanKeyAsIs(std::string_view key) {
  // The key becomes part of a path, so the dot names are refused here and the slashes just below.
  if (key.empty() || key.size() > kMaxKeyBytes || key == "." || key == "..") return false;
  for (char c : key) {
    if (static_cast<unsigned char>(c) < 0x20 || std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos) {
      return false;
    }
  }
  return utf8::trimSpace(key) == key;
}

// Accepts only "#" and six hex digits; the short form "#fff" fails on its length.
bool hexColor(std::string_view c) {
  if (c.size() != 7 || c[0] != '#') return false;
  return std::all_of(c.begin() + 1, c.end(), [](char h) {
    return (h >= '0' && h <= '9') || (h >= 'a' && h <= 'f') || (h >= 'A' && h <= 'F');
  });
}

}  // namespace

// Brings a decoded preset into the form the rest of the code relies on; returns "" or the error
// text. The app and kind are checked before anything is changed, but a refusal for an empty name
// leaves f.Name already cleaned.
std::string sanitize(MachineFile& f) {
  if (f.App != kPresetApp || f.Kind != kPresetKind) return std::string(kNotPresetFile);
  f.Name = cleanPresetName(f.Name, kMaxNameChars);
  if (f.Name.empty()) return std::string(kNoModelName);
  f.Maker = cleanPresetName(f.Maker, kMaxMakerChars);
  f.Memo = cleanText(f.Memo, kMaxMemoChars);
  MachinePreset& p = f.Settings;
  p.CTName = cleanText(p.CTName, kMaxCTNameChars);
  p.GcdName = cleanText(p.GcdName, kMaxGcdNameChars);
  for (auto& c : p.MarkColor) {
    // A bad colour is emptied and does not make the whole preset fail.
    if (!hexColor(c)) c.clear();
  }
  for (auto& n : p.Countdown) {
    // Out of range means 0, not the nearest limit: 10000 becomes 0, not 9999.
    if (n < 0 || n > 9999) n = 0;
  }
  // Only upper limits are set here; the values pass through normalize afterwards.
  p.CTWindow = std::min<int64_t>(p.CTWindow, 1000);
  p.GapMs = std::min<int64_t>(p.GapMs, 60000);
  p.TailMs = std::min<int64_t>(p.TailMs, 60000);
  // The round trip through default settings lets normalize judge the preset by the rules for live
  // settings. It also means that an all-zero pin map takes its values from the defaults.
  Settings s = DefaultSettings();
  applyTo(p, s);
  p = presetFromSettings(s);
  return "";
}

// Without a maker the key is the bare name, with no separator in front.
std::string presetKey(std::string_view maker, std::string_view name) {
  if (maker.empty()) return std::string(name);
  std::string k(maker);
  k += kKeySep;
  k += name;
  return k;
}

std::string machinesDirOf(const std::string& dataDir) { return dataDir + "/machines"; }

void to_json(nlohmann::ordered_json& j, const MachineEntry& e) {
  j = nlohmann::ordered_json{
      {"key", e.Key}, {"maker", e.Maker}, {"name", e.Name}, {"memo", e.Memo}, {"saved", e.Saved}};
}

// Lists what can be read and decoded: a missing folder gives an empty list, and a broken file is
// left out without spoiling the others.
std::vector<MachineEntry> listMachines(const std::string& machinesDir) {
  std::vector<MachineEntry> out;
  DIR* d = ::opendir(machinesDir.c_str());
  if (!d) return out;
  std::vector<std::string> names;
  while (dirent* e = ::readdir(d)) {
    std::string n = e->d_name;
    // More than 5 bytes, so a file called just ".json", whose key would be empty, is not listed.
    if (n.size() > 5 && n.ends_with(".json")) names.push_back(std::move(n));
  }
  ::closedir(d);
  for (const auto& n : names) {
    // readFile refuses folders (and anything else that is not a plain file).
    std::string err;
    std::string text = readFile(machinesDir + "/" + n, err, kMaxPresetFileBytes);
    if (!err.empty()) continue;
    MachineFile f;
    if (!jsonio::decodeText(text, f).empty()) continue;
    MachineEntry e;
    // The key comes from the file name and not from the contents, so a preset whose file was
    // renamed by hand can still be opened under it.
    e.Key = n.substr(0, n.size() - 5);
    e.Maker = cleanText(f.Maker, kMaxMakerChars);
    e.Name = cleanText(f.Name.empty() ? e.Key : f.Name, kMaxNameChars);
    e.Memo = f.Memo;
    e.Saved = f.Saved;
    out.push_back(std::move(e));
  }
  std::sort(out.begin(), out.end(), [](const MachineEntry& a, const MachineEntry& b) {
    if (a.Maker != b.Maker) return a.Maker < b.Maker;
    if (a.Name != b.Name) return a.Name < b.Name;
    return a.Key < b.Key;  // a fixed order for equal rows keeps the list steady
  });
  return out;
}

// A key of maker and name together can be longer than the 100 bytes cleanName keeps. Sound keys
// are therefore passed through whole, since a cut one would no longer match its file.
std::string cleanKey(std::string_view key) {
  return cleanKeyAsIs(key) ? std::string(key) : cleanName(key);
}

// Finds a preset by key and returns it sanitized. Whatever keeps the file from being read is
// reported as not found; a file that does not decode gives the decoder's own text.
Result<MachineFile> readMachinePreset(const std::string& machinesDir, std::string_view key) {
  std::string k = cleanKey(key);
  if (k.empty()) return Result<MachineFile>::fail(std::string(kNoModelName));
  std::string err;
  std::string text = readFile(machinesDir + "/" + k + ".json", err, kMaxPresetFileBytes);
  if (!err.empty()) return Result<MachineFile>::fail(presetNotFound(k));
  Result<MachineFile> r;
  if (std::string e = jsonio::decodeText(text, r.value); !e.empty()) {
    return Result<MachineFile>::fail(e);
  }
  // Must come before sanitize, which refuses a file without a name.
  if (r.value.Name.empty()) r.value.Name = k;
  if (std::string e = sanitize(r.value); !e.empty()) return Result<MachineFile>::fail(e);
  return r;
}

// Expects names that sanitize has cleaned, because they go into the path as they are. f is a copy,
// so stamping it and dropping its pictures does not touch the caller's preset. Returns "" or the
// error text.
std::string writeMachinePreset(const std::string& machinesDir, MachineFile f, int64_t nowMs) {
  f.App = kPresetApp;
  f.Kind = kPresetKind;
  f.Version = 1;
  // Embedded pictures are for files that travel; a stored preset keeps only the addresses.
  f.Images.clear();
  // A date already in the preset is kept, so a shipped or imported one does not look newly saved.
  if (f.Saved.empty()) f.Saved = localTimeText(nowMs, TimeFmt::DateTimeMin);
  assets::ensureDir(machinesDir);  // the player may have removed the folder since the start
  return writeFileAtomic(machinesDir + "/" + presetKey(f) + ".json", encodeMachineFile(f));
}

namespace {

// Reads one key per line, skipping blank lines. A missing or unreadable marker gives an empty
// list, as on a first start.
std::vector<std::string> readMarker(const std::string& path) {
  std::vector<std::string> keys;
  std::string err;
  const std::string text = readFile(path, err, 1u << 20);
  if (!err.empty()) return keys;
  std::string_view rest = text;
  while (!rest.empty()) {
    size_t nl = rest.find('\n');
    std::string line = utf8::trimSpace(rest.substr(0, nl));
    if (!line.empty()) keys.push_back(std::move(line));
    // A last line without a line break has been taken above and ends the loop.
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
  return keys;
}

// Does its best and reports nothing: a key that cannot be recorded is simply looked at again on
// the next start.
void appendMarker(const std::string& path, const std::string& key) {
  // O_NONBLOCK: a FIFO under the marker's name fails here instead of holding up the start.
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
  if (fd < 0) return;
  struct stat st {};
  // Checked on the open descriptor, so the test concerns the very file that is written to.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return;
  }
  // Key and line break go out in a single write, and O_APPEND puts them at the end of the file.
  std::string line = key + "\n";
  (void)!::write(fd, line.data(), line.size());
  ::close(fd);
}

}  // namespace

// Installs each shipped preset once. The marker, not the presence of the file, decides: a preset
// the user deleted stays deleted, while one whose key is new to the marker is added.
void installDefaultMachines(const std::string& machinesDir, std::span<const EmbeddedFile> shipped,
                            int64_t nowMs) {
  assets::ensureDir(machinesDir);
  const std::string marker = machinesDir + "/" + std::string(kInstalledMarker);
  std::vector<std::string> done = readMarker(marker);
  for (const auto& file : shipped) {
    MachineFile f;
    // sanitize has to run before presetKey, so that the key compared with the marker is the one
    // the file gets.
    if (!jsonio::decodeText(file.data, f).empty() || !sanitize(f).empty()) continue;
    std::string key = presetKey(f);
    if (std::find(done.begin(), done.end(), key) != done.end()) continue;
    struct stat st {};
    // lstat also counts a link with no target as a name in use, so whatever holds the name is left
    // alone.
    if (::lstat((machinesDir + "/" + key + ".json").c_str(), &st) != 0) {
      (void)writeMachinePreset(machinesDir, f, nowMs);  // a shipped example; the rest still install
    }
    // Recorded even when a file was already there, so deleting that file later does not bring the
    // shipped one in.
    appendMarker(marker, key);
    // Keeps a second shipped file with the same key from being handled again in this run.
    done.push_back(key);
  }
}

std::vector<EmbeddedFile> shippedMachines() {
  std::vector<EmbeddedFile> out;
  for (const auto& f : embeddedFiles()) {
    if (f.path.starts_with(kShippedPresetsDir) && f.path.ends_with(".json")) out.push_back(f);
  }
  return out;
}

void installDefaultMachines(const std::string& machinesDir, int64_t nowMs) {
  installDefaultMachines(machinesDir, shippedMachines(), nowMs);
}

}  // namespace kvr
