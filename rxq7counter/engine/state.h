// One machine's persistent counting state and its list elements, with their JSON forms (keys in
// declaration order; the keys marked "omitted when empty" are left out when false, zero or empty).
#pragma once

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/settings.h"

namespace kvr {

namespace jsonio {
class Decoder;
}

// One bonus history entry (BIG, REG or CT).
struct Bonus {
  int64_t No = 0;      // 1-based position in History
  std::string Type;    // "BIG", "REG" or "CT"
  int64_t TypeNo = 0;  // running number of this type
  int64_t G = 0;       // normal games before it
  int64_t Gain = 0;
  int64_t Ren = 0;     // chain position; 0 for CT
  int64_t TotalG = 0;  // Games at its end
  int64_t Counter = 0; // Out - In at its end
  double Rate = 0;
  double BizRate = 0;
  int64_t Money = 0;
  double BBProb = 0;
  double RBProb = 0;
  double CTProb = 0;
  double CombProb = 0;
  int64_t BonusG = 0;  // games inside it
  int64_t Start = 0;   // epoch ms; 0 for CT
  int64_t End = 0;     // epoch ms
};

// Graph point kinds.
inline constexpr int64_t kPointNormal = 0;
inline constexpr int64_t kPointBig = 1;
inline constexpr int64_t kPointReg = 2;
inline constexpr int64_t kPointCT = 3;

// One point of the difference graph.
struct Point {
  int64_t G = 0;   // Games at the point
  int64_t D = 0;   // Out - In at the point
  int64_t K = 0;   // kind (above)
  int64_t P = -1;  // medals paid in the game; -1 when the point is not a classified game
};

// One machine event waiting for the event stream. P is omitted from JSON when 0.
struct Event {
  std::string Kind;  // "countdown", "big", "reg", "bonusEnd", "ct", "info"
  std::string Text;
  int64_t P = 0;
};

// One history entry carried over a reset.
struct CarryEnt {
  std::string Type;  // "BIG", "REG", "CT" or "CARRY"
  int64_t G = 0;
};

struct State {
  bool Running = false;
  int64_t In = 0;
  int64_t Out = 0;
  int64_t NormalIn = 0;
  int64_t NormalOut = 0;
  int64_t Games = 0;
  int64_t GamesSince = 0;
  int64_t BigCount = 0;
  int64_t RegCount = 0;
  int64_t CTCount = 0;
  int64_t Chain = 0;
  int64_t MaxChain = 0;
  int64_t MaxGain = 0;
  std::array<int64_t, kClasses> Payouts{};
  std::array<int64_t, kClasses> CountdownLeft{};
  std::vector<Bonus> History;
  std::vector<CarryEnt> CycleCarry;  // omitted when empty
  bool CarryNoCycle = false;         // omitted when false
  bool CarryTenjo = false;           // omitted when false
  std::vector<Point> Points;
  int64_t StartedAt = 0;
  int64_t RunStartedAt = 0;  // omitted when 0
  std::string Phase = "normal";  // "normal", "big" or "reg"
  bool InCT = false;
  int64_t BonusIn = 0;
  int64_t BonusOut = 0;
  int64_t BonusG = 0;
  int64_t BonusStart = 0;
  int64_t PendingG = 0;
  int64_t PendingRen = 0;
  bool HadBonus = false;
  int64_t CTStartIn = 0;
  int64_t CTStartOut = 0;
  int64_t CTStartG = 0;
  int64_t CTPendingG = 0;
  std::vector<int64_t> CTRecent;
  int64_t LastBonusEndGames = 0;
  int64_t GcdLeft = 0;
  int64_t GcdLampLeft = 0;
  int64_t GcdTrig = 0;
  // The archive's session this record counts (app/history.h); 0, and omitted, before its first
  // count. The engine never reads it; a reset starts the next record without one.
  int64_t Session = 0;
};

// Phase names.
inline constexpr const char* kPhaseNormal = "normal";
inline constexpr const char* kPhaseBig = "big";
inline constexpr const char* kPhaseReg = "reg";

// A deep copy (the lists are copied, never shared).
State cloneState(const State& s);

void to_json(nlohmann::ordered_json& j, const Bonus& b);
void to_json(nlohmann::ordered_json& j, const Point& p);
void to_json(nlohmann::ordered_json& j, const Event& e);
void to_json(nlohmann::ordered_json& j, const CarryEnt& c);
void to_json(nlohmann::ordered_json& j, const State& s);
// The state without its day lists (history, points, cycleCarry), every key written even when
// empty, so decoding it onto a state replaces every field but those three lists. A change record
// of the autosave journal (app/journal.h) carries it whole.
void stateScalarsToJson(nlohmann::ordered_json& j, const State& s);
void decodeFields(jsonio::Decoder& d, Bonus& b);
void decodeFields(jsonio::Decoder& d, Point& p);
void decodeFields(jsonio::Decoder& d, Event& e);
void decodeFields(jsonio::Decoder& d, CarryEnt& c);
void decodeFields(jsonio::Decoder& d, State& s);

}  // namespace kvr
