// CSV files of one machine's data: the difference graph ("games"), the payout analysis
// ("payout") and the bonus history (the default). Builders over copies taken under the lock, so
// the file is written while counting goes on.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/state.h"
#include "engine/stats.h"

namespace kvr::csv {

enum class Kind { Games, Payout, History };

// "games" and "payout" pick those files; anything else (the console sends "history") the history.
Kind kindOf(std::string_view type);

// The file name suffix of a kind ("_ゲーム.csv", "_入賞分析.csv", "_履歴.csv").
std::string_view suffixOf(Kind k);

// Fixed-point with exactly one / two decimals, correctly rounded.
std::string f1(double v);
std::string f2(double v);
// "" when total is 0, else f2(n / total * 100).
std::string pctS(int64_t n, int64_t total);
// "" when the probability is 0, else f1(v).
std::string probText(double v);
// "" when ms is 0, else the local time as 2026-10-18 22:30:05.
std::string timeText(int64_t ms);

// A field as written: enclosed in double quotes (inner ones doubled) when it holds a comma, a
// double quote, a carriage return or a line feed, or begins with white space.
std::string field(std::string_view s);

// Appends one row: the fields joined by ",", ended by a line feed.
void appendRow(std::string& out, const std::vector<std::string>& fields);

// The UTF-8 byte-order mark every file starts with.
inline constexpr std::string_view kBOM = "\xEF\xBB\xBF";

// title_YYYYMMDD_hhmm<suffix>; the title is the machine's name, or 台<number> when the name is
// empty (or cleans to nothing), passed through cleanName.
std::string fileName(std::string_view machineName, int machineNo, Kind k, int64_t nowMs);

// The Content-Disposition value: only the UTF-8 filename* parameter, percent-encoded.
std::string contentDisposition(std::string_view fileName);

// The payout analysis rows (header, 17 classes, BB, RB, 総回数, ベース値).
void payoutRows(std::string& out, const Stats& s);

// The name of a graph point's kind: 通常, BIG, REG or the CT name.
std::string pointKindName(int64_t kind, std::string_view ctName);

// The graph rows: header, then one row per point.
void gamesRows(std::string& out, const std::vector<Point>& points, std::string_view ctName);

// The history rows: header of 17 fields, then one row per entry, oldest first.
void historyRows(std::string& out, const std::vector<Bonus>& history, std::string_view ctName);

// What one file is made of, copied from the machine under the lock.
struct Snapshot {
  int machineNo = 1;
  std::string name;    // Settings.Name
  std::string ctName;  // Settings.CTName
  std::vector<Bonus> history;
  std::vector<Point> points;
  Stats stats;
};

// The whole file body: the byte-order mark and the rows of the kind.
std::string body(Kind k, const Snapshot& s);

}  // namespace kvr::csv
