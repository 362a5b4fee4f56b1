// A model's published odds per setting (its setting table) and the estimate of the setting that a
// day's counts give.
//
// A table names 2..8 settings and has one row per counted outcome ("big", "reg" or "class:K" for
// payout class K of 1..16), each row one 1/x denominator per setting; an optional prior weighs the
// settings (uniform when absent). Its JSON form, inside the settings as "settingTable":
//
//   {"names": ["1", "2", "6"],
//    "rows": [{"what": "big", "x": [287.4, 273.1, 240.9]}, {"what": "class:8", "x": [6.5, 6.4, 6.0]}],
//    "prior": [1, 1, 1]}
//
// The empty object {} stands for "no table". A table that breaks a rule is refused whole with a
// text for the player, and whatever table was there stays.
//
// The estimate treats every normal game as a draw of each row's outcome with probability 1/x, so
// setting s has the log-likelihood sum over rows of n·ln(1/x) + (G − n)·ln(1 − 1/x), and the
// posterior is proportional to prior × exp(log-likelihood), normalised in log space.
#pragma once

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kvr {

namespace jsonio {
class Decoder;
}

inline constexpr size_t kMinSettings = 2;
inline constexpr size_t kMaxSettings = 8;
inline constexpr size_t kMaxSettingNameChars = 16;

struct SettingRow {
  std::string What;       // "big", "reg" or "class:K"
  std::vector<double> X;  // 1/x denominator per setting
  bool operator==(const SettingRow&) const = default;
};

struct SettingTable {
  std::vector<std::string> Names;  // empty: no table
  std::vector<SettingRow> Rows;
  std::vector<double> Prior;       // empty: uniform
  bool empty() const { return Names.empty(); }
  bool operator==(const SettingTable&) const = default;
};

// Checks a JSON value against the rules above and gives the table, or a text for the player.
[[nodiscard]] std::string parseSettingTable(const nlohmann::json& j, SettingTable& out);

// The JSON form; {} for no table.
void to_json(nlohmann::ordered_json& j, const SettingTable& t);

// Decodes the optional key onto t: absent or null keeps t, a table that breaks a rule keeps t and
// is reported through the decoder.
void decodeSettingTable(jsonio::Decoder& d, const char* key, SettingTable& t);

// The counts the estimate reads.
struct SettingCounts {
  int64_t games = 0;
  int64_t big = 0;
  int64_t reg = 0;
  std::array<int64_t, 17> payouts{};
  bool operator==(const SettingCounts&) const = default;
};

// The estimate as the statistics carry it.
struct SettingEst {
  std::vector<std::string> Names;
  std::vector<double> Post;        // posterior per setting, summing to 1
  int64_t Best = 0;                // index of the largest (the first of equals)
  std::optional<double> Expected;  // posterior mean when every name is a number
  bool operator==(const SettingEst&) const = default;
};

void to_json(nlohmann::ordered_json& j, const SettingEst& e);

// A table made ready for estimating: logarithms and names' numbers worked out once.
class SettingModel {
 public:
  explicit SettingModel(const SettingTable& t);
  const SettingTable& table() const { return table_; }
  SettingEst estimate(const SettingCounts& c) const;

 private:
  struct Row {
    int what;  // -2 big, -1 reg, else payout class
    std::vector<double> hit, miss;  // ln(1/x), ln(1 − 1/x) per setting
  };
  SettingTable table_;
  std::vector<Row> rows_;
  std::vector<double> logPrior_;  // −inf for a weight of 0
  std::optional<std::vector<double>> values_;  // the names as numbers
};

// The estimate of one table for one set of counts (builds the model each time).
SettingEst estimateSetting(const SettingTable& t, const SettingCounts& c);

// A machine's estimate between snapshots: the table's model, and the last estimate, shared by
// every snapshot until the table or the counts change (they change once a game, the snapshots
// follow every medal).
class SettingCache {
 public:
  std::shared_ptr<const SettingEst> estimate(const SettingTable& t, const SettingCounts& c);

 private:
  std::optional<SettingModel> model_;
  SettingCounts counts_;
  std::shared_ptr<const SettingEst> last_;
};

}  // namespace kvr
