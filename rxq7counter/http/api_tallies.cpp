// Endpoints of the saved tallies: list, save, load, delete and retitle. Save and load hold the
// application lock only for the machine (the save encodes under it and writes after, inside the
// save lock so two saves of one title never mix; a load first keeps the record it replaces as an
// automatic snapshot, app/clearing_snapshot.h); the list reads and updates the saves index under
// the save lock; delete and retitle touch files only.
#include "app/app.h"
#include "app/clearing_snapshot.h"
#include "app/machine_save_file.h"
#include "app/tally_summary.h"
#include "base/jsonio.h"
#include "base/names.h"
#include "files/assets.h"
#include "files/tallies.h"
#include "http/http.h"
#include "live/changes.h"

namespace kvr {

namespace {

using nlohmann::ordered_json;

std::string savesDir(const App& a) { return a.dir + "/saves"; }

struct renameReq {
  std::string From, To;
};

void decodeFields(jsonio::Decoder& d, renameReq& r) { d.field("from", r.From).field("to", r.To); }

void filesHandler(Ctx& c) {
  ordered_json list = ordered_json::array();
  {
    // The index beside the saves is read and written under the save lock, as every save does.
    MutexLock save(c.app.saveMu);
    for (const auto& f : c.app.saves.listTallies(tallies::defaultIndexIo(summarizeTallyText))) {
      list.push_back(f);
    }
  }
  writeJSON(c.res, list);
}

void saveHandler(Ctx& c) {
  if (!c.isPost()) return plainErr(c.res, 405, "POST only");
  std::string title = cleanName(c.req.get_param_value("name"));
  if (title.empty()) return httpErr(c.res, tallies::kBadFileName);
  int i = machineIdx(c.req);
  std::string err;
  {
    MutexLock save(c.app.saveMu);
    std::string bytes;
    {
      AppLock lk(c.app.mu);
      bytes = encodeMachineFile(c.app.slot(i).machine());
    }
    err = c.app.saves.writeTally(title, bytes);
  }
  if (!err.empty()) return httpErr(c.res, err);
  writeJSON(c.res, ordered_json{{"saved", title}});
}

void loadHandler(Ctx& c) {
  if (!c.isPost()) return plainErr(c.res, 405, "POST only");
  // An empty title is not refused: it names ".json", which normally does not exist.
  std::string title = cleanName(c.req.get_param_value("name"));
  int i = machineIdx(c.req);
  std::string path = tallies::savePath(savesDir(c.app), title);
  // Reading and decoding a file of up to 64 MiB takes a while: only the swap holds the lock.
  auto f = readMachineFile(path);
  if (!f.ok()) return httpErr(c.res, std::string(tallies::kCannotLoad) + f.err);
  // A tally the archive imported goes on in its row, unless another machine counts that row.
  if (f.value.St.Session == 0) f.value.St.Session = importedSessionOf(c.app, title);
  auto snap = clearWithSnapshot(c.app, i, [&](Slot& s) REQUIRES(appLock) {
    if (int m = machineOfSessionLocked(c.app, f.value.St.Session); m != 0 && m != s.number()) {
      f.value.St.Session = 0;
    }
    s.load(std::move(f.value));
  });
  if (!snap.ok()) return httpErr(c.res, snap.err);
  writeJSON(c.res, ordered_json{{"loaded", title}, {"snapshot", snap.value}});
}

void deleteHandler(Ctx& c) {
  if (!c.isPost()) return plainErr(c.res, 405, "POST only");
  std::string title = cleanName(c.req.get_param_value("name"));
  if (title.empty()) return httpErr(c.res, "リクエストが正しくありません");
  if (auto err = tallies::deleteSave(savesDir(c.app), title); !err.empty()) {
    return httpErr(c.res, err);
  }
  writeJSON(c.res, ordered_json{{"ok", true}});
}

void renameHandler(Ctx& c) {
  if (!c.isPost()) return plainErr(c.res, 405, "POST only");
  // Only the first 4096 bytes are read; a longer body is cut and so fails to decode.
  std::string body;
  std::string readErr = c.readBody([&](std::string_view piece) {
    size_t room = tallies::kMaxRenameBody - body.size();
    body.append(piece.substr(0, room));
    return true;  // the rest is read and dropped
  });
  (void)readErr;  // a broken body is simply what was read: it fails to decode below
  renameReq rq;
  auto parsed = jsonio::parse(body);
  if (!parsed.ok() || !parsed.value.is_object() || !jsonio::decodeInto(parsed.value, rq).empty()) {
    return httpErr(c.res, "リクエストが正しくありません");
  }
  auto r = tallies::renameSave(savesDir(c.app), rq.From, rq.To);
  if (!r.ok()) return httpErr(c.res, r.err);
  writeJSON(c.res, ordered_json{{"name", r.value}});
}

}  // namespace

void addTallyRoutes(Routes& r) {
  r.add("/api/files", filesHandler);
  r.add("/api/save", saveHandler);
  r.add("/api/load", loadHandler);
  r.add("/api/deletefile", deleteHandler);
  r.addStreamed("/api/renamefile", renameHandler, kServerPayloadMax);
}

}  // namespace kvr
