// JSON in and out of the core's records.
//
// Decoding goes key by key onto an existing record (usually a copy the caller may discard):
//   - a present key replaces its field, an absent key (or null) keeps it, unknown keys are ignored;
//   - a fixed-length array is replaced whole: missing entries become zero/false/empty, surplus
//     entries are ignored;
//   - a key of the wrong type leaves its field as it was and is reported; decoding goes on, and
//     the first error is what the decoder returns.
// So one call serves both callers: one that rejects the whole body on an error, and one that takes
// the good keys and ignores the rest.
//
// A record type opts in with a free function found by argument-dependent lookup:
//   void decodeFields(kvr::jsonio::Decoder& d, Rec& r) { d.field("name", r.Name); ... }
// and encodes through nlohmann's hook: void to_json(nlohmann::ordered_json& j, const Rec& r).
//
// Encoding is compact, ends without a line break, never throws on invalid UTF-8 (bad bytes
// become U+FFFD), and writes < > & inside strings as \u003c \u003e \u0026.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/result.h"

namespace kvr::jsonio {

using Json = nlohmann::json;
using OJson = nlohmann::ordered_json;

// Parses one JSON value; the error text says what is wrong. Nesting deeper than maxDepth is
// refused before parsing, so a hostile body cannot exhaust the stack.
Result<Json> parse(std::string_view text, int maxDepth = 256);

// Compact text of a value, with the escaping described above.
std::string encode(const Json& j);
std::string encode(const OJson& j);
// The same escaping, indented by the given number of spaces per level (for files people read).
std::string encodeIndented(const OJson& j, int indent);

// A decode error as people read it: the key path it names stays, the reason is said in Japanese
// ("settings: gapMs: expected a number" → "settings: gapMs: 数値ではありません").
std::string errorText(std::string_view err);

class Decoder;

namespace detail {

template <class T>
struct isArray : std::false_type {};
template <class T, size_t N>
struct isArray<std::array<T, N>> : std::true_type {};
template <class T>
struct isVector : std::false_type {};
template <class T, class A>
struct isVector<std::vector<T, A>> : std::true_type {};
template <class T>
struct isStringMap : std::false_type {};
template <class T, class C, class A>
struct isStringMap<std::map<std::string, T, C, A>> : std::true_type {};

template <class T>
bool decodeValue(const Json& j, T& out, std::string& err);

template <class T>
bool decodeInteger(const Json& j, T& out, std::string& err) {
  if (j.is_number_integer() || j.is_number_unsigned()) {
    if (j.is_number_unsigned()) {
      auto u = j.get<uint64_t>();
      if (u > static_cast<uint64_t>(std::numeric_limits<T>::max())) {
        err = "number out of range";
        return false;
      }
      out = static_cast<T>(u);
      return true;
    }
    auto v = j.get<int64_t>();
    if (v < static_cast<int64_t>(std::numeric_limits<T>::min()) ||
        v > static_cast<int64_t>(std::numeric_limits<T>::max())) {
      err = "number out of range";
      return false;
    }
    out = static_cast<T>(v);
    return true;
  }
  if (j.is_number_float()) {
    double d = j.get<double>();
    // 2^63 is exactly representable; anything at or beyond it does not fit an int64.
    if (std::isfinite(d) && d == std::trunc(d) && d >= -9223372036854775808.0 &&
        d < 9223372036854775808.0) {
      auto v = static_cast<int64_t>(d);
      if (v >= static_cast<int64_t>(std::numeric_limits<T>::min()) &&
          v <= static_cast<int64_t>(std::numeric_limits<T>::max())) {
        out = static_cast<T>(v);
        return true;
      }
      err = "number out of range";
      return false;
    }
    err = "expected an integer";
    return false;
  }
  err = "expected an integer";
  return false;
}

}  // namespace detail

class Decoder {
 public:
  // obj should be an object; anything else makes every field() a no-op and err() reports it.
  explicit Decoder(const Json& obj) : obj_(obj) {
    if (!obj_.is_object()) err_ = "expected a JSON object";
  }

  template <class T>
  Decoder& field(std::string_view key, T& out) {
    if (!obj_.is_object()) return *this;
    auto it = obj_.find(key);
    if (it == obj_.end() || it->is_null()) return *this;
    T tmp = out;
    std::string e;
    if (detail::decodeValue(*it, tmp, e)) {
      out = std::move(tmp);
    } else if (err_.empty()) {
      err_ = std::string(key) + ": " + e;
    }
    return *this;
  }

  // The value of a key for a field with rules of its own, or nullptr when absent or null; such
  // a field reports a broken value with fail().
  const Json* raw(std::string_view key) const {
    if (!obj_.is_object()) return nullptr;
    auto it = obj_.find(key);
    return it == obj_.end() || it->is_null() ? nullptr : &*it;
  }
  void fail(std::string e) {
    if (err_.empty()) err_ = std::move(e);
  }

  // The first error met so far, or "".
  const std::string& err() const { return err_; }
  bool has(std::string_view key) const { return obj_.is_object() && obj_.contains(key); }

 private:
  const Json& obj_;
  std::string err_;
};

// Decodes an object onto rec key by key; returns the first error or "".
template <class T>
[[nodiscard]] std::string decodeInto(const Json& j, T& rec) {
  Decoder d(j);
  if (!j.is_object()) return d.err();
  decodeFields(d, rec);
  return d.err();
}

// Parses text and decodes it onto rec; returns the first error or "".
template <class T>
[[nodiscard]] std::string decodeText(std::string_view text, T& rec) {
  auto parsed = parse(text);
  if (!parsed.ok()) return parsed.err;
  return decodeInto(parsed.value, rec);
}

namespace detail {

template <class T>
bool decodeValue(const Json& j, T& out, std::string& err) {
  if constexpr (std::is_same_v<T, bool>) {
    if (!j.is_boolean()) {
      err = "expected true or false";
      return false;
    }
    out = j.get<bool>();
    return true;
  } else if constexpr (std::is_integral_v<T>) {
    return decodeInteger(j, out, err);
  } else if constexpr (std::is_floating_point_v<T>) {
    if (!j.is_number()) {
      err = "expected a number";
      return false;
    }
    out = j.get<T>();
    return true;
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (!j.is_string()) {
      err = "expected a text";
      return false;
    }
    out = j.get_ref<const std::string&>();
    return true;
  } else if constexpr (isArray<T>::value) {
    if (!j.is_array()) {
      err = "expected an array";
      return false;
    }
    T tmp{};
    for (size_t i = 0; i < tmp.size() && i < j.size(); i++) {
      if (j[i].is_null()) continue;
      if (!decodeValue(j[i], tmp[i], err)) {
        err = "[" + std::to_string(i) + "]: " + err;
        return false;
      }
    }
    out = std::move(tmp);
    return true;
  } else if constexpr (isVector<T>::value) {
    if (!j.is_array()) {
      err = "expected an array";
      return false;
    }
    T tmp;
    tmp.reserve(j.size());
    for (size_t i = 0; i < j.size(); i++) {
      typename T::value_type v{};
      if (!j[i].is_null() && !decodeValue(j[i], v, err)) {
        err = "[" + std::to_string(i) + "]: " + err;
        return false;
      }
      tmp.push_back(std::move(v));
    }
    out = std::move(tmp);
    return true;
  } else if constexpr (isStringMap<T>::value) {
    if (!j.is_object()) {
      err = "expected an object";
      return false;
    }
    T tmp;
    for (auto it = j.begin(); it != j.end(); ++it) {
      typename T::mapped_type v{};
      if (!it->is_null() && !decodeValue(*it, v, err)) {
        err = it.key() + ": " + err;
        return false;
      }
      tmp.emplace(it.key(), std::move(v));
    }
    out = std::move(tmp);
    return true;
  } else {
    // A record: decoded key by key onto its current value; an error inside it rejects it whole.
    if (!j.is_object()) {
      err = "expected an object";
      return false;
    }
    Decoder d(j);
    decodeFields(d, out);
    if (!d.err().empty()) {
      err = d.err();
      return false;
    }
    return true;
  }
}

}  // namespace detail

}  // namespace kvr::jsonio
