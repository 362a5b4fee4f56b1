/*
 * Carries out HTTP exchanges with the ranking server through libcurl and converts its records to
 * and from JSON. A call checks its method, token and address before a handle is made, collects the
 * answer up to a limit, then sorts the outcome into no connection, refusal, unreadable answer or
 * success. Parsed answers go on to the decodeAnswer overloads, which turn decoding errors into one
 * text for the player. No state is shared between calls except libcurl's one-time setup and the
 * constant reason table, so each request owns its handle, header list and buffers.
 */
#include "rank/protocol.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <mutex>

#include "base/version.h"
#include "rank/server_url.h"
#include "rxq7auth/crypto.h"

namespace kvr {

using jsonio::Decoder;
using Json = nlohmann::json;

namespace {

// libcurl's global state is set up once per process, before the first handle, from whichever
// task gets there first (the process entry normally already did; a second call only counts).
void curlInitOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct sink {
  std::string body;
  size_t max = 0;
  bool cut = false;
};

size_t collect(char* data, size_t size, size_t n, void* user) {
  auto* s = static_cast<sink*>(user);
  size_t bytes = size * n;
  // Keeps the part that still fits. With max 1048576 and 1048570 bytes held, a block of 16 adds 6
  // and sets cut. Returning fewer bytes than offered makes libcurl stop with CURLE_WRITE_ERROR,
  // which rankCall tells apart from a real failure by cut.
  if (s->body.size() + bytes > s->max) {
    s->body.append(data, s->max - s->body.size());
    s->cut = true;
    return 0;  // ends the transfer: what follows is not read
  }
  s->body.append(data, bytes);
  return bytes;
}

struct easyFree {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct listFree {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

std::string lowerASCII(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

}  // namespace

std::string statusText(int code) {
  static const std::map<int, const char*> reasons = {
      {100, "Continue"},
      {101, "Switching Protocols"},
      {200, "OK"},
      {201, "Created"},
      {202, "Accepted"},
      {203, "Non-Authoritative Information"},
      {204, "No Content"},
      {205, "Reset Content"},
      {206, "Partial Content"},
      {300, "Multiple Choices"},
      {301, "Moved Permanently"},
      {302, "Found"},
      {303, "See Other"},
      {304, "Not Modified"},
      {307, "Temporary Redirect"},
      {308, "Permanent Redirect"},
      {400, "Bad Request"},
      {401, "Unauthorized"},
      {402, "Payment Required"},
      {403, "Forbidden"},
      {404, "Not Found"},
      {405, "Method Not Allowed"},
      {406, "Not Acceptable"},
      {408, "Request Timeout"},
      {409, "Conflict"},
      {410, "Gone"},
      {411, "Length Required"},
      {412, "Precondition Failed"},
      {413, "Request Entity Too Large"},
      {414, "Request URI Too Long"},
      {415, "Unsupported Media Type"},
      {418, "I'm a teapot"},
      {422, "Unprocessable Entity"},
      {425, "Too Early"},
      {426, "Upgrade Required"},
      {428, "Precondition Required"},
      {429, "Too Many Requests"},
      {431, "Request Header Fields Too Large"},
      {451, "Unavailable For Legal Reasons"},
      {500, "Internal Server Error"},
      {501, "Not Implemented"},
      {502, "Bad Gateway"},
      {503, "Service Unavailable"},
      {504, "Gateway Timeout"},
      {505, "HTTP Version Not Supported"},
      {507, "Insufficient Storage"},
      {511, "Network Authentication Required"},
  };
  auto it = reasons.find(code);
  if (it == reasons.end()) return std::to_string(code);
  return std::to_string(code) + " " + it->second;
}

std::string refusalMessage(int code, std::string_view serverText) {
  const bool japanese = std::any_of(serverText.begin(), serverText.end(),
                                    [](char ch) { return static_cast<unsigned char>(ch) >= 0x80; });
  if (japanese) return std::string(serverText);
  std::string out = std::string(kRankRefused) + "（" + statusText(code) + "）";
  if (!serverText.empty()) out += ": " + std::string(serverText);
  return out;
}

std::string refusalText(std::string_view body) {
  auto parsed = jsonio::parse(body, 64);
  if (!parsed.ok() || !parsed.value.is_object()) return "";
  const Json& j = parsed.value;
  // An exact "error" settles the result even when its value is not a string; the loop below is not
  // tried then. Among other spellings the first in the object's sorted key order decides, so
  // "ERROR" comes before "Error".
  if (auto it = j.find("error"); it != j.end()) return it->is_string() ? it->get<std::string>() : "";
  for (auto it = j.begin(); it != j.end(); ++it) {
    if (lowerASCII(it.key()) == "error") return it->is_string() ? it->get<std::string>() : "";
  }
  return "";
}

bool validToken(std::string_view token) {
  if (token.empty() || token.size() > kRankTokenMax) return false;
  for (char c : token) {
    // Bytes from 0x80 up fail on either kind of char: as signed values they are below 0x21, as
    // unsigned ones above 0x7e.
    if (c < 0x21 || c > 0x7e) return false;
  }
  return true;
}

apiError rankCall(const std::string& base, std::string_view method, std::string_view path,
                  const std::string& token, const nlohmann::ordered_json* body, Json* result,
                  const CallLimits& limits) {
  // The path is joined directly to base, so without the slash it could run on into the host name
  // or port.
  if (!path.starts_with('/')) return apiError{0, kRankUnreachable};
  if (method != "GET" && method != "POST" && method != "DELETE") {
    return apiError{0, kRankUnreachable};
  }
  if (!token.empty() && !validToken(token)) return apiError{0, kRankBadToken};
  // A query (the ranking board's) is already encoded: letters, digits and - . _ ~ % = & only.
  std::string_view query;
  // From "/api/v1/ranking?limit=50" path keeps "/api/v1/ranking" and query gets "limit=50". The
  // address check below sees only base and path; the query is put back after it.
  if (size_t q = path.find('?'); q != std::string_view::npos) {
    query = path.substr(q + 1);
    path = path.substr(0, q);
    for (char c : query) {
      bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                   c == '-' || c == '.' || c == '_' || c == '~' || c == '%' || c == '=' || c == '&';
      if (!plain) return apiError{0, kRankUnreachable};
    }
  }
  std::string url = base + std::string(path);
  // The same rule as the setting: a base that slipped past it (a hand-edited configuration)
  // still never carries a token in the clear to another host.
  if (std::string e = checkRankURL(url); !e.empty()) return apiError{0, e};
  if (!query.empty()) url += "?" + std::string(query);

  curlInitOnce();
  std::unique_ptr<CURL, easyFree> h(curl_easy_init());
  if (!h) return apiError{0, kRankUnreachable};
  CURL* c = h.get();
  // libcurl does not copy what CURLOPT_POSTFIELDS points to, so this text must live until the
  // transfer has ended.
  std::string bodyText;
  if (body) bodyText = jsonio::encode(*body);

  std::unique_ptr<curl_slist, listFree> headers;
  auto addHeader = [&](const std::string& line) {
    // The append returns the head of the list, or null on failure with the old list untouched.
    // Ownership is released only after success: reset on the same pointer without the release
    // would free the list just extended.
    curl_slist* l = curl_slist_append(headers.get(), line.c_str());
    if (l) {
      (void)headers.release();
      headers.reset(l);
    }
    return l != nullptr;
  };
  // The first failed append stops the chain, and the call ends before sending a request with
  // headers left out. A header name with nothing after the colon tells libcurl to leave out its
  // own header of that name.
  bool ok = addHeader("Content-Type: application/json") &&
            addHeader(std::string("User-Agent: ") + kAppName + "/" + kAppVersion) &&
            addHeader("Expect:");  // no "100-continue" round trip before a body
  if (ok && !token.empty()) ok = addHeader("Authorization: Bearer " + token);
  if (!ok) return apiError{0, kRankUnreachable};

  sink s;
  s.max = limits.answerMax;
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  // A redirect therefore arrives as an ordinary status: 302 becomes a refusal with code 302.
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);  // no SIGALRM in a program with many threads
  // The star matches every host, so proxy settings from the environment have no effect either.
  curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  // The value 2 requires the certificate to name the host that was asked for.
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  // Covers the whole transfer including the connection. libcurl takes 0 as no limit, so a zero
  // time-out would let the call wait without end.
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.timeout.count()));
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &s);
  // A body passed with GET is encoded but not sent.
  if (method == "GET") {
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  } else {
    // This replaces only the method word. Without a body the request otherwise goes out like a
    // GET; with one, the options below add it.
    if (method == "DELETE") curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, "DELETE");
    if (method == "POST" || body) {
      // Setting the post fields is what makes the request a POST, so a POST without a body still
      // passes an empty text with size 0. The explicit size also keeps libcurl from measuring the
      // text up to a zero byte.
      curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(bodyText.size()));
      curl_easy_setopt(c, CURLOPT_POSTFIELDS, bodyText.c_str());
    }
  }

  CURLcode rc = curl_easy_perform(c);
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  // A write error of our own making is a cut answer, not a lost connection: the status is known.
  bool answered = rc == CURLE_OK || (rc == CURLE_WRITE_ERROR && s.cut);
  // The status stays 0 when no response line was received.
  if (!answered || status < 100 || status > 999) return apiError{0, kRankUnreachable};

  if (status != 200) {
    // A cut body is not searched for its error text, so the player sees the status alone.
    std::string text = s.cut ? "" : refusalText(s.body);
    return apiError{static_cast<int>(status), refusalMessage(static_cast<int>(status), text)};
  }
  // Without a result the body does not matter: a 200 succeeds even if its answer was cut or is not
  // JSON.
  if (!result) return {};
  if (s.cut) return apiError{0, kRankUndecodable};
  auto parsed = jsonio::parse(s.body);
  if (!parsed.ok()) return apiError{0, kRankUndecodable};
  *result = std::move(parsed.value);
  return {};
}

// ---------------------------------------------------------------- records

void to_json(nlohmann::ordered_json& j, const Profile& p) {
  j = nlohmann::ordered_json::object();
  j["nickname"] = p.Nickname;
  j["pref"] = p.Pref;
  j["team"] = p.Team;
  j["stream"] = p.Links.Stream;
  j["x"] = p.Links.X;
  j["instagram"] = p.Links.Instagram;
  j["tiktok"] = p.Links.TikTok;
  j["youtube"] = p.Links.YouTube;
}

void to_json(nlohmann::ordered_json& j, const LoginReq& r) {
  j = nlohmann::ordered_json::object();
  j["cert"] = r.Cert;
  j["sn"] = r.SN;
  j["challenge"] = r.Challenge;
  j["sig"] = r.Sig;
  // Nested through the Profile overload above, so the links appear directly inside "profile" and
  // not in an object of their own.
  j["profile"] = r.Profile;
}

void to_json(nlohmann::ordered_json& j, const SessionStartReq& r) {
  j = nlohmann::ordered_json::object();
  j["sn"] = r.SN;
  j["name"] = r.Name;
  j["pinMap"] = r.PinMap;
  j["model"] = r.Model;
  j["maker"] = r.Maker;
  j["machine"] = r.Machine;
}

void decodeFields(Decoder& d, SessionStartAns& a) {
  d.field("sessionId", a.SessionID)
      .field("nonce", a.Nonce)
      .field("model", a.Model)
      .field("modelName", a.ModelName);
}

void to_json(nlohmann::ordered_json& j, const ReportReq& r) {
  j = nlohmann::ordered_json::object();
  j["sessionId"] = r.SessionID;
  j["scnt"] = r.Scnt;
  j["games"] = r.Games;
  j["hamari"] = r.Hamari;
  j["final"] = r.Final;
}

void decodeFields(Decoder& d, rankModel& m) {
  d.field("id", m.ID).field("maker", m.Maker).field("name", m.Name);
}

void to_json(nlohmann::ordered_json& j, const rankModel& m) {
  j = nlohmann::ordered_json::object();
  j["id"] = m.ID;
  j["maker"] = m.Maker;
  j["name"] = m.Name;
}

void decodeFields(Decoder& d, ModelsAns& a) { d.field("models", a.Models); }

void decodeFields(Decoder& d, ModelRequestReq& r) {
  d.field("maker", r.Maker).field("name", r.Name).field("note", r.Note);
}

void to_json(nlohmann::ordered_json& j, const ModelRequestReq& r) {
  j = nlohmann::ordered_json::object();
  j["maker"] = r.Maker;
  j["name"] = r.Name;
  j["note"] = r.Note;
}

namespace {

// An optional object member: absent or null leaves out empty; another type is an error.
bool objectMember(const Json& j, const char* key, std::optional<Json>& out) {
  // The key must match exactly here, unlike "error" and "challenge".
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return true;
  if (!it->is_object()) return false;
  out = *it;
  return true;
}

template <class T>
bool optionalField(Decoder& d, const Json& j, const char* key, std::optional<T>& out) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return true;
  // Decoding into a local value leaves out empty on failure. The check covers all errors held by
  // d, so an earlier failed field makes this return false too.
  T v{};
  d.field(key, v);
  if (!d.err().empty()) return false;
  out = std::move(v);
  return true;
}

}  // namespace

Result<Challenge> challengeFrom(const Json& answer) {
  Result<Challenge> r;
  if (!answer.is_object()) return Result<Challenge>::fail(kRankBadAnswer);
  const Json* v = nullptr;
  if (auto it = answer.find("challenge"); it != answer.end()) {
    v = &*it;
  } else {
    // Only reached when no exact key exists; an exact key with a wrong value is refused below
    // without trying other spellings.
    for (auto it = answer.begin(); it != answer.end(); ++it) {
      if (lowerASCII(it.key()) == "challenge") {
        v = &*it;
        break;
      }
    }
  }
  if (!v || !v->is_string()) return Result<Challenge>::fail(kRankBadAnswer);
  // The text is kept beside the bytes because the login request returns it as sent, while the
  // digest is taken over the decoded bytes.
  r.value.Text = v->get<std::string>();
  if (!hexDecodeExact(r.value.Text, r.value.Bytes.data(), r.value.Bytes.size())) {
    return Result<Challenge>::fail(kRankBadAnswer);
  }
  return r;
}

// The record may be partly filled when this fails, so use it only after an empty return.
std::string decodeAnswer(const Json& j, LoginAns& a) {
  if (!j.is_object()) return kRankUndecodable;
  Decoder d(j);
  d.field("token", a.Token).field("needProfile", a.NeedProfile);
  if (!d.err().empty() || !objectMember(j, "user", a.User)) return kRankUndecodable;
  return "";
}

std::string decodeAnswer(const Json& j, MeAns& a) {
  if (!j.is_object() || !objectMember(j, "user", a.User)) return kRankUndecodable;
  return "";
}

std::string decodeAnswer(const Json& j, SessionStartAns& a) {
  return jsonio::decodeInto(j, a).empty() ? "" : kRankUndecodable;
}

std::string decodeAnswer(const Json& j, ReportAns& a) {
  if (!j.is_object()) return kRankUndecodable;
  Decoder d(j);
  d.field("nonce", a.Nonce)
      .field("ok", a.OK)
      .field("restart", a.Restart)
      .field("reason", a.Reason)
      .field("excluded", a.Excluded);
  // The error check comes first so that the plain fields are judged before the optional ones. An
  // absent or null ranking leaves its optional empty, which differs from a ranking sent as an
  // empty object.
  if (!d.err().empty() || !objectMember(j, "session", a.Session) ||
      !optionalField(d, j, "rankToday", a.RankToday) ||
      !optionalField(d, j, "rankModelToday", a.RankModelToday)) {
    return kRankUndecodable;
  }
  return "";
}

std::string decodeAnswer(const Json& j, ModelsAns& a) {
  return jsonio::decodeInto(j, a).empty() ? "" : kRankUndecodable;
}

namespace {

// Works byte by byte on UTF-8: "あ" is E3 81 82 and becomes "%E3%81%82", and a space becomes "%20".
// The unsigned char matters, since a negative value would index outside hex. The output uses only
// characters that rankCall accepts in a query.
std::string urlEscape(std::string_view s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 c == '-' || c == '.' || c == '_' || c == '~';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

}  // namespace

std::string rankingQuery(std::string_view metric, std::string_view period, std::string_view scope,
                         int64_t pref, std::string_view model) {
  std::map<std::string, std::string> q;  // sorted by key
  q["limit"] = "50";
  q["metric"] = metric;
  q["period"] = period;
  q["scope"] = scope;
  // Metric "diff", period "today", scope "pref" and pref 13 give
  // "limit=50&metric=diff&period=today&pref=13&scope=pref". With pref 0 the key is left out while
  // the scope stays "pref"; other scopes ignore the number.
  if (scope == "pref" && pref > 0) q["pref"] = std::to_string(pref);
  if (scope == "model" && !model.empty()) q["model"] = model;
  std::string out;
  for (const auto& [k, v] : q) {
    if (!out.empty()) out += '&';
    out += urlEscape(k) + "=" + urlEscape(v);
  }
  return out;
}

}  // namespace kvr
