// CSV files of one machine's data: the difference graph ("games"), the payout analysis
// ("payout") and the bonus history (the default). Builders over copies taken under the lock, so
// the file is written while counting goes on.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// The graph rows: header, then one row per point (any record with G, D, K, P).
template <class PointT>
void gamesRows(std::string& out, const std::vector<PointT>& points, std::string_view ctName) {
  appendRow(out, {"累計G", "差枚", "区分", "払出枚数"});
  for (const auto& p : points) {
    appendRow(out, {std::to_string(p.G), std::to_string(p.D), pointKindName(p.K, ctName),
                    p.P >= 0 ? std::to_string(p.P) : std::string()});
  }
}

// The history rows: header of 17 fields, then one row per entry, oldest first.
template <class BonusT>
void historyRows(std::string& out, const std::vector<BonusT>& history, std::string_view ctName) {
  std::string ct(ctName);
  appendRow(out, {"No", "G", "種別", "獲得数", "連", "累計G数", "COUNTER", "出玉率", "営業率",
                  "収支金額", "BB確率", "RB確率", ct + "確率", "合成確率", "ボーナス中G", "開始",
                  "終了"});
  for (const auto& b : history) {
    bool isCT = b.Type == "CT";
    appendRow(out, {std::to_string(b.No), std::to_string(b.G),
                    (isCT ? ct : std::string(b.Type)) + " " + std::to_string(b.TypeNo),
                    std::to_string(b.Gain), std::to_string(b.Ren), std::to_string(b.TotalG),
                    std::to_string(b.Counter), f2(b.Rate), f2(b.BizRate), std::to_string(b.Money),
                    probText(b.BBProb), probText(b.RBProb), probText(b.CTProb),
                    probText(b.CombProb), std::to_string(b.BonusG),
                    isCT ? std::string() : timeText(b.Start), timeText(b.End)});
  }
}

}  // namespace kvr::csv
