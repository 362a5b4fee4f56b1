// /api/undo?m=N: machine N back as it was before its last clearing action of this run
// (app/clearing_snapshot.h).
#include "app/app.h"
#include "app/clearing_snapshot.h"
#include "http/http.h"

namespace kvr {

namespace {

void undoHandler(Ctx& c) {
  if (!c.isPost()) return plainErr(c.res, 405, "POST only");
  auto u = undoClearing(c.app, machineIdx(c.req));
  if (!u.ok()) return httpErr(c.res, u.err);
  writeJSON(c.res, nlohmann::ordered_json{{"undone", u.value.undone}, {"snapshot", u.value.snapshot}});
}

}  // namespace

void addUndoRoutes(Routes& r) { r.add("/api/undo", undoHandler, 64 * 1024); }

}  // namespace kvr
