// The CSV export of one machine: copies of its history, graph and statistics are taken under the
// application lock, the file is built and sent after it is released.
#include <mutex>

#include "app/app.h"
#include "app/snapshots.h"
#include "base/timetext.h"
#include "files/csv_export.h"
#include "http/http.h"

namespace kvr {

void handleExport(Ctx& c) {
  int i = machineIdx(c.req);
  csv::Kind kind = csv::kindOf(c.req.get_param_value("type"));
  csv::Snapshot s;
  s.machineNo = i + 1;
  {
    AppLock lk(c.app.mu);
    Slot& slot = c.app.slot(i);
    const Machine& m = slot.machine();
    s.name = m.Set.Name;
    s.ctName = m.Set.CTName;
    if (kind == csv::Kind::History) s.history = m.St.History;
    if (kind == csv::Kind::Games) s.points = m.St.Points;
    if (kind == csv::Kind::Payout) s.stats = statsLocked(c.app, slot);
  }
  std::string name = csv::fileName(s.name, s.machineNo, kind, wallClockMs());
  c.res.set_header("Content-Disposition", csv::contentDisposition(name));
  c.res.set_header("Cache-Control", "no-store");
  c.res.set_content(csv::body(kind, s), "text/csv; charset=utf-8");
}

void addExportRoutes(Routes& r) { r.add("/api/export", handleExport); }

}  // namespace kvr
