// The statistics snapshot, the history-entry statistics, the chain difference with its cache and
// the per-model records.
#include "engine/stats.h"

#include <cmath>
#include <limits>

#include "jsonio.h"
#include "utf8.h"

namespace kvr {

namespace statf {

double prob(int64_t games, int64_t n) {
  if (n <= 0) return 0;
  return static_cast<double>(games) / static_cast<double>(n);
}

double rate(int64_t in, int64_t out) {
  if (in == 0) return 0;
  return static_cast<double>(out) / static_cast<double>(in) * 100;
}

double bizRate(int64_t in, int64_t out, double lendPrice, double exchPrice) {
  if (in == 0 || lendPrice == 0) return 0;
  return (static_cast<double>(out) * exchPrice) / (lendPrice * static_cast<double>(in)) * 100;
}

int64_t money(int64_t in, int64_t out, double lendPrice, double exchPrice) {
  double v = std::round(static_cast<double>(out) * exchPrice - static_cast<double>(in) * lendPrice);
  if (std::isnan(v)) return 0;
  // 2^63 is exactly representable; casting anything at or beyond it would be undefined.
  if (v >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
  if (v < -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(v);
}

double base(int64_t games, int64_t normalIn, int64_t normalOut) {
  // In double: the difference of two hostile int64 counters may not fit an int64.
  double d = static_cast<double>(normalIn) - static_cast<double>(normalOut);
  if (d <= 0) return 0;
  return static_cast<double>(games) * 50 / d;
}

std::string recKey(std::string_view makerName, std::string_view machineName) {
  std::string maker = utf8::trimSpace(makerName);
  std::string model = utf8::trimSpace(machineName);
  if (maker.empty() && model.empty()) return "（機種未設定）";
  return maker + "／" + model;
}

}  // namespace statf

void to_json(nlohmann::ordered_json& j, const Stats& s) {
  j = nlohmann::ordered_json::object();
  j["id"] = s.ID;
  j["name"] = s.Name;
  j["running"] = s.Running;
  j["connected"] = s.Connected;
  j["port"] = s.Port;
  j["games"] = s.Games;
  j["gamesSince"] = s.GamesSince;
  j["bigCount"] = s.BigCount;
  j["regCount"] = s.RegCount;
  j["ctCount"] = s.CTCount;
  j["bonusTotal"] = s.BonusTotal;
  j["bbProb"] = s.BBProb;
  j["rbProb"] = s.RBProb;
  j["ctProb"] = s.CTProb;
  j["combProb"] = s.CombProb;
  j["in"] = s.In;
  j["out"] = s.Out;
  j["diff"] = s.Diff;
  j["rate"] = s.Rate;
  j["bizRate"] = s.BizRate;
  j["money"] = s.Money;
  j["maxGain"] = s.MaxGain;
  j["maxChain"] = s.MaxChain;
  j["chain"] = s.Chain;
  j["phase"] = s.Phase;
  j["inCT"] = s.InCT;
  j["bonusGain"] = s.BonusGain;
  j["bonusG"] = s.BonusG;
  j["base"] = s.Base;
  j["payouts"] = s.Payouts;
  j["countdownLeft"] = s.CountdownLeft;
  j["normalIn"] = s.NormalIn;
  j["normalOut"] = s.NormalOut;
  j["startedAt"] = s.StartedAt;
  j["runStartedAt"] = s.RunStartedAt;
  j["rawIn"] = s.RawIn;
  j["rawOut"] = s.RawOut;
  j["sigBig"] = s.SigBig;
  j["sigReg"] = s.SigReg;
  j["maxHamari"] = s.MaxHamari;
  j["renDiff"] = s.RenDiff;
  j["renDiffMax"] = s.RenDiffMax;
  j["gcdLeft"] = s.GcdLeft;
  j["gcdOn"] = s.GcdOn;
  j["gcdTrig"] = s.GcdTrig;
  j["machineName"] = s.MachineName;
  j["makerName"] = s.MakerName;
  j["pinSt"] = s.PinSt;
  j["rankDiff"] = s.RankDiff;
  j["rankGames"] = s.RankGames;
  j["rankBonus"] = s.RankBonus;
  j["rankHamari"] = s.RankHamari;
  j["rankModel"] = s.RankModel;
  j["rankModelName"] = s.RankModelName;
}

void to_json(nlohmann::ordered_json& j, const Records& r) {
  j = nlohmann::ordered_json::object();
  j["renDiffMax"] = nlohmann::ordered_json::object();
  for (const auto& [k, v] : r.RenDiffMax) j["renDiffMax"][k] = v;
}

void decodeFields(jsonio::Decoder& d, Records& r) { d.field("renDiffMax", r.RenDiffMax); }

}  // namespace kvr
