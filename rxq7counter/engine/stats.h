// The statistics snapshot the pages and the ranking client read, the shared per-model records,
// and the machine's cache for the chain difference.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "engine/setting_table.h"

namespace kvr {

namespace jsonio {
class Decoder;
}

// One machine's statistics at one moment (JSON keys in declaration order).
struct Stats {
  int64_t ID = 0;
  std::string Name;
  bool Running = false;
  bool Connected = false;  // filled by the application
  std::string Port;        // filled by the application
  int64_t Games = 0;
  int64_t GamesSince = 0;
  int64_t BigCount = 0;
  int64_t RegCount = 0;
  int64_t CTCount = 0;
  int64_t BonusTotal = 0;
  double BBProb = 0;
  double RBProb = 0;
  double CTProb = 0;
  double CombProb = 0;
  int64_t In = 0;
  int64_t Out = 0;
  int64_t Diff = 0;
  double Rate = 0;
  double BizRate = 0;
  int64_t Money = 0;
  int64_t MaxGain = 0;
  int64_t MaxChain = 0;
  int64_t Chain = 0;
  std::string Phase;
  bool InCT = false;
  int64_t BonusGain = 0;
  int64_t BonusG = 0;
  double Base = 0;
  std::array<int64_t, 17> Payouts{};
  std::array<int64_t, 17> CountdownLeft{};
  int64_t NormalIn = 0;
  int64_t NormalOut = 0;
  int64_t StartedAt = 0;
  int64_t RunStartedAt = 0;
  uint32_t RawIn = 0;
  uint32_t RawOut = 0;
  bool SigBig = false;
  bool SigReg = false;
  int64_t MaxHamari = 0;
  int64_t RenDiff = 0;
  int64_t RenDiffMax = 0;
  int64_t GcdLeft = 0;
  bool GcdOn = false;
  int64_t GcdTrig = 0;
  std::string MachineName;
  std::string MakerName;
  std::array<bool, 3> PinSt{};
  int64_t RankDiff = 0;   // filled by the ranking client
  int64_t RankGames = 0;
  int64_t RankBonus = 0;
  int64_t RankHamari = 0;
  std::array<int64_t, 4> RankModel{};
  std::string RankModelName;
  std::shared_ptr<const kvr::SettingEst> SettingEst;  // only with a setting table
};

void to_json(nlohmann::ordered_json& j, const Stats& s);

// Application-wide records shared by the four machines (file records.json).
struct Records {
  std::map<std::string, int64_t> RenDiffMax;  // record key -> best settled chain difference
  bool Dirty = false;                          // not serialised
};

void to_json(nlohmann::ordered_json& j, const Records& r);
void decodeFields(jsonio::Decoder& d, Records& r);

// Where the bonuses start along the graph, so that refilling the chain-start difference reads
// only the points added since the last refill instead of walking a whole day's graph.
//
// Points are only ever appended (a bonus's moving point changes its difference in place, never
// its kind), except when the state is replaced: a reset or a load raises the epoch or changes
// StartedAt, and a BIG whose JAC REG follows is restored from the snapshot taken at its end. So
// the index keeps only what lies before the snapshot's last point and starts over when the epoch,
// StartedAt or a shrunk graph say the points were replaced.
struct bonusIndex {
  int64_t epoch = -1;
  int64_t started = 0;
  size_t len = 0;            // points indexed
  int64_t prev = 0;          // kind carried to point len (0 unless BIG/REG)
  std::vector<size_t> starts;  // point index of the start of bonus 0, 1, 2, ...
};

// Cache of the chain-start difference used by Machine::RenDiff.
struct rdCache {
  int64_t epoch = 0;
  int64_t k = 0;        // chain start index
  int64_t nh = 0;       // number of non-CT history entries
  int64_t started = 0;  // StartedAt
  bool ok = false;      // a start difference was found
  int64_t d = 0;        // difference at the chain start
  bonusIndex walk;      // how the graph was walked (no influence on when d is recomputed)
};

// Kinds 1 (BIG) and 2 (REG) of a graph point are bonus points.
inline bool isBonusPoint(int64_t kind) { return kind == 1 || kind == 2; }

// The formulas behind the snapshot, on plain numbers so the history columns, the export and the
// snapshot share them.
namespace statf {

// games / n, the "1/x" denominator; 0 when n <= 0.
double prob(int64_t games, int64_t n);
// Out / In * 100; 0 when nothing went in.
double rate(int64_t in, int64_t out);
// (Out * exch) / (lend * In) * 100; 0 when nothing went in or lend is 0.
double bizRate(int64_t in, int64_t out, double lendPrice, double exchPrice);
// Out * exch - In * lend in yen, rounded half away from zero (saturated at the int64 range; a
// result that is not a number gives 0).
int64_t money(int64_t in, int64_t out, double lendPrice, double exchPrice);
// Normal games per 50 medals lost; 0 unless the normal phase lost medals.
double base(int64_t games, int64_t normalIn, int64_t normalOut);
// The record key of a model: trimmed maker and model joined by the full-width solidus, or
// "（機種未設定）" when both are empty.
std::string recKey(std::string_view makerName, std::string_view machineName);

}  // namespace statf

}  // namespace kvr
