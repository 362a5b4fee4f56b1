/*
 * Turns text into JSON values and back, and translates decode errors for display. Parsing first
 * scans the raw text for nesting, then hands it to nlohmann's parser with exceptions off, so
 * failures come back in the Result. Each encoder dumps the value and passes the finished text
 * through escapeMarkup. errorText matches reasons by exact spelling, so a reworded reason must be
 * changed in its table too.
 */
#include "base/jsonio.h"

namespace kvr::jsonio {

namespace {

// Scans the text once for bracket nesting outside strings.
bool depthWithin(std::string_view text, int maxDepth) {
  int depth = 0;
  bool inString = false;
  for (size_t i = 0; i < text.size(); i++) {
    char c = text[i];
    if (inString) {
      if (c == '\\') {
        // Skips the escaped character, so the quote in \" does not end the string.
        i++;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > maxDepth) return false;
    } else if (c == ']' || c == '}') {
      // Balance is not checked here: a stray closer takes depth below zero and is left for the
      // parser to refuse.
      depth--;
    }
  }
  return true;
}

// < > & occur in compact JSON text only inside strings, so replacing them in the encoded text
// is the same as escaping them inside every string.
std::string escapeMarkup(std::string s) {
  size_t extra = 0;
  for (char c : s) {
    // One byte becomes six, hence five extra: "<a>" grows from 3 to 13 bytes.
    if (c == '<' || c == '>' || c == '&') extra += 5;
  }
  if (extra == 0) return s;
  std::string out;
  out.reserve(s.size() + extra);
  for (char c : s) {
    switch (c) {
      case '<': out += "\\u003c"; break;
      case '>': out += "\\u003e"; break;
      case '&': out += "\\u0026"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

std::string errorText(std::string_view err) {
  static constexpr std::pair<std::string_view, std::string_view> kReasons[] = {
      {"invalid JSON", "JSON として読めません"},
      {"JSON nested too deeply", "入れ子が深すぎます"},
      {"expected a JSON object", "JSON のオブジェクトではありません"},
      {"expected an object", "オブジェクトではありません"},
      {"expected an array", "配列ではありません"},
      {"expected a text", "文字列ではありません"},
      {"expected a number", "数値ではありません"},
      {"expected an integer", "整数ではありません"},
      {"expected true or false", "true か false ではありません"},
      {"number out of range", "数値が範囲外です"},
  };
  // The last ": " splits path from reason: "settings: gapMs: expected a number" is cut at 15, and
  // the path keeps its separator.
  const size_t cut = err.rfind(": ");
  const std::string_view path = cut == std::string_view::npos ? std::string_view() : err.substr(0, cut + 2);
  const std::string_view reason = cut == std::string_view::npos ? err : err.substr(cut + 2);
  for (const auto& [en, ja] : kReasons) {
    if (reason == en) return std::string(path) + std::string(ja);
  }
  return std::string(err);
}

Result<Json> parse(std::string_view text, int maxDepth) {
  if (!depthWithin(text, maxDepth)) return Result<Json>::fail("JSON nested too deeply");
  Result<Json> r;
  // With exceptions off, bad input yields a discarded value, which is swapped for null below so
  // that it does not reach the caller.
  r.value = Json::parse(text.begin(), text.end(), nullptr, false);
  if (r.value.is_discarded()) {
    r.value = Json();
    r.err = "invalid JSON";
  }
  return r;
}

std::string encode(const Json& j) {
  return escapeMarkup(j.dump(-1, ' ', false, Json::error_handler_t::replace));
}

std::string encode(const OJson& j) {
  return escapeMarkup(j.dump(-1, ' ', false, OJson::error_handler_t::replace));
}

std::string encodeIndented(const OJson& j, int indent) {
  return escapeMarkup(j.dump(indent, ' ', false, OJson::error_handler_t::replace));
}

}  // namespace kvr::jsonio
