/*
 * Turns the settings and counters of a machine into one flat session row, and writes such rows as
 * JSON or CSV. sessionRowOf takes the start time from the session number and derives the date from
 * it, so a session running past midnight belongs to the day it began. The JSON for model totals
 * adds probabilities worked out from the summed counts. The date helpers make and check the same
 * ten-character form.
 */
#include "files/session_row.h"

#include <algorithm>

#include "base/timetext.h"
#include "engine/stats.h"
#include "files/csv_export.h"

namespace kvr {

SessionRow sessionRowOf(const Settings& set, const State& st, int machine, int64_t endedMs) {
  SessionRow r;
  r.id = st.Session;
  r.machine = machine;
  r.started = sessionStartOf(st.Session);
  r.date = localDateOf(r.started);
  r.ended = endedMs;
  r.name = set.Name;
  r.maker = set.MakerName;
  r.model = set.MachineName;
  r.games = st.Games;
  r.big = st.BigCount;
  r.reg = st.RegCount;
  // There is one counter but two columns: it goes to at when the signal is on and the third pin is
  // assigned, otherwise to ct. The other column keeps its initial value.
  const bool byBoard = set.ATSignal && set.PinMap[2] != 0;
  (byBoard ? r.at : r.ct) = st.CTCount;
  r.medalsIn = st.In;
  r.medalsOut = st.Out;
  r.diff = st.Out - st.In;
  r.money = statf::money(st.In, st.Out, set.LendPrice, set.ExchPrice);
  r.maxGain = st.MaxGain;
  r.maxChain = st.MaxChain;
  // Starts from the run still in progress, so an unfinished one counts too: 300 games since the
  // last bonus against 120 and 250 in the history gives 300.
  int64_t hamari = st.GamesSince;
  for (const auto& b : st.History) hamari = std::max(hamari, b.G);
  r.maxHamari = hamari;
  // Bounded by both sizes, so neither array is read or written past its end.
  for (int k = 0; k < kPayoutColumns && k < kClasses; k++) r.c[k] = st.Payouts[k];
  return r;
}

std::string localDateOf(int64_t ms) { return localTimeText(ms, TimeFmt::DateTime).substr(0, 10); }

bool validDate(std::string_view d) {
  // The length is checked first because the lines below index up to d[9], and num relies on its
  // characters being digits.
  if (d.size() != 10 || d[4] != '-' || d[7] != '-') return false;
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (d[i] < '0' || d[i] > '9') return false;
  }
  auto num = [&](size_t at, size_t n) {
    int v = 0;
    for (size_t i = at; i < at + n; i++) v = v * 10 + (d[i] - '0');
    return v;
  };
  const int y = num(0, 4), m = num(5, 2), day = num(8, 2);
  if (y < 2000 || y > 2999 || m < 1 || m > 12 || day < 1) return false;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // For example 2024-02-29 passes with 28 + 1 days, while 2100-02-29 fails: 2100 divides by 100
  // but not by 400.
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return day <= kDays[m - 1] + (m == 2 && leap ? 1 : 0);
}

void to_json(nlohmann::ordered_json& j, const SessionRow& r) {
  j = nlohmann::ordered_json{{"id", r.id},          {"machine", r.machine},   {"date", r.date},
                             {"started", r.started}, {"ended", r.ended},       {"name", r.name},
                             {"maker", r.maker},     {"model", r.model},       {"games", r.games},
                             {"big", r.big},         {"reg", r.reg},           {"ct", r.ct},
                             {"at", r.at},           {"medalsIn", r.medalsIn}, {"medalsOut", r.medalsOut},
                             {"diff", r.diff},       {"money", r.money},       {"maxGain", r.maxGain},
                             {"maxChain", r.maxChain}, {"maxHamari", r.maxHamari}};
  j["c"] = r.c;
}

void to_json(nlohmann::ordered_json& j, const ModelTotals& t) {
  j = nlohmann::ordered_json{{"maker", t.maker},       {"model", t.model},
                             {"sessions", t.sessions}, {"games", t.games},
                             {"big", t.big},           {"reg", t.reg},
                             {"diff", t.diff},         {"bigProb", statf::prob(t.games, t.big)},
                             {"regProb", statf::prob(t.games, t.reg)},
                             {"combProb", statf::prob(t.games, t.big + t.reg)}};
  j["c"] = t.c;
  nlohmann::ordered_json probs = nlohmann::ordered_json::array();
  // One entry per class, in the order of "c", so both arrays share their index.
  for (int64_t n : t.c) probs.push_back(statf::prob(t.games, n));
  j["cProb"] = std::move(probs);
}

std::string sessionsCsv(const std::vector<SessionRow>& rows) {
  // The byte order mark lets spreadsheet programs such as Excel recognise the text as UTF-8.
  std::string out(csv::kBOM);
  std::vector<std::string> head = {"ID", "台", "日付", "開始", "終了", "データ名", "メーカー", "機種",
                                   "ゲーム数", "BIG", "REG", "CT", "AT", "IN", "OUT", "差枚",
                                   "収支", "最大獲得", "最大連チャン", "最大ハマリ"};
  // The last class is headed "or more", the others with their exact number.
  for (int k = 0; k < kPayoutColumns; k++) head.push_back(std::to_string(k) + (k + 1 < kPayoutColumns ? "枚" : "枚以上"));
  csv::appendRow(out, head);
  for (const auto& r : rows) {
    std::vector<std::string> f = {std::to_string(r.id), std::to_string(r.machine), r.date,
                                  csv::timeText(r.started), csv::timeText(r.ended), r.name, r.maker,
                                  r.model};
    // The order must match the headings: eight fields above, these twelve, then the payout
    // classes. A new column has to be added in both places.
    for (int64_t v : {r.games, r.big, r.reg, r.ct, r.at, r.medalsIn, r.medalsOut, r.diff, r.money,
                      r.maxGain, r.maxChain, r.maxHamari}) {
      f.push_back(std::to_string(v));
    }
    for (int64_t v : r.c) f.push_back(std::to_string(v));
    csv::appendRow(out, f);
  }
  return out;
}

}  // namespace kvr
