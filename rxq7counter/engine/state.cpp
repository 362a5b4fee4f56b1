/*
 * Converts the counting state and its list elements to and from JSON. Bonus and State each have
 * one field list that serves both directions, while the smaller records spell out their keys.
 * State has two written forms: to_json gives the full record and drops some empty keys, and
 * stateScalarsToJson skips the day lists but writes each remaining key. Decoding ends by forcing
 * the phase to one the engine knows.
 */
#include "engine/state.h"

#include "base/jsonio.h"

namespace kvr {

State cloneState(const State& s) { return s; }  // every list is held by value

namespace {

template <class B, class F>
void bonusFields(B& b, F&& f) {
  // The call order is the key order in the JSON. B is const Bonus when encoding and Bonus when
  // decoding, so the same list can read or assign.
  f("no", b.No);
  f("type", b.Type);
  f("typeNo", b.TypeNo);
  f("g", b.G);
  f("gain", b.Gain);
  f("ren", b.Ren);
  f("totalG", b.TotalG);
  f("counter", b.Counter);
  f("rate", b.Rate);
  f("bizRate", b.BizRate);
  f("money", b.Money);
  f("bbProb", b.BBProb);
  f("rbProb", b.RBProb);
  f("ctProb", b.CTProb);
  f("combProb", b.CombProb);
  f("bonusG", b.BonusG);
  f("start", b.Start);
  f("end", b.End);
}

// Fields of State in key order; the flag tells which keys are left out when empty.
template <class S, class F>
void stateFields(S& s, F&& f) {
  // The flag matters only to to_json; stateScalarsToJson and decodeFields ignore it. A new field
  // has to be added here to be saved and restored at all.
  f("running", s.Running, false);
  f("in", s.In, false);
  f("out", s.Out, false);
  f("normalIn", s.NormalIn, false);
  f("normalOut", s.NormalOut, false);
  f("games", s.Games, false);
  f("gamesSince", s.GamesSince, false);
  f("bigCount", s.BigCount, false);
  f("regCount", s.RegCount, false);
  f("ctCount", s.CTCount, false);
  f("chain", s.Chain, false);
  f("maxChain", s.MaxChain, false);
  f("maxGain", s.MaxGain, false);
  f("payouts", s.Payouts, false);
  f("countdownLeft", s.CountdownLeft, false);
  f("history", s.History, false);
  f("cycleCarry", s.CycleCarry, true);
  f("carryNoCycle", s.CarryNoCycle, true);
  f("carryTenjo", s.CarryTenjo, true);
  f("points", s.Points, false);
  f("startedAt", s.StartedAt, false);
  f("runStartedAt", s.RunStartedAt, true);
  f("phase", s.Phase, false);
  f("inCT", s.InCT, false);
  f("bonusIn", s.BonusIn, false);
  f("bonusOut", s.BonusOut, false);
  f("bonusG", s.BonusG, false);
  f("bonusStart", s.BonusStart, false);
  f("pendingG", s.PendingG, false);
  f("pendingRen", s.PendingRen, false);
  f("hadBonus", s.HadBonus, false);
  f("ctStartIn", s.CTStartIn, false);
  f("ctStartOut", s.CTStartOut, false);
  f("ctStartG", s.CTStartG, false);
  f("ctPendingG", s.CTPendingG, false);
  f("ctRecent", s.CTRecent, false);
  f("lastBonusEndGames", s.LastBonusEndGames, false);
  f("gcdLeft", s.GcdLeft, false);
  f("gcdLampLeft", s.GcdLampLeft, false);
  f("gcdTrig", s.GcdTrig, false);
  f("session", s.Session, true);
}

template <class T>
bool isEmptyValue(const T& v) {
  // The choice is made at compile time because numbers have no empty(). to_json tests its flag at
  // run time, so this gets compiled for the type of each field, fixed-size arrays and strings
  // included.
  if constexpr (std::is_same_v<T, bool>) {
    return !v;
  } else if constexpr (std::is_arithmetic_v<T>) {
    return v == 0;
  } else {
    return v.empty();
  }
}

}  // namespace

void to_json(nlohmann::ordered_json& j, const Bonus& b) {
  j = nlohmann::ordered_json::object();
  bonusFields(b, [&](const char* key, const auto& v) { j[key] = v; });
}

void to_json(nlohmann::ordered_json& j, const Point& p) {
  // The list of key and value pairs becomes a JSON object, and ordered_json keeps the keys in the
  // order given.
  j = nlohmann::ordered_json{{"g", p.G}, {"d", p.D}, {"k", p.K}, {"p", p.P}};
}

void to_json(nlohmann::ordered_json& j, const Event& e) {
  j = nlohmann::ordered_json{{"kind", e.Kind}, {"text", e.Text}};
  // Decoding into a new Event gives 0 back, since that is the member's initial value.
  if (e.P != 0) j["p"] = e.P;
}

void to_json(nlohmann::ordered_json& j, const CarryEnt& c) {
  j = nlohmann::ordered_json{{"type", c.Type}, {"g", c.G}};
}

void to_json(nlohmann::ordered_json& j, const State& s) {
  j = nlohmann::ordered_json::object();
  stateFields(s, [&](const char* key, const auto& v, bool omitEmpty) {
    // Leaves before j[key] is touched, because merely indexing would create the key with a null
    // value.
    if (omitEmpty && isEmptyValue(v)) return;
    using V = std::decay_t<decltype(v)>;
    // Only std::vector takes this branch. The fixed-size payouts and countdownLeft arrays go
    // through the plain assignment below.
    if constexpr (jsonio::detail::isVector<V>::value) {
      // An empty list is written as [], never as null.
      nlohmann::ordered_json arr = nlohmann::ordered_json::array();
      for (const auto& e : v) arr.push_back(e);
      j[key] = std::move(arr);
    } else {
      j[key] = v;
    }
  });
}

void stateScalarsToJson(nlohmann::ordered_json& j, const State& s) {
  j = nlohmann::ordered_json::object();
  // Ignoring the flag is what makes a change record complete: if carryTenjo went from true to
  // false and the key were dropped, replaying the record would leave the old true in place.
  stateFields(s, [&](const char* key, const auto& v, bool) {
    using V = std::decay_t<decltype(v)>;
    // This test comes before the general one, which would skip ctRecent along with the day lists,
    // as it is a vector too.
    if constexpr (std::is_same_v<V, std::vector<int64_t>>) {
      j[key] = v;  // ctRecent: a short window
    } else if constexpr (!jsonio::detail::isVector<V>::value) {
      j[key] = v;
    }
  });
}

void decodeFields(jsonio::Decoder& d, Bonus& b) {
  bonusFields(b, [&](const char* key, auto& v) { d.field(key, v); });
}

void decodeFields(jsonio::Decoder& d, Point& p) {
  // A point without "p" keeps the -1 its member starts with, meaning that it is not a classified
  // game.
  d.field("g", p.G).field("d", p.D).field("k", p.K).field("p", p.P);
}

void decodeFields(jsonio::Decoder& d, Event& e) {
  d.field("kind", e.Kind).field("text", e.Text).field("p", e.P);
}

void decodeFields(jsonio::Decoder& d, CarryEnt& c) { d.field("type", c.Type).field("g", c.G); }

void decodeFields(jsonio::Decoder& d, State& s) {
  // An absent key leaves the field as it was, so text from to_json belongs in a fresh State;
  // otherwise an old carryTenjo or session could survive.
  stateFields(s, [&](const char* key, auto& v, bool) { d.field(key, v); });
  // The engine knows three phases; anything else read from a file counts as none running.
  if (s.Phase != kPhaseBig && s.Phase != kPhaseReg) s.Phase = kPhaseNormal;
}

}  // namespace kvr
