// Endpoints of the session archive (app/history.h): a date range of rows, or of their sums per
// date (the year's line), one session with its record, loading a session into a machine (with
// the automatic snapshot and undo of every clearing action), deleting one, the lifetime figures
// per model and the CSV export. Queries take only the archive's lock; a load reads the record
// first, then runs as /api/load does.
#include <nlohmann/json.hpp>

#include "app/app.h"
#include "app/clearing_snapshot.h"
#include "base/jsonio.h"
#include "base/timetext.h"
#include "files/csv_export.h"
#include "files/session_row.h"
#include "files/tallies.h"
#include "http/http.h"

namespace kvr {

namespace {

using nlohmann::ordered_json;

constexpr const char* kBadFrom = "from は YYYY-MM-DD の日付で指定してください";
constexpr const char* kBadTo = "to は YYYY-MM-DD の日付で指定してください";
constexpr const char* kBadRange = "期間が正しくありません（from は to より前、長さは 3700 日まで）";
constexpr const char* kBadMachine = "m は 1〜4 で指定してください";
constexpr const char* kBadId = "id は正の整数で指定してください";
constexpr const char* kNoSession = "その記録はありません";
constexpr const char* kNoRecord = "その記録には台のデータがありません";
// Left open at the end: the handler appends the machine's number and the closing bracket.
// kDeleteOpen works the same way.
constexpr const char* kOpenElsewhere = "この記録は集計中です（台 ";
constexpr const char* kDeleteOpen = "集計中の記録は削除できません（台 ";
// Counts both end dates: rangeOf refuses a difference of 3700 days or more, so the longest range
// has a difference of 3699.
constexpr int kMaxRangeDays = 3700;

// Days since 2000-01-01 of a valid date (a proleptic count; only differences are used).
int64_t dayNumber(std::string_view d) {
  // Reads digits at fixed offsets without checking them, so the text must have passed validDate
  // first.
  auto num = [&](size_t at, size_t n) {
    int v = 0;
    for (size_t i = at; i < at + n; i++) v = v * 10 + (d[i] - '0');
    return v;
  };
  int y = num(0, 4), m = num(5, 2), day = num(8, 2);
  // Days from civil (Howard Hinnant's algorithm).
  y -= m <= 2;
  const int era = y / 400;
  const int yoe = y - era * 400;
  // The counted year starts in March, which puts the leap day at its end. 2024-02-29 is taken as
  // year 2023, day 365, and gives 739250; 2024-03-01 is year 2024, day 0, and gives 739251, so the
  // difference across the leap day is 1.
  const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return static_cast<int64_t>(era) * 146097 + doe;
}

// The checked parameters of a query. machine stays 0 when no m was given or the caller takes none.
// The other fields count only while err is empty.
struct Range {
  std::string from, to;
  int machine = 0;
  std::string err;
};

Range rangeOf(const httplib::Request& req, bool withMachine) {
  Range r;
  r.from = req.get_param_value("from");
  r.to = req.get_param_value("to");
  // The order matters: dayNumber runs only once both texts have passed validDate. The first fault
  // found is the one answered. Equal dates are a valid range of one day.
  if (!validDate(r.from)) r.err = kBadFrom;
  else if (!validDate(r.to)) r.err = kBadTo;
  else if (dayNumber(r.to) < dayNumber(r.from) || dayNumber(r.to) - dayNumber(r.from) >= kMaxRangeDays) {
    r.err = kBadRange;
  }
  // An m that is present but empty is refused, not treated as absent.
  if (r.err.empty() && withMachine && req.has_param("m")) {
    std::string m = req.get_param_value("m");
    // Exactly one digit, so "01" is refused too. The comparison with '0' + kMachines holds only
    // while kMachines is at most 9.
    if (m.size() != 1 || m[0] < '1' || m[0] > '0' + kMachines) r.err = kBadMachine;
    else r.machine = m[0] - '0';
  }
  return r;
}

// A positive decimal id of at most 18 digits; 0 when the text is not one.
int64_t idOf(const httplib::Request& req) {
  std::string t = req.get_param_value("id");
  // Any 18-digit number fits an int64_t, so the sum below cannot overflow. The text "0" gives 0 as
  // well, which is why the callers refuse every id that is not above 0.
  if (t.empty() || t.size() > 18) return 0;
  int64_t v = 0;
  for (char ch : t) {
    if (ch < '0' || ch > '9') return 0;
    v = v * 10 + (ch - '0');
  }
  return v;
}

// Unlike in rangeOf, m is required here, and idx is the slot's index from 0: "1" gives 0. idx is
// left as it was when the result is false.
bool machineParam(const httplib::Request& req, int& idx) {
  std::string m = req.get_param_value("m");
  if (m.size() != 1 || m[0] < '1' || m[0] > '0' + kMachines) return false;
  idx = m[0] - '1';
  return true;
}

void listHandler(Ctx& c) {
  Range r = rangeOf(c.req, true);
  if (!r.err.empty()) return httpErr(c.res, r.err);
  Result<std::vector<SessionRow>> rows;
  {
    // The database pointer is fetched and used under one hold of the archive's lock. The rows
    // outlive the block, so the answer is encoded after the lock is released.
    MutexLock lk(c.app.history.mu);
    HistoryDb* db = c.app.history.database();
    if (!db) return httpErrStatus(c.res, 503, kHistoryClosed);
    rows = db->range(r.from, r.to, r.machine);
  }
  if (!rows.ok()) return httpErrStatus(c.res, 503, rows.err);
  writeJSON(c.res, ordered_json{{"from", r.from}, {"to", r.to}, {"sessions", rows.value}});
}

// One date's sums over its sessions (the year's line needs no more than these).
struct DaySums {
  std::string date;
  int64_t sessions = 0, games = 0, big = 0, reg = 0, diff = 0, money = 0;
};

// The rows (in date order, as the range query gives them) summed date by date.
std::vector<DaySums> daySumsOf(const std::vector<SessionRow>& rows) {
  std::vector<DaySums> out;
  for (const auto& r : rows) {
    // Compares with the last entry only, so rows out of date order would give the same date twice.
    // Two rows of one date followed by one of the next give two entries with sessions 2 and 1. A
    // date without sessions gets no entry.
    if (out.empty() || out.back().date != r.date) out.push_back(DaySums{r.date});
    DaySums& d = out.back();
    d.sessions++;
    d.games += r.games;
    d.big += r.big;
    d.reg += r.reg;
    d.diff += r.diff;
    d.money += r.money;
  }
  return out;
}

// Runs the same query as listHandler and adds the rows up here, so both endpoints take the same
// parameters and refuse the same input.
void daysHandler(Ctx& c) {
  Range r = rangeOf(c.req, true);
  if (!r.err.empty()) return httpErr(c.res, r.err);
  Result<std::vector<SessionRow>> rows;
  {
    MutexLock lk(c.app.history.mu);
    HistoryDb* db = c.app.history.database();
    if (!db) return httpErrStatus(c.res, 503, kHistoryClosed);
    rows = db->range(r.from, r.to, r.machine);
  }
  if (!rows.ok()) return httpErrStatus(c.res, 503, rows.err);
  ordered_json days = ordered_json::array();
  for (const DaySums& d : daySumsOf(rows.value)) {
    days.push_back(ordered_json{{"date", d.date}, {"sessions", d.sessions}, {"games", d.games},
                                {"big", d.big}, {"reg", d.reg}, {"diff", d.diff}, {"money", d.money}});
  }
  writeJSON(c.res, ordered_json{{"from", r.from}, {"to", r.to}, {"days", std::move(days)}});
}

void sessionHandler(Ctx& c) {
  const int64_t id = idOf(c.req);
  if (id <= 0) return httpErr(c.res, kBadId);
  Result<std::optional<SessionRow>> row;
  Result<std::string> rec;
  {
    MutexLock lk(c.app.history.mu);
    HistoryDb* db = c.app.history.database();
    if (!db) return httpErrStatus(c.res, 503, kHistoryClosed);
    row = db->row(id);
    // Read under the same hold of the lock as the row, so a delete through deleteHandler cannot
    // fall between the two. For an unknown id, rec stays empty and the 404 below answers.
    if (row.ok() && row.value) rec = db->record(id);
  }
  if (!row.ok()) return httpErrStatus(c.res, 503, row.err);
  if (!row.value) return httpErrStatus(c.res, 404, kNoSession);
  ordered_json j = *row.value;
  // The record as stored (written by us or a saved tally's own text); null when there is none.
  ordered_json record = ordered_json::parse(rec.value, nullptr, /*allow_exceptions=*/false);
  // Parsing without exceptions turns unreadable or empty text into a discarded value, which must
  // be replaced by null before it goes into the answer.
  j["record"] = record.is_discarded() ? ordered_json() : std::move(record);
  writeJSON(c.res, j);
}

void loadHandler(Ctx& c) {
  if (!c.isPost()) return plainErr(c.res, 405, "POST only");
  const int64_t id = idOf(c.req);
  if (id <= 0) return httpErr(c.res, kBadId);
  int i = 0;
  if (!machineParam(c.req, i)) return httpErr(c.res, kBadMachine);
  {
    // The application lock is released before the archive's lock is taken, so this handler does
    // not hold both at once. machineOfSessionLocked gives the machine's number, or 0 when no
    // machine has the session open.
    AppLock lk(c.app.mu);
    if (int m = machineOfSessionLocked(c.app, id); m != 0) {
      return httpErr(c.res, std::string(kOpenElsewhere) + std::to_string(m) + "）");
    }
  }
  Result<std::string> rec;
  {
    MutexLock lk(c.app.history.mu);
    HistoryDb* db = c.app.history.database();
    if (!db) return httpErrStatus(c.res, 503, kHistoryClosed);
    rec = db->record(id);
  }
  if (!rec.ok()) return httpErrStatus(c.res, 503, rec.err);
  // Tested before decoding, so a session without a record is answered with 404 and not with a
  // decoding error.
  if (rec.value.empty()) return httpErrStatus(c.res, 404, kNoRecord);
  // Decoded before anything is cleared: a record that cannot be read leaves the machine as it was.
  auto f = decodeMachineFile(rec.value);
  if (!f.ok()) return httpErr(c.res, std::string(tallies::kCannotLoad) + f.err);
  f.value.St.Session = id;  // an imported tally goes on in the row it was imported as
  // The load moves the decoded file into the slot, so f.value must not be used after this. i
  // counts from 0 and the answer gives i + 1.
  auto snap = clearWithSnapshot(c.app, i, [&](Slot& s) REQUIRES(appLock) { s.load(std::move(f.value)); });
  if (!snap.ok()) return httpErr(c.res, snap.err);
  writeJSON(c.res, ordered_json{{"loaded", id}, {"machine", i + 1}, {"snapshot", snap.value}});
}

void deleteHandler(Ctx& c) {
  if (!c.isPost()) return plainErr(c.res, 405, "POST only");
  const int64_t id = idOf(c.req);
  if (id <= 0) return httpErr(c.res, kBadId);
  {
    // Refuses a session that a machine still has open, before the archive is touched.
    AppLock lk(c.app.mu);
    if (int m = machineOfSessionLocked(c.app, id); m != 0) {
      return httpErr(c.res, std::string(kDeleteOpen) + std::to_string(m) + "）");
    }
  }
  Result<bool> gone;
  {
    MutexLock lk(c.app.history.mu);
    HistoryDb* db = c.app.history.database();
    if (!db) return httpErrStatus(c.res, 503, kHistoryClosed);
    gone = db->remove(id);
  }
  // Two outcomes are told apart: a failed removal is 503, while one that succeeded but reports
  // false found no such session and is 404.
  if (!gone.ok()) return httpErrStatus(c.res, 503, gone.err);
  if (!gone.value) return httpErrStatus(c.res, 404, kNoSession);
  writeJSON(c.res, ordered_json{{"deleted", id}});
}

void modelsHandler(Ctx& c) {
  Result<std::vector<ModelTotals>> models;
  {
    MutexLock lk(c.app.history.mu);
    HistoryDb* db = c.app.history.database();
    if (!db) return httpErrStatus(c.res, 503, kHistoryClosed);
    models = db->models();
  }
  if (!models.ok()) return httpErrStatus(c.res, 503, models.err);
  writeJSON(c.res, ordered_json{{"models", models.value}});
}

void exportHandler(Ctx& c) {
  // An m in the request is not looked at: the export passes machine 0 to the range query.
  Range r = rangeOf(c.req, false);
  if (!r.err.empty()) return httpErr(c.res, r.err);
  Result<std::vector<SessionRow>> rows;
  {
    MutexLock lk(c.app.history.mu);
    HistoryDb* db = c.app.history.database();
    if (!db) return httpErrStatus(c.res, 503, kHistoryClosed);
    rows = db->range(r.from, r.to, 0);
  }
  if (!rows.ok()) return httpErrStatus(c.res, 503, rows.err);
  // Both dates have passed validDate, so no free text from the request gets into the file name, as
  // in 履歴_2024-01-01_2024-01-31.csv.
  const std::string name = "履歴_" + r.from + "_" + r.to + ".csv";
  c.res.set_header("Content-Disposition", csv::contentDisposition(name));
  c.res.set_header("Cache-Control", "no-store");
  c.res.set_content(sessionsCsv(rows.value), "text/csv; charset=utf-8");
}

}  // namespace

// Only load and delete insist on POST, inside their handlers; the other routes do not look at the
// method. Parameters are read from the request's parameters, not from a JSON body.
void addHistoryRoutes(Routes& r) {
  r.add("/api/history", listHandler);
  r.add("/api/history/days", daysHandler);
  r.add("/api/history/session", sessionHandler);
  r.add("/api/history/load", loadHandler);
  r.add("/api/history/delete", deleteHandler);
  r.add("/api/history/models", modelsHandler);
  r.add("/api/history/export", exportHandler);
}

}  // namespace kvr
