/*
 * Exercises the preset functions in memory and on disk. Cleaning, sanitizing, applying and the
 * JSON layout are checked on hand-built records, while the fixture tests use a temporary folder
 * that is passed directly as the machines folder, so a file there is named by its key plus
 * ".json". A round trip goes from validFile through writeMachinePreset to the file and back
 * through readMachinePreset, which sanitizes again. Other tests put raw text into the folder to
 * reach states the writer does not produce, such as broken JSON or an odd marker file.
 */
#include "files/presets.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/jsonio.h"
#include "base/timetext.h"
#include "engine/setting_example.h"

namespace kvr {
namespace {

namespace fs = std::filesystem;

// In milliseconds, as nowMs expects. Expected save times are formatted from this same value, so
// the checks do not depend on the clock or the time zone.
constexpr int64_t kNow = 1790000000000;  // any fixed instant

// Gives each test its own empty folder. gtest builds a new fixture object per test, so nothing one
// test writes is seen by the next.
class Presets : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the X characters in place, so this has to be a writable array and not a
    // pointer to a literal. If it fails, the assertion returns before dir is set, and TearDown
    // then works on an empty path, which removes nothing.
    char tmpl[] = "/tmp/kvr-presets-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override {
    // The error_code overload does not throw on a file system error, so a failed cleanup does not
    // fail the test.
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  // Writes raw bytes. Binary mode keeps line ends such as "\r\n" as given, and the temporary
  // stream closes at the end of the statement, so the file is complete before the next call reads
  // it.
  void put(const std::string& rel, const std::string& data) {
    fs::create_directories((fs::path(dir) / rel).parent_path());
    std::ofstream(fs::path(dir) / rel, std::ios::binary) << data;
  }
  // A missing file reads as "", because a stream that failed to open yields no characters.
  std::string slurp(const std::string& rel) {
    std::ifstream in(fs::path(dir) / rel, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // The directory iterator has no defined order, hence the sort. Hidden names are included, so a
  // leftover temporary file would show up.
  std::vector<std::string> entries() {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  std::string dir;
};

// A file that passes sanitize unless the test spoils it. Maker and name are stored uncleaned so
// that tests can hand in dirty ones; Version and Saved stay 0 and empty, which leaves them for
// writeMachinePreset to fill in.
MachineFile validFile(std::string maker, std::string name) {
  MachineFile f;
  f.App = "KVR";
  f.Kind = "machine";
  f.Maker = std::move(maker);
  f.Name = std::move(name);
  f.Settings = presetFromSettings(DefaultSettings());
  return f;
}

TEST(CleanText, DeletesQuotingAndControlsTrimsAndCountsCharacters) {
  struct Case {
    const char* in;
    size_t limit;
    const char* want;
  } cases[] = {
      {"a<b>c\"d'e`f\\g", 40, "abcdefg"},
      {"x\ty\nz\x01", 40, "xyz"},
      {"\xE3\x80\x80  名前 \xE3\x80\x80", 40, "名前"},  // ideographic spaces trimmed
      {"あいうえお", 3, "あいう"},                      // characters, not bytes
      {"  ab  ", 1, "a"},                                // trimmed before the cut
      {"a/b&c", 40, "a/b&c"},                            // everything else stays
  };
  // The order of the steps matters in the "  ab  " case: cutting to one character first would keep
  // a single space, which then trims to nothing instead of "a".
  for (const auto& c : cases) EXPECT_EQ(cleanText(c.in, c.limit), c.want) << c.in;
}

TEST(Sanitize, RefusesFilesOfOtherProgramsAndNamelessPresets) {
  MachineFile f = validFile("", "x");
  f.App = "RXQ7Counter";
  EXPECT_EQ(sanitize(f), kNotPresetFile);
  f = validFile("", "x");
  f.Kind = "layout";
  EXPECT_EQ(sanitize(f), kNotPresetFile);
  // Each name is lost in a different way: empty from the start, only spaces, only characters
  // stripped from the front, only deleted quoting characters. The emptiness check therefore has to
  // follow the cleaning, and a maker alone does not stand in for a name.
  for (const char* name : {"", "  ", "._. _", "<>\"'"}) {
    f = validFile("m", name);
    EXPECT_EQ(sanitize(f), kNoModelName) << name;
  }
}

TEST(Sanitize, CleansNames) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"..  _北斗", "北斗"},
      {"a/b:c", "a_b_c"},
      {"abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrs", "abcdefghijklmnopqrstuvwxyzabcdefghijklmn"},
      {" <b>名前</b> ", "b名前_b"},
      {"._\xE3\x80\x80_x", "x"},  // white space behind the stripped characters goes as well
      // 33 three-byte characters, a space, more: the 100-byte cut ends on the space, which goes.
      {"あああああああああああああああああああああああああああああああああ い", "あああああああああああああああああああああああああああああああああ"},
  };
  // Quoting characters are deleted before the file name rules apply: " <b>名前</b> " first becomes
  // "b名前/b", then the slash turns into "_". The 45-letter name shows the limit of 40 characters,
  // the last case the limit in bytes.
  for (const auto& c : cases) {
    MachineFile f = validFile("", c.in);
    ASSERT_EQ(sanitize(f), "") << c.in;
    EXPECT_EQ(f.Name, c.want) << c.in;
  }
  MachineFile f = validFile("...", "x");
  ASSERT_EQ(sanitize(f), "");
  EXPECT_EQ(f.Maker, "");  // a maker may clean to nothing
  f = validFile("", "x");
  f.Maker = std::string(35, 'm');
  f.Memo = std::string(210, 'z') + "<";
  ASSERT_EQ(sanitize(f), "");
  EXPECT_EQ(f.Maker, std::string(30, 'm'));
  EXPECT_EQ(f.Memo, std::string(200, 'z'));
}

TEST(Sanitize, ClampsAndNormalisesEveryPresetField) {
  MachineFile f = validFile("", "x");
  // A reference into f, so the changes sanitize makes in place are visible through p below.
  MachinePreset& p = f.Settings;
  p.MarkColor[1] = "#f80";      // three digits: default colour
  p.MarkColor[2] = "#AABBCC";   // upper case: kept
  p.MarkColor[3] = "red";
  // A countdown out of range becomes 0 and is not clamped: 10000 and -1 both give 0, while 9999 is
  // kept.
  p.Countdown[0] = 10000;
  p.Countdown[1] = -1;
  p.Countdown[2] = 9999;
  // These three are clamped to their upper limit instead: 70000 and 60001 come down to 60000, and
  // a window of 5000 to 1000.
  p.GapMs = 70000;
  p.TailMs = 60001;
  p.CTWindow = 5000;
  // The "<" is deleted, the leading spaces are trimmed, and the twelve letters left are cut to
  // ten.
  p.CTName = "  <ABCDEFGHIJKL";
  p.GcdName = "";
  // In a file being sanitized an all-zero map turns into the default 3, 4, 5. Only applyTo, given
  // a preset that was not sanitized, sees the zeros and keeps the machine's own map.
  p.PinMap = {0, 0, 0};
  p.PayoutImg[0] = "/img/../x.png";
  p.PayoutImg[1] = "/img/ok.png";
  p.ImgDir = "../up";
  p.GameMode = "Fixed";
  ASSERT_EQ(sanitize(f), "");
  EXPECT_EQ(p.MarkColor[1], defaultMarkColors()[1]);
  EXPECT_EQ(p.MarkColor[2], "#AABBCC");
  EXPECT_EQ(p.MarkColor[3], defaultMarkColors()[3]);
  EXPECT_EQ(p.Countdown[0], 0);
  EXPECT_EQ(p.Countdown[1], 0);
  EXPECT_EQ(p.Countdown[2], 9999);
  EXPECT_EQ(p.GapMs, 60000);
  EXPECT_EQ(p.TailMs, 60000);
  EXPECT_EQ(p.CTWindow, 1000);
  EXPECT_EQ(p.CTName, "ABCDEFGHIJ");
  EXPECT_EQ(p.GcdName, "");
  EXPECT_EQ(p.PinMap, (std::array<int64_t, 3>{3, 4, 5}));
  EXPECT_EQ(p.PayoutImg[0], "");
  EXPECT_EQ(p.PayoutImg[1], "/img/ok.png");
  EXPECT_EQ(p.ImgDir, "");
  EXPECT_EQ(p.GameMode, "auto");
}

TEST(ApplyTo, CopiesModelFieldsOnlyAndKeepsPinMapWhenAllZero) {
  Settings s = DefaultSettings();
  s.Name = "台1";
  s.LendPrice = 46.0;
  s.SeDir = "fx";
  s.PinMap = {4, 3, 0};
  MachinePreset p = presetFromSettings(DefaultSettings());
  p.InPerGame = 2;
  p.Countdown[5] = 7;
  p.PayoutImg[5] = "/icons/seven.svg";
  p.PinMap = {0, 0, 0};
  p.InPerGame = 2;
  // applyTo normalises the settings after copying, so the bad value arrives as the default 100
  // even though p was never sanitized.
  p.RenG = -5;  // normalised afterwards
  applyTo(p, s);
  EXPECT_EQ(s.InPerGame, 2);
  EXPECT_EQ(s.Countdown[5], 7);
  EXPECT_EQ(s.PayoutImg[5], "/icons/seven.svg");
  EXPECT_EQ(s.RenG, 100);
  EXPECT_EQ(s.PinMap, (std::array<int64_t, 3>{4, 3, 0}));
  EXPECT_EQ(s.Name, "台1");
  EXPECT_EQ(s.LendPrice, 46.0);
  EXPECT_EQ(s.SeDir, "fx");

  // One entry other than 0 is enough for the whole map to be copied, its zeros included: {4, 3, 0}
  // becomes {0, 5, 0}, not a mix of both.
  p.PinMap = {0, 5, 0};
  applyTo(p, s);
  EXPECT_EQ(s.PinMap, (std::array<int64_t, 3>{0, 5, 0}));
  EXPECT_EQ(presetFromSettings(s).PinMap, s.PinMap);
}

TEST(MachineFileJSON, KeyOrderOmissionsAndOneSpaceIndent) {
  MachineFile f = validFile("", "A&B");
  f.App = "KVR";
  f.Version = 1;
  std::string text = encodeMachineFile(f);
  // Pins the exact start of the text: key order, one space per level, and "&" written as an
  // escape. Maker is empty and so must be missing between version and name.
  EXPECT_TRUE(text.starts_with("{\n \"app\": \"KVR\",\n \"kind\": \"machine\",\n \"version\": 1,\n"
                               " \"name\": \"A\\u0026B\",\n \"settings\": {\n  \"gameMode\""))
      << text;
  EXPECT_EQ(text.find("\"maker\""), std::string::npos);
  EXPECT_EQ(text.find("\"memo\""), std::string::npos);
  EXPECT_EQ(text.find("\"images\""), std::string::npos);
  EXPECT_EQ(text.find("\"imgDir\""), std::string::npos);

  // Decoding turns the escape back into "&", and the keys left out come back as the empty values
  // they stood for, so the settings compare equal as a whole.
  MachineFile back;
  ASSERT_EQ(jsonio::decodeText(text, back), "");
  EXPECT_EQ(back.Name, "A&B");
  EXPECT_EQ(back.Settings, f.Settings);
}

TEST_F(Presets, WriteReadRoundTripUnderTheKey) {
  MachineFile f = validFile("サミー", "北斗");
  f.Memo = "メモ";
  f.Settings.Countdown[2] = 32;
  ASSERT_EQ(sanitize(f), "");
  EXPECT_EQ(presetKey(f), "サミー／北斗");
  // Added after sanitize, so it is the write that has to drop the pictures.
  f.Images["a.png"] = "data:image/png;base64,AA==";
  ASSERT_EQ(writeMachinePreset(dir, f, kNow), "");
  EXPECT_EQ(entries(), std::vector<std::string>{"サミー／北斗.json"});  // no temporary file left
  std::string text = slurp("サミー／北斗.json");
  EXPECT_EQ(text.find("images"), std::string::npos);

  auto r = readMachinePreset(dir, "サミー／北斗");
  ASSERT_TRUE(r.ok()) << r.err;
  // The file is passed by value, so the stamped time and version appear only in what is read back;
  // f itself still has an empty Saved.
  EXPECT_EQ(r.value.Saved, localTimeText(kNow, TimeFmt::DateTimeMin));
  EXPECT_EQ(r.value.Version, 1);
  EXPECT_EQ(r.value.Maker, "サミー");
  EXPECT_EQ(r.value.Memo, "メモ");
  EXPECT_EQ(r.value.Settings, f.Settings);

  // A stored time is kept; saving the same key replaces the file, also after the folder went.
  fs::remove_all(dir);
  // With Saved already set, the write leaves it alone and kNow is not used.
  f.Saved = "2026-01-02 03:04";
  f.Settings.Countdown[2] = 5;
  ASSERT_EQ(writeMachinePreset(dir, f, kNow), "");
  r = readMachinePreset(dir, "サミー／北斗");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value.Saved, "2026-01-02 03:04");
  EXPECT_EQ(r.value.Settings.Countdown[2], 5);
}

TEST_F(Presets, LongKeysFindTheirFile) {
  // 30 + 40 three-byte characters: 90 + 3 + 99 (the name cut to 100 bytes) = 192 bytes.
  std::string maker, name;
  for (int i = 0; i < 30; i++) maker += "メ";
  for (int i = 0; i < 40; i++) name += "機";
  MachineFile f = validFile(maker, name);
  ASSERT_EQ(sanitize(f), "");
  ASSERT_EQ(writeMachinePreset(dir, f, kNow), "");
  auto list = listMachines(dir);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].Key.size(), 192u);
  auto r = readMachinePreset(dir, list[0].Key);
  EXPECT_TRUE(r.ok()) << r.err;
  // A listed key must find its file again. cleanName alone would cut these 192 bytes to 100 and
  // look for a file that does not exist.
  EXPECT_EQ(cleanKey(list[0].Key), list[0].Key);
  // Keys that need cleaning still go through cleanName.
  EXPECT_EQ(cleanKey("../x"), ".._x");
  EXPECT_EQ(cleanKey(" a "), "a");
  EXPECT_EQ(cleanKey(".."), "");
  // One byte over kMaxKeyBytes, so the exception for long keys ends and the 100-byte cut applies.
  EXPECT_EQ(cleanKey(std::string(251, 'k')), std::string(100, 'k'));
}

TEST_F(Presets, ReadFailures) {
  put("broken.json", "{\"app\": \"KVR\",");
  put("typed.json", R"({"app":"KVR","kind":"machine","name":"t","settings":{"gapMs":"slow"}})");
  put("other.json", R"({"app":"RXQ7Counter","kind":"machine","name":"o"})");
  put("blank.json", R"({"app":"KVR","kind":"machine","name":"...","settings":{}})");
  put("nameless.json", R"({"app":"KVR","kind":"machine","settings":{}})");
  // The key cleans to nothing, which is answered as a missing model name and not as a preset that
  // was not found.
  EXPECT_EQ(readMachinePreset(dir, " .. ").err, kNoModelName);
  EXPECT_EQ(readMachinePreset(dir, "none").err, "機種「none」が見つかりません");
  // The slash becomes "_", so the lookup stays inside the folder and misses the existing
  // broken.json.
  EXPECT_EQ(readMachinePreset(dir, "../broken").err, "機種「.._broken」が見つかりません");
  EXPECT_NE(readMachinePreset(dir, "broken").err, "");
  // rfind with position 0 tests for a prefix: the message has to start with the path of the wrong
  // field.
  EXPECT_EQ(readMachinePreset(dir, "typed").err.rfind("settings: gapMs", 0), 0u)
      << readMachinePreset(dir, "typed").err;
  EXPECT_EQ(readMachinePreset(dir, "other").err, kNotPresetFile);
  EXPECT_EQ(readMachinePreset(dir, "blank").err, kNoModelName);
  // A name absent from the file is taken from the key, whereas "..." in blank.json is present,
  // cleans to nothing and is refused.
  auto r = readMachinePreset(dir, "nameless");
  ASSERT_TRUE(r.ok()) << r.err;
  EXPECT_EQ(r.value.Name, "nameless");
  // The absent settings come out as the defaults' model part.
  EXPECT_EQ(r.value.Settings.PinMap, (std::array<int64_t, 3>{3, 4, 5}));
  EXPECT_EQ(r.value.Settings.InPerGame, 3);
}

TEST_F(Presets, ListSortsDecodableFilesAndSkipsTheRest) {
  put("b.json", R"({"name":"Z機","maker":"B社","memo":"m","saved":"s"})");
  put("a.json", R"({"name":"Y機","maker":"B社"})");
  put("c.json", R"({"name":"X<機>","maker":""})");
  put("nameless.json", R"({"app":"anything"})");
  put("broken.json", "[1,");
  put("notes.txt", "{}");
  put(".installed", "x\n");
  put(".json", "{}");
  fs::create_directories(fs::path(dir) / "folder.json");
  auto list = listMachines(dir);
  std::vector<std::string> keys;
  for (const auto& e : list) keys.push_back(e.Key);
  // An empty maker sorts first, and within it "X" comes before "n" in byte order. The two presets
  // of B社 follow by name, Y before Z, although their keys would give the same order.
  EXPECT_EQ(keys, (std::vector<std::string>{"c", "nameless", "a", "b"}));
  EXPECT_EQ(list[0].Name, "X機");
  EXPECT_EQ(list[1].Name, "nameless");
  EXPECT_EQ(list[3].Memo, "m");
  EXPECT_EQ(list[3].Saved, "s");
  // The conversion calls to_json for MachineEntry; the ordered type keeps the keys in the order
  // they were written.
  nlohmann::ordered_json j = list[3];
  EXPECT_EQ(j.dump(), R"({"key":"b","maker":"B社","name":"Z機","memo":"m","saved":"s"})");
  EXPECT_TRUE(listMachines(dir + "/missing").empty());
}

TEST_F(Presets, ShippedExampleInstalledOnceAndNeverOverwrites) {
  auto shipped = shippedMachines();
  // The test counts on a single example, so shipping another one means changing this count and the
  // marker texts below.
  ASSERT_EQ(shipped.size(), 1u);
  const std::string key = "サミー／北斗の拳（例）";

  installDefaultMachines(dir, kNow);
  EXPECT_EQ(slurp(".installed"), key + "\n");
  auto r = readMachinePreset(dir, key);
  ASSERT_TRUE(r.ok()) << r.err;
  // The example brings its own save time, which is kept; kNow would only fill an empty one.
  EXPECT_EQ(r.value.Saved, "2026-10-18 22:30");
  const MachinePreset& p = r.value.Settings;
  EXPECT_TRUE(p.Mark[2] && p.Mark[6] && !p.Mark[4]);
  EXPECT_EQ(p.MarkColor[2], "#ff2040");
  EXPECT_TRUE(p.GcdEnable && p.GcdStart[2] && p.GcdStart[6] && p.GcdLamp[4]);
  EXPECT_EQ(p.PayoutImg[6], "/icons/suika.svg");
  EXPECT_EQ(p.PinMap, (std::array<int64_t, 3>{3, 4, 5}));  // absent in the file: the default

  // Deleted, then started again: stays deleted.
  fs::remove(fs::path(dir) / (key + ".json"));
  // The marker still lists the key, which alone is enough to skip the example.
  installDefaultMachines(dir, kNow);
  EXPECT_FALSE(fs::exists(fs::path(dir) / (key + ".json")));
  EXPECT_EQ(slurp(".installed"), key + "\n");

  // Marker gone and the player's own preset under that key: kept, and the key is listed again.
  MachineFile own = validFile("サミー", "北斗の拳（例）");
  own.Memo = "mine";
  ASSERT_EQ(writeMachinePreset(dir, own, kNow), "");
  fs::remove(fs::path(dir) / ".installed");
  installDefaultMachines(dir, kNow);
  EXPECT_EQ(readMachinePreset(dir, key).value.Memo, "mine");
  // The key is listed although nothing was written, so deleting the own preset later does not
  // bring the example back.
  EXPECT_EQ(slurp(".installed"), key + "\n");

  // Marker gone and no preset: installed again.
  fs::remove(fs::path(dir) / ".installed");
  fs::remove(fs::path(dir) / (key + ".json"));
  installDefaultMachines(dir, kNow);
  EXPECT_EQ(readMachinePreset(dir, key).value.Saved, "2026-10-18 22:30");
}

TEST_F(Presets, InstallSkipsBrokenExamplesAndKeepsOtherMarkerLines) {
  put(".installed", "  old  \r\n\n");
  const std::string good = R"({"app":"KVR","kind":"machine","name":"new","settings":{}})";
  const std::string old = R"({"app":"KVR","kind":"machine","name":"old","settings":{}})";
  // The first does not decode and the second belongs to another app. Neither may leave a file or a
  // marker line. Files are named from maker and name, not from the embedded path, so the second
  // would have been w.json.
  EmbeddedFile files[] = {{"machines/bad.json", "{"},
                          {"machines/wrong.json", R"({"app":"X","kind":"machine","name":"w"})"},
                          {"machines/old.json", old},
                          {"machines/new.json", good}};
  installDefaultMachines(dir, files, kNow);
  // Marker lines are compared trimmed, so "  old  \r" counts as "old". The existing bytes stay as
  // they are and the new key is appended.
  EXPECT_EQ(slurp(".installed"), "  old  \r\n\nnew\n");
  EXPECT_TRUE(fs::exists(fs::path(dir) / "new.json"));
  EXPECT_FALSE(fs::exists(fs::path(dir) / "old.json"));
  EXPECT_FALSE(fs::exists(fs::path(dir) / "w.json"));
}

TEST_F(Presets, SpecialFilesAreNotReadAsPresets) {
  // Opening a FIFO for reading normally waits for a writer, so a regression here would hang the
  // test instead of failing it.
  ASSERT_EQ(::mkfifo((dir + "/fifo.json").c_str(), 0644), 0);
  EXPECT_TRUE(listMachines(dir).empty());  // would block on a plain open
  EXPECT_EQ(readMachinePreset(dir, "fifo").err, "機種「fifo」が見つかりません");
}

}  // namespace
}  // namespace kvr

namespace kvr {
namespace {

TEST_F(Presets, CarryTheSettingTableAndOldFilesLoadWithout) {
  Settings s = DefaultSettings();
  s.Table = exampleSettingTable();
  MachineFile f = validFile("KVR", "表つき");
  f.Settings = presetFromSettings(s);
  ASSERT_EQ(writeMachinePreset(dir, f, kNow), "");
  EXPECT_NE(slurp("KVR／表つき.json").find("\"settingTable\""), std::string::npos);
  auto back = readMachinePreset(dir, "KVR／表つき");
  ASSERT_TRUE(back.ok()) << back.err;
  EXPECT_EQ(back.value.Settings.Table, exampleSettingTable());
  Settings applied = DefaultSettings();
  applyTo(back.value.Settings, applied);
  EXPECT_EQ(applied.Table, exampleSettingTable());

  // A file written before tables existed: it loads, writes no table, and applying it takes the
  // table of the previous model away with the rest of the model's settings.
  MachineFile old = validFile("", "古い機種");
  ASSERT_EQ(writeMachinePreset(dir, old, kNow), "");
  EXPECT_EQ(slurp("古い機種.json").find("settingTable"), std::string::npos);
  auto oldBack = readMachinePreset(dir, "古い機種");
  ASSERT_TRUE(oldBack.ok()) << oldBack.err;
  // The settings still hold the example table from above. An empty table is copied like any other
  // value, unlike an all-zero pin map.
  applyTo(oldBack.value.Settings, applied);
  EXPECT_TRUE(applied.Table.empty());

  // A broken table refuses the file with the table's own message.
  put("壊れた表.json", R"({"app":"KVR","kind":"machine","name":"壊れた表","settings":{"settingTable":)"
                      R"({"names":["1","2"],"rows":[{"what":"big","x":[240,"x"]}]}}})");
  // The second denominator in the row is text. Rows are counted from 1 in the message.
  auto broken = readMachinePreset(dir, "壊れた表");
  ASSERT_FALSE(broken.ok());
  EXPECT_NE(broken.err.find("設定判別表の1行目の分母は数で"), std::string::npos) << broken.err;
}

// Ties the shipped JSON to exampleSettingTable: the same table exists in both places, so a change
// to one needs the same change in the other. Sanitizing must also leave it as it is.
TEST(ShippedExample, CarriesTheTableTheDemoPlays) {
  auto shipped = shippedMachines();
  ASSERT_FALSE(shipped.empty());
  MachineFile f;
  ASSERT_EQ(jsonio::decodeText(shipped[0].data, f), "");
  ASSERT_EQ(sanitize(f), "");
  EXPECT_EQ(f.Settings.Table, exampleSettingTable());
}

}  // namespace
}  // namespace kvr
