// Machine presets through the real core: the shipped example, saving a machine's settings,
// applying a preset to a machine, deleting, and the answers to bad requests.
#include <gtest/gtest.h>

#include "base/names.h"
#include "live_sse.h"
#include "support/core.h"

namespace {

using nlohmann::json;

// The tests drive the preset endpoints over HTTP and check the effects from several sides: the
// answer, the preset list, the machine's state and the files on disk. A preset is addressed by its
// key, which is the maker and name joined by a full-width slash, or the name alone when there is
// no maker. Save writes a machine's model settings under machines/, apply brings such a file into
// a machine, and delete removes it. Files a test needs are put in place before start(). The
// autosave may lag behind the answer, so checks on its files wait first.
const std::string kExample = "サミー／北斗の拳（例）";

json settingsOf(const kvrtest::Core& core, int m) {
  return core.get("/api/state?m=" + std::to_string(m)).json()["settings"];
}

// Text that is not valid JSON gives a discarded value here instead of a parse exception.
json stateFile(const kvrtest::Core& core, int m) {
  return json::parse(core.file("autosave/machine" + std::to_string(m) + ".json"), nullptr, false);
}

// Keeps the order of the answer, so comparing the result checks the sorting as well as the
// contents.
std::vector<std::string> listedKeys(const kvrtest::Core& core) {
  std::vector<std::string> keys;
  for (const auto& e : core.get("/api/machines").json()) keys.push_back(e["key"]);
  return keys;
}

TEST(PresetsApi, ShippedExampleListedOnceAndDeletedForGood) {
  kvrtest::Core core;
  ASSERT_TRUE(core.start()) << core.err();
  auto r = core.get("/api/machines");
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(r.header("Content-Type"), "application/json; charset=utf-8");
  auto j = r.json();
  ASSERT_EQ(j.size(), 1u) << r.body;
  EXPECT_EQ(j[0]["key"], kExample);
  EXPECT_EQ(j[0]["maker"], "サミー");
  EXPECT_EQ(j[0]["name"], "北斗の拳（例）");
  EXPECT_EQ(j[0]["saved"], "2026-10-18 22:30");
  EXPECT_TRUE(j[0]["memo"].get<std::string>().starts_with("JAC無視"));
  EXPECT_EQ(core.file("machines/.installed"), kExample + "\n");

  r = core.post("/api/machine/delete", json{{"name", kExample}}.dump());
  EXPECT_EQ(r.body, "{\"ok\":true}\n");
  EXPECT_EQ(core.get("/api/machines").body, "[]\n");
  // Deleting again, or a key that never existed, is not an error.
  EXPECT_EQ(core.post("/api/machine/delete", R"({"name":"nothing"})").body, "{\"ok\":true}\n");

  // A second start of the same core must not install the example again after the user has deleted
  // it.
  ASSERT_EQ(core.stop(), 0);
  ASSERT_TRUE(core.start()) << core.err();
  EXPECT_EQ(core.get("/api/machines").body, "[]\n");
}

TEST(PresetsApi, SaveStoresTheModelPartAndNamesTheMachine) {
  kvrtest::Core core;
  // Mixes values that belong to the model, such as inPerGame and pinMap, with the machine's own,
  // such as lendPrice and seDir. The checks below tell which of them reach the preset.
  core.writeFile("autosave/machine2.json", R"({"settings":{
      "name":"台","lendPrice":46,"inPerGame":2,"countdown":[0,0,0,0,5],"pinMap":[4,3,0],
      "payoutImg":["","/icons/bell.svg"],"imgDir":"pics","seDir":"fx"}})");
  ASSERT_TRUE(core.start()) << core.err();

  // Maker and name are cleaned before use: outer spaces, angle brackets and leading dots go, and
  // "/" becomes "_", so "..新/機種" is stored as "新_機種". The memo loses its line break.
  auto r = core.post("/api/machine/save",
                     R"({"m":2,"maker":" テスト<社> ","name":"..新/機種","memo":"メモ\n1"})");
  ASSERT_EQ(r.status, 200) << r.body;
  const std::string key = "テスト社／新_機種";
  EXPECT_EQ(r.json(), (json{{"name", "新_機種"}, {"maker", "テスト社"}, {"key", key}}));

  auto file = json::parse(core.file("machines/" + key + ".json"), nullptr, false);
  ASSERT_TRUE(file.is_object());
  EXPECT_EQ(file["app"], "KVR");
  EXPECT_EQ(file["kind"], "machine");
  EXPECT_EQ(file["version"], 1);
  EXPECT_EQ(file["memo"], "メモ1");
  EXPECT_EQ(file["saved"].get<std::string>().size(), 16u);  // YYYY-MM-DD hh:mm
  const json& s = file["settings"];
  EXPECT_EQ(s["inPerGame"], 2);
  EXPECT_EQ(s["countdown"][4], 5);
  EXPECT_EQ(s["pinMap"], json::array({4, 3, 0}));
  EXPECT_EQ(s["payoutImg"][1], "/icons/bell.svg");
  EXPECT_EQ(s["imgDir"], "pics");
  // Fields that stay with the machine must be absent from the preset. Note that imgDir is saved
  // but seDir is not.
  for (const char* k : {"name", "lendPrice", "seDir", "machineName", "rankModel", "alarmBonus"}) {
    EXPECT_FALSE(s.contains(k)) << k;
  }

  // Saving also changes the machine itself: its display name "台" gives way to the cleaned preset
  // name.
  auto set = settingsOf(core, 2);
  EXPECT_EQ(set["machineName"], "新_機種");
  EXPECT_EQ(set["name"], "新_機種");
  EXPECT_EQ(set["makerName"], "テスト社");
  EXPECT_TRUE(kvrtest::waitUntil([&] {
    // A key not yet in the file reads as null, which differs from the name, so the wait goes on.
    return stateFile(core, 2)["settings"]["machineName"] == "新_機種";
  })) << "the named machine is written by the autosave";

  // Without a maker the key is the name alone; the same name again replaces the preset.
  r = core.post("/api/machine/save", R"({"m":1,"name":"単独"})");
  EXPECT_EQ(r.json()["key"], "単独");
  // Saved from another machine under the same key: the list must show one entry, carrying the
  // newer memo.
  r = core.post("/api/machine/save", R"({"m":2,"name":"単独","memo":"second"})");
  EXPECT_EQ(r.json()["key"], "単独");
  auto list = core.get("/api/machines").json();
  std::vector<std::string> keys;
  for (const auto& e : list) keys.push_back(e["key"]);
  // "単独" comes first because its maker is empty.
  EXPECT_EQ(keys, (std::vector<std::string>{"単独", kExample, key}));  // by maker, then name
  EXPECT_EQ(list[0]["memo"], "second");
}

TEST(PresetsApi, ApplySetsTheModelAndRestartsCountdownsKeepingTheCount) {
  kvrtest::Core core;
  // The settings differ from what the example brings, and the counters are not zero, so a value
  // that was kept can be told from one that was replaced or reset.
  const std::string machine = R"({"settings":{
      "machineName":"%NAME%","makerName":"サミー","rankModel":"m42","name":"台1","lendPrice":46,
      "pinMap":[4,3,0],"countdown":[9,9,9],"inPerGame":2,"gcdEnable":false},
      "state":{"games":120,"bigCount":2,"out":900,"in":700,"countdownLeft":[3,4,5],
      "gcdLeft":7,"gcdLampLeft":2,"history":[]}})";
  auto withName = [&](const std::string& n) {
    std::string t = machine;
    // 6 is the length of the placeholder "%NAME%".
    t.replace(t.find("%NAME%"), 6, n);
    return t;
  };
  // Machine 1 starts on another model and machine 3 already on the example's. Both have a
  // hand-chosen rankModel, which only the change of model may clear.
  core.writeFile("autosave/machine1.json", withName("前の機種"));
  core.writeFile("autosave/machine3.json", withName("北斗の拳（例）"));
  ASSERT_TRUE(core.start()) << core.err();

  auto r = core.post("/api/machine/apply", json{{"m", 1}, {"name", kExample}}.dump());
  ASSERT_EQ(r.status, 200) << r.body;
  // The answer gives name and maker separately, although the request named the preset by its key.
  EXPECT_EQ(r.body, "{\"name\":\"北斗の拳（例）\",\"maker\":\"サミー\"}\n");

  auto st = core.get("/api/state?m=1").json();
  const json& s = st["settings"];
  EXPECT_EQ(s["machineName"], "北斗の拳（例）");
  EXPECT_EQ(s["name"], "北斗の拳（例）");
  EXPECT_EQ(s["makerName"], "サミー");
  EXPECT_EQ(s["rankModel"], "");               // another model: the hand-chosen ranking model goes
  EXPECT_EQ(s["pinMap"], json::array({3, 4, 5}));  // the example has none: the default comes in
  EXPECT_EQ(s["inPerGame"], 3);
  EXPECT_EQ(s["countdown"][0], 0);
  EXPECT_EQ(s["gcdEnable"], true);
  EXPECT_EQ(s["gcdStart"][2], true);
  EXPECT_EQ(s["markColor"][2], "#ff2040");
  EXPECT_EQ(s["payoutImg"][6], "/icons/suika.svg");
  EXPECT_EQ(s["lendPrice"], 46);  // the machine's own fields stay
  // The state below comes from the same file, so it is read only once the new model name is there.
  // An earlier read could still find the old countdowns.
  EXPECT_TRUE(kvrtest::waitUntil([&] {
    json f = stateFile(core, 1);
    return f["settings"]["machineName"] == "北斗の拳（例）";
  }));
  json state = stateFile(core, 1)["state"];
  // The counts of play survive the change of model. Only the running countdowns below are reset.
  EXPECT_EQ(state["games"], 120);
  EXPECT_EQ(state["bigCount"], 2);
  // The three counts left, 3, 4 and 5, are replaced by a full array of 17 zeros.
  EXPECT_EQ(state["countdownLeft"], json(std::vector<int>(17, 0)));
  // A key left out of the file counts as zero here.
  EXPECT_EQ(state.value("gcdLeft", 0), 0);
  EXPECT_EQ(state.value("gcdLampLeft", 0), 0);

  // The same model again keeps the ranking model.
  r = core.post("/api/machine/apply", json{{"m", 3}, {"name", kExample}}.dump());
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(settingsOf(core, 3)["rankModel"], "m42");
}

TEST(PresetsApi, OpenPagesHearOfTheAppliedPreset) {
  kvrtest::Core core;
  ASSERT_TRUE(core.start()) << core.err();
  kvrtest::SseClient sse;
  ASSERT_TRUE(sse.open(core.port()));
  // Reads until the stream has been quiet for 300 ms, which takes the opening burst out of the way
  // before the preset is applied.
  sse.drain(300);
  auto r = core.post("/api/machine/apply", json{{"m", 1}, {"name", kExample}}.dump());
  ASSERT_EQ(r.status, 200) << r.body;
  bool heard = false;
  // Other messages may come before the one looked for, so up to 50 are examined. The loop gives up
  // early when nothing arrives for 2 seconds.
  for (int i = 0; i < 50 && !heard; i++) {
    auto msg = sse.next(2000);
    if (!msg) break;
    heard = msg->event == "data" &&
            msg->data.find("\"machineName\":\"北斗の拳（例）\"") != std::string::npos;
  }
  EXPECT_TRUE(heard);
}

TEST(PresetsApi, LongJapaneseNamesStayReachableByTheirKey) {
  kvrtest::Core core;
  ASSERT_TRUE(core.start()) << core.err();
  // These characters take 3 bytes each in UTF-8: 90 for the maker, 120 for the name and 3 for the
  // separator make 213 bytes if the key is kept whole.
  std::string maker, name;
  for (int i = 0; i < 30; i++) maker += "メ";
  for (int i = 0; i < 40; i++) name += "機";
  auto r = core.post("/api/machine/save", json{{"m", 1}, {"maker", maker}, {"name", name}}.dump());
  ASSERT_EQ(r.status, 200) << r.body;
  // The key is taken from the answer, not rebuilt here, so the test also holds if the core
  // shortens long names. It only asks for more than 100 bytes.
  const std::string key = r.json()["key"];
  EXPECT_GT(key.size(), 100u);
  r = core.post("/api/machine/apply", json{{"m", 2}, {"name", key}}.dump());
  EXPECT_EQ(r.status, 200) << r.body;
  // The key is not ASCII, so it has to be escaped to travel in a query string.
  r = core.get("/api/machine/export?name=" + kvr::urlPathEscape(key));
  EXPECT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(core.post("/api/machine/delete", json{{"name", key}}.dump()).body, "{\"ok\":true}\n");
  EXPECT_FALSE(core.exists("machines/" + key + ".json"));
}

TEST(PresetsApi, BadRequests) {
  kvrtest::Core core;
  ASSERT_TRUE(core.start()) << core.err();
  // The cases fall into three groups: a malformed request (m missing, not a number or outside 1 to
  // 4, a name of the wrong type, a body that is no JSON object), a name with nothing left after
  // cleaning, and a key that matches no preset. "../config" is cleaned to ".._config" and looked
  // up as such, so it never leaves the folder. Delete answers ".." with the general message, where
  // apply says that the name is missing.
  struct Case {
    const char* path;
    std::string body;
    std::string error;
  } cases[] = {
      {"/api/machine/save", R"({"m":5,"name":"x"})", "リクエストが正しくありません"},
      {"/api/machine/save", R"({"m":0,"name":"x"})", "リクエストが正しくありません"},
      {"/api/machine/save", R"({"name":"x"})", "リクエストが正しくありません"},
      {"/api/machine/save", R"({"m":"1","name":"x"})", "リクエストが正しくありません"},
      {"/api/machine/save", R"({"m":1,"name":["x"]})", "リクエストが正しくありません"},
      {"/api/machine/save", "{\"m\":1,", "リクエストが正しくありません"},
      {"/api/machine/save", "[]", "リクエストが正しくありません"},
      {"/api/machine/save", R"({"m":1,"name":" ._ "})", "機種名がありません"},
      {"/api/machine/save", R"({"m":1,"maker":"a"})", "機種名がありません"},
      {"/api/machine/apply", R"({"m":9,"name":"x"})", "リクエストが正しくありません"},
      {"/api/machine/apply", "", "リクエストが正しくありません"},
      {"/api/machine/apply", R"({"m":1,"name":".."})", "機種名がありません"},
      {"/api/machine/apply", R"({"m":1})", "機種名がありません"},
      {"/api/machine/apply", R"({"m":1,"name":"なし"})", "機種「なし」が見つかりません"},
      {"/api/machine/apply", R"({"m":1,"name":"../config"})", "機種「.._config」が見つかりません"},
      {"/api/machine/delete", R"({"name":".."})", "リクエストが正しくありません"},
      {"/api/machine/delete", R"({"name":7})", "リクエストが正しくありません"},
      {"/api/machine/delete", "nope", "リクエストが正しくありません"},
  };
  for (const auto& c : cases) {
    auto r = core.post(c.path, c.body);
    EXPECT_EQ(r.status, 400) << c.path << " " << c.body;
    EXPECT_EQ(r.json(), (json{{"error", c.error}})) << c.path << " " << c.body << " " << r.body;
  }
  for (const char* path : {"/api/machine/save", "/api/machine/apply", "/api/machine/delete"}) {
    auto r = core.get(path);
    // These endpoints change data, so a GET is refused, with plain text instead of the JSON error
    // object.
    EXPECT_EQ(r.status, 405) << path;
    EXPECT_EQ(r.body, "POST only\n") << path;
  }
  // Nothing was stored and machine 1 kept its name.
  EXPECT_EQ(listedKeys(core), std::vector<std::string>{kExample});
  EXPECT_EQ(settingsOf(core, 1)["machineName"], "");
}

TEST(PresetsApi, BrokenFilesInTheFolder) {
  kvrtest::Core core;
  // One file is cut off in the middle, one has no name and one belongs to another application.
  core.writeFile("machines/broken.json", "{\"app\":");
  core.writeFile("machines/nameless.json", R"({"app":"KVR","kind":"machine","settings":{}})");
  core.writeFile("machines/foreign.json", R"({"app":"Other","kind":"machine","name":"f"})");
  ASSERT_TRUE(core.start()) << core.err();
  // The key comes from the file name: foreign.json calls itself "f" but is listed as "foreign".
  // The file that cannot be parsed is left out.
  EXPECT_EQ(listedKeys(core), (std::vector<std::string>{"foreign", "nameless", kExample}));
  // Being listed is not enough to be applied: a file whose "app" is not KVR is refused at this
  // point.
  auto r = core.post("/api/machine/apply", R"({"m":1,"name":"foreign"})");
  EXPECT_EQ(r.json()["error"], "KVR の機種設定ファイルではありません");
  r = core.post("/api/machine/apply", R"({"m":1,"name":"broken"})");
  EXPECT_EQ(r.status, 400);
  // The wording for unreadable JSON is left open; it just must not be empty.
  EXPECT_FALSE(r.json()["error"].get<std::string>().empty());
  r = core.post("/api/machine/apply", R"({"m":1,"name":"nameless"})");
  // Without a name of its own, the preset passes its key on as the machine's name, with an empty
  // maker.
  EXPECT_EQ(r.json(), (json{{"name", "nameless"}, {"maker", ""}}));
}

}  // namespace
