// Saved tallies through the real core: save, list, load (which keeps the running flag), retitle
// and delete, with their messages, the POST-only rule and a traversal table for titles.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "base/atomicfile.h"
#include "support/core.h"

namespace {

using kvrtest::Core;
using kvrtest::request;
namespace fs = std::filesystem;

// A machine file: a named machine with some games, running or not.
std::string machineFile(const std::string& name, bool running, int games) {
  // The name is pasted into the JSON without escaping, so it must hold no quote or backslash. The
  // flag is written as a bare true or false, not as a string.
  return R"({"app":"RXQ7Counter","version":"2.0.51","saved":"2026-10-18 22:30:05","settings":{"name":")" +
         name + R"("},"state":{"running":)" + (running ? "true" : "false") + R"(,"games":)" +
         std::to_string(games) + "}}";
}

class SavedTallies : public ::testing::Test {
 protected:
  // The files must be in place before start(), because the core takes its machines from them as it
  // comes up. Machine 1 runs with 10 games and machine 2 is stopped with 20, so a mix-up of the
  // two shows in the name, the count and the flag alike.
  void SetUp() override {
    core.writeFile("autosave/machine1.json", machineFile("one", true, 10));
    core.writeFile("autosave/machine2.json", machineFile("two", false, 20));
    ASSERT_TRUE(core.start()) << core.err();
  }
  nlohmann::json stats(int m) { return core.get("/api/state?m=" + std::to_string(m)).json()["stats"]; }
  // Titles come in the order the core lists them; a test that expects several sorts them first.
  std::vector<std::string> titles() {
    std::vector<std::string> out;
    for (const auto& f : core.get("/api/files").json()) out.push_back(f["name"]);
    return out;
  }
  Core core;
};

TEST_F(SavedTallies, SaveListLoad) {
  EXPECT_EQ(core.get("/api/files").body, "[]\n");
  // Both the slash and the colon become an underscore, so a/b:c is stored as a_b_c. Machine 2 is
  // the source, hence the 20 games expected below.
  auto r = core.post("/api/save?m=2&name=a/b:c");
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.body, "{\"saved\":\"a_b_c\"}\n");
  auto saved = nlohmann::json::parse(core.file("saves/a_b_c.json"));
  EXPECT_EQ(saved["app"], "RXQ7Counter");
  EXPECT_EQ(saved["settings"]["name"], "two");
  EXPECT_EQ(saved["state"]["games"], 20);
  EXPECT_EQ(kvr::removeAtomicTemps(core.path("saves")), 0u);  // the writer left no temporary file

  auto list = core.get("/api/files").json();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["name"], "a_b_c");
  EXPECT_EQ(list[0]["size"], fs::file_size(core.path("saves/a_b_c.json")));
  EXPECT_EQ(list[0]["time"].get<std::string>().size(), 16u);

  // Loading into the running machine 1 keeps it running, and the same raw title finds the file.
  auto l = core.post("/api/load?m=1&name=a/b:c");
  ASSERT_EQ(l.status, 200) << l.body;
  // The answer names the automatic snapshot of the count the load replaced, too.
  auto answer = l.json();
  // value() gives "" when the key is missing, so that case fails the expectation instead of
  // throwing. The rest of the snapshot's title is not fixed, so it is checked by its prefix and
  // then erased to let the remaining answer be compared exactly.
  EXPECT_TRUE(answer.value("snapshot", "").starts_with("自動_1台目_")) << l.body;
  answer.erase("snapshot");
  EXPECT_EQ(answer, nlohmann::json({{"loaded", "a_b_c"}})) << l.body;
  auto s1 = stats(1);
  EXPECT_EQ(s1["name"], "two");
  EXPECT_EQ(s1["games"], 20);
  // The tally was saved from the stopped machine 2, so true here can only be machine 1's own flag.
  EXPECT_EQ(s1["running"], true);
}

TEST_F(SavedTallies, LoadKeepsAStoppedMachineStopped) {
  // The reverse of the case above: the file says running, the machine is stopped. The 77 games
  // prove the load took place, so the false flag is not just an untouched machine.
  core.writeFile("saves/was-running.json", machineFile("r", true, 77));
  ASSERT_EQ(core.post("/api/load?m=2&name=was-running").status, 200);
  EXPECT_EQ(stats(2)["games"], 77);
  EXPECT_EQ(stats(2)["running"], false);
}

TEST_F(SavedTallies, LoadFailuresLeaveTheMachine) {
  core.writeFile("saves/broken.json", "{\"state\":");
  // The last title decodes to ../autosave/machine1, a file that does exist, so its refusal shows
  // that slashes do not lead out of the saves folder.
  const char* names[] = {"missing", "broken", "", "..%2Fautosave%2Fmachine1"};
  for (const char* n : names) {
    auto r = core.post(std::string("/api/load?m=1&name=") + n);
    EXPECT_EQ(r.status, 400) << n;
    std::string err = r.json()["error"];
    // rfind with position 0 is a starts-with test; the reason after the prefix differs by cause
    // and is left open.
    EXPECT_EQ(err.rfind("読み込めません: ", 0), 0u) << n << ": " << err;
  }
  EXPECT_EQ(stats(1)["games"], 10);
  EXPECT_EQ(stats(1)["name"], "one");
}

TEST_F(SavedTallies, TitleRules) {
  struct Case {
    const char* query;
    const char* saved;  // nullptr: refused
  };
  const Case cases[] = {
      {"%20%20", nullptr},
      {".", nullptr},
      {"..", nullptr},
      {"", nullptr},
      {"%E3%80%80Day", "Day"},            // a leading ideographic space goes
      {"my%20day", "my day"},             // an inner space stays
      {"..%2F..%2Fescape", ".._.._escape"},  // slashes cannot leave the folder
      {"%2Fabs", "_abs"},
  };
  for (const auto& c : cases) {
    auto r = core.post(std::string("/api/save?name=") + c.query);
    if (!c.saved) {
      EXPECT_EQ(r.status, 400) << c.query;
      EXPECT_EQ(r.json()["error"], "ファイル名が不正です") << c.query;
    } else {
      EXPECT_EQ(r.json()["saved"], c.saved) << c.query;
      EXPECT_TRUE(core.exists(std::string("saves/") + c.saved + ".json")) << c.query;
    }
  }
  // One character over the limit: 101 go in and the first 100 come back. The title is cut, not
  // refused.
  std::string longTitle(101, 'x');
  EXPECT_EQ(core.post("/api/save?name=" + longTitle).json()["saved"], std::string(100, 'x'));
  // Seen from saves/, ../../escape would land beside the data folder and ../escape inside it; both
  // places must stay empty.
  EXPECT_FALSE(core.exists("escape.json"));
  EXPECT_FALSE(fs::exists(fs::path(core.dir()).parent_path() / "escape.json"));
}

TEST_F(SavedTallies, ListSkipsOtherEntries) {
  core.writeFile("saves/UPPER.JSON", "{}");
  // writeFile makes the parent folders, so this creates a directory named folder.json, which has
  // the right ending but is no tally.
  core.writeFile("saves/folder.json/inner.json", "{}");
  core.writeFile("saves/ok.json", "{}");
  EXPECT_EQ(titles(), std::vector<std::string>{"ok"});
}

TEST_F(SavedTallies, ChangesArePostOnly) {
  for (const char* ep : {"/api/save?name=x", "/api/load?name=x", "/api/deletefile?name=x",
                         "/api/renamefile"}) {
    auto r = core.get(ep);
    EXPECT_EQ(r.status, 405) << ep;
    EXPECT_EQ(r.body, "POST only\n") << ep;
  }
  // The 405 alone would not prove that the save was skipped, so the folder is checked too.
  EXPECT_FALSE(core.exists("saves/x.json"));
  EXPECT_EQ(core.get("/api/files").status, 200);
}

TEST_F(SavedTallies, RetitleAndDelete) {
  ASSERT_EQ(core.post("/api/save?name=Day1").status, 200);
  ASSERT_EQ(core.post("/api/save?name=Other").status, 200);
  std::string content = core.file("saves/Day1.json");
  // The cases run in order on the same files: Day1 becomes day1, which then becomes .._x. Moving a
  // success changes what the later cases find.
  struct Case {
    std::string body;
    const char* error;  // nullptr: success
    const char* name;
  };
  // The body with 5000 spaces is valid JSON, so it is its length that gets it refused. Renaming
  // Day1 to itself, or just changing its case, must not count as a clash with an existing title.
  const Case cases[] = {
      {"not json", "リクエストが正しくありません", nullptr},
      {"{\"from\":1,\"to\":\"x\"}", "リクエストが正しくありません", nullptr},
      {"[\"Day1\",\"x\"]", "リクエストが正しくありません", nullptr},
      {"{\"from\":\"Day1\",\"to\":\"x\"" + std::string(5000, ' ') + "}", "リクエストが正しくありません", nullptr},
      {"{\"from\":\"Day1\",\"to\":\" \"}", "タイトルを入れてください", nullptr},
      {"{\"to\":\"x\"}", "タイトルを入れてください", nullptr},
      {"{\"from\":\"Nope\",\"to\":\"x\"}", "元のデータが見つかりません", nullptr},
      {"{\"from\":\"Day1\",\"to\":\"Other\"}", "同じタイトルのデータがもうあります：Other", nullptr},
      {"{\"from\":\"Day1\",\"to\":\"Day1\"}", nullptr, "Day1"},
      {"{\"from\":\"Day1\",\"to\":\"day1\"}", nullptr, "day1"},
      {"{\"from\":\"day1\",\"to\":\"../x\"}", nullptr, ".._x"},
  };
  for (const auto& c : cases) {
    auto r = core.post("/api/renamefile", c.body);
    if (c.error) {
      EXPECT_EQ(r.status, 400) << c.body.substr(0, 40);
      EXPECT_EQ(r.json()["error"], c.error) << c.body.substr(0, 40);
    } else {
      EXPECT_EQ(r.status, 200) << c.body;
      EXPECT_EQ(r.json()["name"], c.name) << c.body;
    }
  }
  EXPECT_EQ(core.file("saves/.._x.json"), content);  // the content is unchanged
  // The listing order is not part of this test. After sorting, the dot comes before the capital O.
  auto t = titles();
  std::sort(t.begin(), t.end());
  EXPECT_EQ(t, (std::vector<std::string>{".._x", "Other"}));

  EXPECT_EQ(core.post("/api/deletefile?name=Other").body, "{\"ok\":true}\n");
  EXPECT_FALSE(core.exists("saves/Other.json"));
  EXPECT_EQ(core.post("/api/deletefile?name=Other").body, "{\"ok\":true}\n");  // already gone
  EXPECT_EQ(core.post("/api/deletefile?name=..").json()["error"], "リクエストが正しくありません");
  // Answered like a tally that is already gone; the next check shows that the autosave was not
  // reached.
  EXPECT_EQ(core.post("/api/deletefile?name=..%2Fautosave%2Fmachine1").body, "{\"ok\":true}\n");
  EXPECT_TRUE(core.exists("autosave/machine1.json"));
}

}  // namespace

namespace {

// The sanitizer build decodes some fifty times slower: there a tenth of the day shows the same.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KVR_SLOW_BUILD 1
#endif
#endif
#ifdef KVR_SLOW_BUILD
constexpr int kBigGames = 175000;
#else
constexpr int kBigGames = 1750000;
#endif

// A day of 60 MB (1.75 million graph points) takes a while to read and decode; the core keeps
// answering meanwhile, because only the finished state is swapped in under the lock.
TEST(SavedTallyLoad, ALargeTallyLoadsWithoutHoldingTheCore) {
  Core core;
  ASSERT_TRUE(core.start()) << core.err();
  std::string text = R"({"settings":{"name":"big"},"state":{"games":)" + std::to_string(kBigGames) +
                     R"(,"points":[)";
  text.reserve(62u << 20);
  // Each point has its own g, while d cycles between -2500 and 2499: g = 1000 gives 7000 % 5000 -
  // 2500 = -500.
  for (int g = 0; g < kBigGames; g++) {
    if (g) text += ',';
    text += R"({"g":)" + std::to_string(g) + R"(,"d":)" + std::to_string((g * 7) % 5000 - 2500) +
            R"(,"k":0,"p":-1})";
  }
  text += "]}}";
  // Each point takes 25 fixed characters with its comma, plus the digits of g and d. For 1750000
  // points the bound is 59.5 million bytes.
  ASSERT_GT(text.size(), kBigGames * 34u);  // 60 MB in the product build
  core.writeFile("saves/big.json", text);

  std::atomic<bool> done{false};
  int loadStatus = 0;
  // The load blocks in its own thread while the main thread keeps asking. loadStatus can be a
  // plain int because it is read after join().
  std::thread load([&] {
    loadStatus = core.post("/api/load?m=1&name=big").status;
    done = true;
  });
  int answered = 0;
  double worst = 0;
  while (!done) {
    auto t0 = std::chrono::steady_clock::now();
    auto r = core.get("/api/info");
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (done) break;  // this answer may have waited for the swap itself
    EXPECT_EQ(r.status, 200);
    answered++;
    worst = std::max(worst, s);
  }
  load.join();
  ASSERT_EQ(loadStatus, 200);
  // With no answer counted, worst would still be 0 and the time limit below would pass without
  // having tested anything.
  EXPECT_GT(answered, 0) << "the load finished before any request could be made";
  EXPECT_LT(worst, 1.0) << "/api/info waited for the load";
  EXPECT_EQ(core.get("/api/state?m=1").json()["stats"]["games"], kBigGames);
}

}  // namespace
