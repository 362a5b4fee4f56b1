/*
 * Turns copies of a machine's data into CSV text and names the download. body picks one row
 * builder by kind; each builder formats its values as strings and hands them row by row to
 * appendRow, which passes each field through field for quoting. Nothing is kept between calls: the
 * builders only append to the string they are given, so the byte-order mark has to be in it before
 * the first row.
 */
#include "files/csv_export.h"

#include <cmath>
#include <cstdio>

#include "base/names.h"
#include "base/timetext.h"
#include "base/utf8.h"

namespace kvr::csv {

namespace {

std::string fixed(double v, int decimals) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
  // The widest finite double has 309 digits before the point; with a sign, the point, two decimals
  // and the terminator that is 314 bytes, so the text is not cut off.
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

}  // namespace

Kind kindOf(std::string_view type) {
  if (type == "games") return Kind::Games;
  if (type == "payout") return Kind::Payout;
  return Kind::History;
}

std::string_view suffixOf(Kind k) {
  switch (k) {
    case Kind::Games: return "_ゲーム.csv";
    case Kind::Payout: return "_入賞分析.csv";
    case Kind::History: break;
  }
  return "_履歴.csv";
}

std::string f1(double v) { return fixed(v, 1); }
std::string f2(double v) { return fixed(v, 2); }

std::string pctS(int64_t n, int64_t total) {
  if (total == 0) return "";
  // Both counts become doubles before the division, since an integer division of 1 by 3 would give
  // 0 instead of 33.33.
  return f2(static_cast<double>(n) / static_cast<double>(total) * 100);
}

std::string probText(double v) { return v == 0 ? std::string() : f1(v); }

std::string timeText(int64_t ms) { return ms == 0 ? std::string() : localTimeText(ms, TimeFmt::DateTime); }

std::string field(std::string_view s) {
  bool quote = s.find_first_of(",\"\r\n") != std::string_view::npos;
  if (!quote && !s.empty()) {
    size_t len = 1;
    // Only the first character is tested for white space. It is decoded rather than read as a
    // byte, so the three-byte ideographic space U+3000 also leads to quoting.
    quote = utf8::isSpace(utf8::decode(s, 0, len));
  }
  if (!quote) return std::string(s);
  std::string out = "\"";
  // Going byte by byte is fine for UTF-8, because no byte of a multi-byte character can equal a
  // double quote.
  for (char c : s) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

void appendRow(std::string& out, const std::vector<std::string>& fields) {
  for (size_t i = 0; i < fields.size(); i++) {
    if (i > 0) out += ',';
    out += field(fields[i]);
  }
  out += '\n';
}

std::string fileName(std::string_view machineName, int machineNo, Kind k, int64_t nowMs) {
  std::string title = cleanName(machineName);
  // The fallback title goes through cleanName as well, so both sources obey the same naming rules.
  if (title.empty()) title = cleanName("台" + std::to_string(machineNo));
  return title + "_" + localTimeText(nowMs, TimeFmt::Stamp) + std::string(suffixOf(k));
}

std::string contentDisposition(std::string_view fileName) {
  return "attachment; filename*=UTF-8''" + urlPathEscape(fileName);
}

void payoutRows(std::string& out, const Stats& s) {
  appendRow(out, {"払出枚数", "回数", "確率(1/x)", "割合(%)"});
  for (size_t i = 0; i < s.Payouts.size(); i++) {
    int64_t n = s.Payouts[i];
    // A class never seen has no probability (rather than games / 0).
    double prob = n > 0 ? static_cast<double>(s.Games) / static_cast<double>(n) : 0;
    // The class index is the payout itself up to 15; index 16 collects everything from 16 up. With
    // 300 games and 200 hits a row shows 1.5 and 66.67.
    appendRow(out, {i < 16 ? std::to_string(i) + "枚" : std::string("16枚以上"), std::to_string(n),
                    probText(prob), pctS(n, s.Games)});
  }
  appendRow(out, {"BB", std::to_string(s.BigCount), probText(s.BBProb), pctS(s.BigCount, s.Games)});
  appendRow(out, {"RB", std::to_string(s.RegCount), probText(s.RBProb), pctS(s.RegCount, s.Games)});
  appendRow(out, {"総回数", std::to_string(s.Games)});
  appendRow(out, {"ベース値", f2(s.Base)});
}

std::string pointKindName(int64_t kind, std::string_view ctName) {
  switch (kind) {
    case 0: return "通常";
    case 1: return "BIG";
    case 2: return "REG";
    case 3: return std::string(ctName);
    default: return "";
  }
}

void gamesRows(std::string& out, const std::vector<Point>& points, std::string_view ctName) {
  appendRow(out, {"累計G", "差枚", "区分", "払出枚数"});
  for (const auto& p : points) {
    // A negative P means the point has no payout to show and leaves the field empty, while a
    // payout of 0 is written as 0.
    appendRow(out, {std::to_string(p.G), std::to_string(p.D), pointKindName(p.K, ctName),
                    p.P >= 0 ? std::to_string(p.P) : std::string()});
  }
}

void historyRows(std::string& out, const std::vector<Bonus>& history, std::string_view ctName) {
  std::string ct(ctName);
  appendRow(out, {"No", "G", "種別", "獲得数", "連", "累計G数", "COUNTER", "出玉率", "営業率",
                  "収支金額", "BB確率", "RB確率", ct + "確率", "合成確率", "ボーナス中G", "開始",
                  "終了"});
  for (const auto& b : history) {
    // The stored type "CT" is a fixed tag, replaced in the output by the configured name. Such
    // entries also leave the start column empty, whatever Start holds.
    bool isCT = b.Type == "CT";
    appendRow(out, {std::to_string(b.No), std::to_string(b.G),
                    (isCT ? ct : b.Type) + " " + std::to_string(b.TypeNo), std::to_string(b.Gain),
                    std::to_string(b.Ren), std::to_string(b.TotalG), std::to_string(b.Counter),
                    f2(b.Rate), f2(b.BizRate), std::to_string(b.Money), probText(b.BBProb),
                    probText(b.RBProb), probText(b.CTProb), probText(b.CombProb),
                    std::to_string(b.BonusG), isCT ? std::string() : timeText(b.Start),
                    timeText(b.End)});
  }
}

std::string body(Kind k, const Snapshot& s) {
  std::string out(kBOM);
  switch (k) {
    case Kind::Games: gamesRows(out, s.points, s.ctName); break;
    case Kind::Payout: payoutRows(out, s.stats); break;
    case Kind::History: historyRows(out, s.history, s.ctName); break;
  }
  return out;
}

}  // namespace kvr::csv
