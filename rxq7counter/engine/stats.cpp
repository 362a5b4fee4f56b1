// The statistics snapshot, the history-entry statistics, the chain difference with its cache and
// the per-model records.
#include "engine/stats.h"

#include <algorithm>

#include <cmath>
#include <limits>

#include "base/jsonio.h"
#include "base/utf8.h"
#include "engine/machine.h"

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
  double v = static_cast<double>(out) * exchPrice - static_cast<double>(in) * lendPrice;
  if (std::isnan(v)) return 0;
  // Prices are decimal (29.83 yen), so a true half often arrives a few ulps off (2150 medals at
  // 29.83 give 64134.49999999999, not 64134.5): a fraction that close to one half is a half.
  const double whole = std::trunc(v);
  const double tol = std::max(1e-7, std::fabs(v) * 4e-15);
  if (std::isfinite(v) && std::fabs(std::fabs(v - whole) - 0.5) <= tol) {
    v = whole + (v < 0 ? -1.0 : 1.0);
  } else {
    v = std::round(v);
  }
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

namespace {

bool isChainEntry(const Bonus& b) { return b.Type != "CT"; }

// The non-CT history entry at position idx (0-based among non-CT entries), or nullptr.
const Bonus* chainEntry(const std::vector<Bonus>& h, int64_t idx) {
  int64_t i = 0;
  for (const auto& b : h) {
    if (!isChainEntry(b)) continue;
    if (i == idx) return &b;
    i++;
  }
  return nullptr;
}

// Whether point p starts a bonus, given the kind carried from the point before it: a point of
// kind BIG or REG whose kind differs from the previous point's (non-bonus points count as 0).
inline bool startsBonus(const Point& p, int64_t prev) { return isBonusPoint(p.K) && p.K != prev; }
inline int64_t carriedKind(const Point& p) { return isBonusPoint(p.K) ? p.K : 0; }

// The difference at the start of bonus number idx (0-based) along the graph, walking it whole.
bool bonusStartDiff(const std::vector<Point>& pts, int64_t idx, int64_t& d) {
  int64_t prev = 0;
  int64_t next = 0;
  for (const auto& p : pts) {
    if (startsBonus(p, prev)) {
      if (next == idx) {
        d = p.D;
        return true;
      }
      next++;
    }
    prev = carriedKind(p);
  }
  return false;
}

// The same through the machine's bonus index, which is brought up to date first; the answer is
// always that of a whole walk.
bool indexedStartDiff(bonusIndex& w, const State& st, int64_t epoch, size_t frozen, int64_t idx,
                      int64_t& d) {
  const std::vector<Point>& pts = st.Points;
  if (w.epoch != epoch || w.started != st.StartedAt || w.len > pts.size()) {
    w = bonusIndex{};
    w.epoch = epoch;
    w.started = st.StartedAt;
  }
  for (size_t i = w.len; i < pts.size(); i++) {
    if (startsBonus(pts[i], w.prev)) w.starts.push_back(i);
    w.prev = carriedKind(pts[i]);
  }
  w.len = pts.size();
  bool found = false;
  if (idx >= 0 && static_cast<size_t>(idx) < w.starts.size()) {
    d = pts[w.starts[static_cast<size_t>(idx)]].D;
    found = true;
  }
  // Keep only the points a restore cannot take back.
  if (frozen < w.len) {
    w.len = frozen;
    while (!w.starts.empty() && w.starts.back() >= frozen) w.starts.pop_back();
    w.prev = frozen > 0 ? carriedKind(pts[frozen - 1]) : 0;
  }
  return found;
}

// The chain-start difference: from the graph, else from the entry itself (its difference at the
// end less its gain). False when neither is known.
bool chainStartDiff(bool fromGraph, int64_t graphD, const State& st, int64_t start, int64_t n,
                    int64_t& d) {
  if (fromGraph) {
    d = graphD;
    return true;
  }
  if (start < n) {
    const Bonus* b = chainEntry(st.History, start);
    if (b != nullptr) {
      d = b->Counter - b->Gain;
      return true;
    }
  }
  d = 0;
  return false;
}

}  // namespace

kvr::Stats Machine::Stats() {
  const State& st = St;
  kvr::Stats s;
  s.ID = ID;
  s.Name = Set.Name;
  s.Running = st.Running;
  s.Games = st.Games;
  s.GamesSince = st.GamesSince;
  s.BigCount = st.BigCount;
  s.RegCount = st.RegCount;
  s.CTCount = st.CTCount;
  s.BonusTotal = st.BigCount + st.RegCount;
  s.BBProb = statf::prob(st.Games, st.BigCount);
  s.RBProb = statf::prob(st.Games, st.RegCount);
  s.CTProb = statf::prob(st.Games, st.CTCount);
  s.CombProb = statf::prob(st.Games, st.BigCount + st.RegCount);
  s.In = st.In;
  s.Out = st.Out;
  s.Diff = st.Out - st.In;
  s.Rate = statf::rate(st.In, st.Out);
  s.BizRate = statf::bizRate(st.In, st.Out, Set.LendPrice, Set.ExchPrice);
  s.Money = statf::money(st.In, st.Out, Set.LendPrice, Set.ExchPrice);
  s.MaxGain = st.MaxGain;
  s.MaxChain = st.MaxChain;
  s.Chain = st.Chain;
  s.Phase = st.Phase;
  s.InCT = st.InCT;
  if (inBonus()) {
    s.BonusGain = Set.GainMode == "out" ? st.Out - st.BonusOut
                                        : (st.Out - st.BonusOut) - (st.In - st.BonusIn);
  }
  s.BonusG = st.BonusG;
  s.Base = statf::base(st.Games, st.NormalIn, st.NormalOut);
  s.Payouts = st.Payouts;
  s.CountdownLeft = st.CountdownLeft;
  s.NormalIn = st.NormalIn;
  s.NormalOut = st.NormalOut;
  s.StartedAt = st.StartedAt;
  s.RunStartedAt = st.RunStartedAt;
  s.RawIn = Raw.In;
  s.RawOut = Raw.Out;
  s.SigBig = Raw.BigSt;
  s.SigReg = Raw.RegSt;
  int64_t hamari = st.GamesSince;
  for (const auto& b : st.History) hamari = std::max(hamari, b.G);
  s.MaxHamari = hamari;
  s.RenDiff = RenDiff();
  s.RenDiffMax = renRecord();
  if (Set.GcdEnable) {
    s.GcdLeft = st.GcdLeft;
    s.GcdOn = st.GcdLeft > 0 || st.GcdLampLeft > 0;
    s.GcdTrig = st.GcdTrig;
  }
  s.MachineName = Set.MachineName;
  s.MakerName = Set.MakerName;
  s.PinSt = PinSt;
  if (!Set.Table.empty()) {
    s.SettingEst = settingCache.estimate(Set.Table, {st.Games, st.BigCount, st.RegCount, st.Payouts});
  }
  return s;
}

void Machine::fillBonusStats(Bonus& b) const {
  const State& st = St;
  b.TotalG = st.Games;
  b.Counter = st.Out - st.In;
  b.Rate = statf::rate(st.In, st.Out);
  b.BizRate = statf::bizRate(st.In, st.Out, Set.LendPrice, Set.ExchPrice);
  b.Money = statf::money(st.In, st.Out, Set.LendPrice, Set.ExchPrice);
  b.BBProb = statf::prob(st.Games, st.BigCount);
  b.RBProb = statf::prob(st.Games, st.RegCount);
  b.CTProb = statf::prob(st.Games, st.CTCount);
  b.CombProb = statf::prob(st.Games, st.BigCount + st.RegCount);
}

std::string Machine::RecKey() const { return statf::recKey(Set.MakerName, Set.MachineName); }

namespace {

// The number of history entries that take part in chains, and the newest of them (or nullptr).
int64_t chainEntries(const State& st, const Bonus*& last) {
  int64_t n = 0;
  last = nullptr;
  for (const auto& b : st.History) {
    if (!isChainEntry(b)) continue;
    n++;
    last = &b;
  }
  return n;
}

}  // namespace

int64_t Machine::RenDiff() {
  const State& st = St;
  const Bonus* last = nullptr;
  const int64_t n = chainEntries(st, last);
  const bool bonus = inBonus();
  const int64_t total = n + (bonus ? 1 : 0);
  if (total == 0) return 0;
  int64_t ren;
  if (bonus) {
    ren = std::max<int64_t>(st.Chain, 1);
  } else {
    ren = (last == nullptr || last->Ren <= 0) ? 1 : last->Ren;
  }
  const int64_t start = std::max<int64_t>(total - ren, 0);

  int64_t d;
  if (rdc.ok && rdc.epoch == Epoch && rdc.started == st.StartedAt && rdc.k == start && rdc.nh == n) {
    d = rdc.d;
  } else {
    // A restore can take the graph back to the points of the snapshot of the last BIG end.
    const size_t frozen = bigSnap ? std::min(bigSnap->Points.size(), st.Points.size()) : st.Points.size();
    int64_t graphD = 0;
    const bool onGraph = indexedStartDiff(rdc.walk, st, Epoch, frozen, start, graphD);
    const bool found = chainStartDiff(onGraph, graphD, st, start, n, d);
    rdc.epoch = Epoch;
    rdc.k = start;
    rdc.nh = n;
    rdc.started = st.StartedAt;
    rdc.ok = found;
    rdc.d = d;
  }

  int64_t cur = st.Out - st.In;
  if (!bonus && last != nullptr && st.GamesSince > Set.RenG) cur = last->Counter;
  return cur - d;
}

std::pair<int64_t, bool> Machine::settledRenDiff() const {
  const State& st = St;
  const Bonus* last = nullptr;
  const int64_t n = chainEntries(st, last);
  if (n == 0) return {0, false};
  const int64_t ren = std::max<int64_t>(last->Ren, 1);
  const int64_t start = std::max<int64_t>(0, n - ren);
  int64_t graphD = 0;
  const bool onGraph = bonusStartDiff(st.Points, start, graphD);
  int64_t d;
  chainStartDiff(onGraph, graphD, st, start, n, d);
  return {last->Counter - d, true};
}

int64_t Machine::renRecord() const {
  if (Rec == nullptr) return 0;
  auto it = Rec->RenDiffMax.find(RecKey());
  return it == Rec->RenDiffMax.end() ? 0 : it->second;
}

void Machine::UpdateRecord() {
  if (Rec == nullptr) return;
  const auto nh = static_cast<int64_t>(St.History.size());
  if (nh == recNH) return;
  recNH = nh;
  auto [v, ok] = settledRenDiff();
  if (!ok) return;
  auto [it, inserted] = Rec->RenDiffMax.try_emplace(RecKey(), v);
  if (inserted || v > it->second) {
    it->second = v;
    Rec->Dirty = true;
  }
}

void Machine::ClearRecord() {
  if (Rec == nullptr) return;
  if (Rec->RenDiffMax.erase(RecKey()) > 0) Rec->Dirty = true;
}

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
  if (s.SettingEst) j["settingEst"] = *s.SettingEst;
}

void to_json(nlohmann::ordered_json& j, const Records& r) {
  j = nlohmann::ordered_json::object();
  j["renDiffMax"] = nlohmann::ordered_json::object();
  for (const auto& [k, v] : r.RenDiffMax) j["renDiffMax"][k] = v;
}

void decodeFields(jsonio::Decoder& d, Records& r) { d.field("renDiffMax", r.RenDiffMax); }

}  // namespace kvr
