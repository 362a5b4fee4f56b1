/*
 * Reads, writes and evaluates setting tables. Parsing fills a local table and hands it over only
 * when every rule holds, and the estimate leans on those rules: equal row lengths, denominators
 * above 1 and at least one positive prior weight. SettingModel turns the checked table into
 * logarithms once, estimate adds them up weighted by the counts and normalises the result, and
 * SettingCache keeps both the model and its last result until the table or the counts differ.
 */
#include "engine/setting_table.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "base/jsonio.h"
#include "base/utf8.h"

namespace kvr {

namespace {

// Texts for the player.
constexpr const char* kErrNotObject = "設定判別表はオブジェクトで指定してください";
constexpr const char* kErrNames = "設定判別表の設定名は2〜8個、それぞれ1〜16文字の文字で指定してください";
constexpr const char* kErrRows = "設定判別表には1行以上の行（big、reg、class:1〜class:16）が必要です";
constexpr const char* kErrWhat = "の種類は big、reg、class:1〜class:16 のどれかです";
constexpr const char* kErrTwice = "の種類は2度目です（種類ごとに1行）";
constexpr const char* kErrLength = "の分母の数が設定の数と合いません";
constexpr const char* kErrNumber = "の分母は数で指定してください";
constexpr const char* kErrAboveOne = "の分母は1より大きい数にしてください";
constexpr const char* kErrPrior = "設定判別表の事前の重みは設定ごとに0以上の数で、すべてを0にはできません";

// These codes are negative so that they cannot collide with payout classes, which whatOf returns
// as their own number 1..16.
constexpr int kWhatBig = -2;
constexpr int kWhatReg = -1;
constexpr int kWhatNone = -3;

// -2 big, -1 reg, K for "class:K" with K in 1..16, kWhatNone otherwise.
int whatOf(const std::string& w) {
  if (w == "big") return kWhatBig;
  if (w == "reg") return kWhatReg;
  const std::string_view pre = "class:";
  // One or two characters must follow the prefix, so "class:" and "class:123" are refused before
  // any number is read.
  if (w.size() <= pre.size() || w.size() > pre.size() + 2 || w.compare(0, pre.size(), pre) != 0) {
    return kWhatNone;
  }
  int k = 0;
  const char* first = w.data() + pre.size();
  const char* last = w.data() + w.size();
  auto [p, ec] = std::from_chars(first, last, k);
  // The whole rest must be digits: "class:4x" stops short of last, and "class:-1" parses but falls
  // below 1. Refusing a leading zero leaves each class a single spelling.
  if (ec != std::errc() || p != last || *first == '0' || k < 1 || k > 16) return kWhatNone;
  return k;
}

// The text with every invalid UTF-8 sequence as U+FFFD (so it reads back as it was written), and
// its number of characters.
std::string validText(std::string_view s, size_t& chars) {
  std::string out;
  chars = 0;
  for (size_t i = 0, len = 0; i < s.size(); i += len) {
    utf8::append(out, utf8::decode(s, i, len));
    chars++;
  }
  return out;
}

// Rows are numbered from 1 for the player, so index 0 gives "1行目".
std::string rowLabel(size_t i) { return "設定判別表の" + std::to_string(i + 1) + "行目"; }

std::string parseNames(const nlohmann::json& j, std::vector<std::string>& out) {
  if (!j.is_array() || j.size() < kMinSettings || j.size() > kMaxSettings) return kErrNames;
  for (const auto& n : j) {
    if (!n.is_string()) return kErrNames;
    size_t chars = 0;
    // Trimmed first, then measured in characters rather than bytes: "低" counts as 1, and a name of
    // blanks alone is refused as empty.
    std::string name = validText(utf8::trimSpace(n.get_ref<const std::string&>()), chars);
    if (name.empty() || chars > kMaxSettingNameChars) return kErrNames;
    out.push_back(std::move(name));
  }
  return "";
}

std::string parseRow(const nlohmann::json& j, size_t i, size_t settings, std::vector<int>& seen,
                     SettingRow& out) {
  const std::string label = rowLabel(i);
  if (!j.is_object()) return label + kErrWhat;
  auto w = j.find("what");
  if (w == j.end() || !w->is_string()) return label + kErrWhat;
  out.What = w->get<std::string>();
  const int what = whatOf(out.What);
  if (what == kWhatNone) return label + kErrWhat;
  if (std::find(seen.begin(), seen.end(), what) != seen.end()) return label + kErrTwice;
  seen.push_back(what);
  auto x = j.find("x");
  if (x == j.end() || !x->is_array()) return label + kErrNumber;
  // The estimate indexes every row by setting, so a row must have exactly one denominator per
  // name.
  if (x->size() != settings) return label + kErrLength;
  for (const auto& v : *x) {
    if (!v.is_number()) return label + kErrNumber;
    const double d = v.get<double>();
    // At x = 1 the miss probability 1 − 1/x would be 0 and its logarithm infinite; above 1 both
    // logarithms stay finite.
    if (!std::isfinite(d) || !(d > 1)) return label + kErrAboveOne;
    out.X.push_back(d);
  }
  return "";
}

// A weight of 0 rules a setting out. At least one must be positive, otherwise the estimate would
// divide by a sum of 0.
std::string parsePrior(const nlohmann::json& j, size_t settings, std::vector<double>& out) {
  if (!j.is_array() || j.size() != settings) return kErrPrior;
  bool some = false;
  for (const auto& v : j) {
    if (!v.is_number()) return kErrPrior;
    const double d = v.get<double>();
    if (!std::isfinite(d) || d < 0) return kErrPrior;
    some = some || d > 0;
    out.push_back(d);
  }
  return some ? "" : kErrPrior;
}

// A name that is a plain decimal number ("6", "5.5", "-1"), as that number.
std::optional<double> numberOf(const std::string& s) {
  double v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // "1b" is no number because text remains after the 1. from_chars also accepts "inf" and "nan",
  // which the finite check drops.
  if (ec != std::errc() || p != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

}  // namespace

// Names are parsed before rows and prior because their count fixes the length of both. On an error
// out is untouched; {} succeeds and gives the empty table.
std::string parseSettingTable(const nlohmann::json& j, SettingTable& out) {
  if (!j.is_object()) return kErrNotObject;
  SettingTable t;
  if (j.empty()) {
    out = t;
    return "";
  }
  auto names = j.find("names");
  if (names == j.end()) return kErrNames;
  if (std::string e = parseNames(*names, t.Names); !e.empty()) return e;
  auto rows = j.find("rows");
  if (rows == j.end() || !rows->is_array() || rows->empty()) return kErrRows;
  std::vector<int> seen;
  for (size_t i = 0; i < rows->size(); i++) {
    SettingRow r;
    if (std::string e = parseRow((*rows)[i], i, t.Names.size(), seen, r); !e.empty()) return e;
    t.Rows.push_back(std::move(r));
  }
  auto prior = j.find("prior");
  if (prior != j.end() && !prior->is_null()) {
    if (std::string e = parsePrior(*prior, t.Names.size(), t.Prior); !e.empty()) return e;
  }
  out = std::move(t);
  return "";
}

void to_json(nlohmann::ordered_json& j, const SettingTable& t) {
  j = nlohmann::ordered_json::object();
  if (t.empty()) return;
  j["names"] = t.Names;
  j["rows"] = nlohmann::ordered_json::array();
  for (const auto& r : t.Rows) j["rows"].push_back({{"what", r.What}, {"x", r.X}});
  if (!t.Prior.empty()) j["prior"] = t.Prior;
}

// Goes through a separate table so that t changes only after a successful parse; the key is put
// before the error text to show which entry failed.
void decodeSettingTable(jsonio::Decoder& d, const char* key, SettingTable& t) {
  const nlohmann::json* j = d.raw(key);
  if (j == nullptr) return;
  SettingTable next;
  if (std::string e = parseSettingTable(*j, next); !e.empty()) {
    d.fail(std::string(key) + ": " + e);
    return;
  }
  t = std::move(next);
}

void to_json(nlohmann::ordered_json& j, const SettingEst& e) {
  j = nlohmann::ordered_json::object();
  j["names"] = e.Names;
  j["post"] = e.Post;
  j["best"] = e.Best;
  if (e.Expected) {
    j["expected"] = *e.Expected;
  } else {
    j["expected"] = nullptr;
  }
}

// For x = 4 a hit adds ln(1/4) ≈ −1.386 and a miss ln(3/4) ≈ −0.288. log1p keeps the miss term
// precise when 1/x is small.
SettingModel::SettingModel(const SettingTable& t) : table_(t) {
  const size_t n = t.Names.size();
  for (const auto& r : t.Rows) {
    Row row{whatOf(r.What), {}, {}};
    for (double x : r.X) {
      row.hit.push_back(-std::log(x));
      row.miss.push_back(std::log1p(-1 / x));
    }
    rows_.push_back(std::move(row));
  }
  for (size_t s = 0; s < n; s++) {
    const double w = t.Prior.empty() ? 1.0 : t.Prior[s];
    // No finite likelihood can lift −inf, so a setting with weight 0 ends with posterior 0.
    logPrior_.push_back(w > 0 ? std::log(w) : -std::numeric_limits<double>::infinity());
  }
  std::vector<double> values;
  for (const auto& name : t.Names) {
    auto v = numberOf(name);
    // A single name that is not a number leaves values_ unset, and the estimate then has no
    // expected value.
    if (!v) return;
    values.push_back(*v);
  }
  values_ = std::move(values);
}

SettingEst SettingModel::estimate(const SettingCounts& c) const {
  SettingEst e;
  e.Names = table_.Names;
  const size_t n = table_.Names.size();
  const double g = static_cast<double>(std::max<int64_t>(c.games, 0));
  std::vector<double> lp = logPrior_;
  for (const auto& r : rows_) {
    int64_t k = r.what == kWhatBig ? c.big : r.what == kWhatReg ? c.reg : c.payouts[r.what];
    // More hits than games would make the number of misses negative, so with G = 2 a count of 5 is
    // read as 2.
    const double hits = std::clamp(static_cast<double>(k), 0.0, g);
    for (size_t s = 0; s < n; s++) lp[s] += hits * r.hit[s] + (g - hits) * r.miss[s];
  }
  // Subtracting the largest logarithm makes the best setting exp(0) = 1, so sum is at least 1.
  // Without it, long sessions would underflow every term to 0.
  double top = -std::numeric_limits<double>::infinity();
  for (double v : lp) top = std::max(top, v);
  double sum = 0;
  e.Post.resize(n);
  for (size_t s = 0; s < n; s++) {
    e.Post[s] = std::isfinite(lp[s]) ? std::exp(lp[s] - top) : 0.0;
    sum += e.Post[s];
  }
  for (auto& p : e.Post) p /= sum;
  e.Best = std::max_element(e.Post.begin(), e.Post.end()) - e.Post.begin();
  if (values_) {
    double mean = 0;
    for (size_t s = 0; s < n; s++) mean += e.Post[s] * (*values_)[s];
    e.Expected = mean;
  }
  return e;
}

SettingEst estimateSetting(const SettingTable& t, const SettingCounts& c) {
  return SettingModel(t).estimate(c);
}

// The table is compared by value with the model's own copy, so an edit in place is noticed. A new
// estimate is a new object; snapshots holding the earlier pointer keep their values.
std::shared_ptr<const SettingEst> SettingCache::estimate(const SettingTable& t, const SettingCounts& c) {
  if (!model_ || model_->table() != t) {
    model_.emplace(t);
    // The counts may be unchanged under the new table, so the old result has to be dropped here.
    last_.reset();
  }
  if (!last_ || counts_ != c) {
    last_ = std::make_shared<const SettingEst>(model_->estimate(c));
    counts_ = c;
  }
  return last_;
}

}  // namespace kvr
