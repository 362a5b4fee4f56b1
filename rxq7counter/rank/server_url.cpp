#include "rank/server_url.h"

#include <curl/curl.h>

#include <memory>

#include "rxq7auth/tags.h"

namespace kvr {

namespace {

struct urlFree {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

// One part of a parsed URL; false when the URL has no such part.
bool part(CURLU* u, CURLUPart which, std::string& out) {
  char* s = nullptr;
  if (curl_url_get(u, which, &s, 0) != CURLUE_OK || s == nullptr) return false;
  out = s;
  curl_free(s);
  return true;
}

std::string lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

struct parsedURL {
  std::string scheme, host, port;
};

// "" and the parts, or kRankNeedHTTPS.
std::string parseChecked(std::string_view text, parsedURL& out) {
  // libcurl reads a C string: an embedded zero byte would hide the rest of the text.
  if (text.empty() || text.find('\0') != std::string_view::npos) return kRankNeedHTTPS;
  // An empty query or fragment ("…?" or "…#") is no part to the parser, yet a path appended to
  // it would land inside one: the characters themselves are refused.
  if (text.find_first_of("?#") != std::string_view::npos) return kRankNeedHTTPS;
  std::unique_ptr<CURLU, urlFree> u(curl_url());
  if (!u) return kRankNeedHTTPS;
  std::string s(text);
  if (curl_url_set(u.get(), CURLUPART_URL, s.c_str(), 0) != CURLUE_OK) return kRankNeedHTTPS;
  std::string ignored;
  // User information would travel to the server with every request; a query or a fragment
  // cannot be the base of a path.
  if (part(u.get(), CURLUPART_USER, ignored) || part(u.get(), CURLUPART_PASSWORD, ignored) ||
      part(u.get(), CURLUPART_OPTIONS, ignored) || part(u.get(), CURLUPART_QUERY, ignored) ||
      part(u.get(), CURLUPART_FRAGMENT, ignored)) {
    return kRankNeedHTTPS;
  }
  if (!part(u.get(), CURLUPART_SCHEME, out.scheme) || !part(u.get(), CURLUPART_HOST, out.host) ||
      out.host.empty()) {
    return kRankNeedHTTPS;
  }
  out.scheme = lower(out.scheme);
  if (!part(u.get(), CURLUPART_PORT, out.port)) out.port.clear();
  bool loopback = out.host == "127.0.0.1" || out.host == "localhost";
  if (out.scheme != "https" && !(out.scheme == "http" && loopback)) return kRankNeedHTTPS;
  return "";
}

}  // namespace

std::string rankBaseURL(std::string_view setting) {
  while (!setting.empty() && setting.back() == '/') setting.remove_suffix(1);
  if (setting.empty()) return kDefaultRankServer;
  return std::string(setting);
}

Result<RankServer> rankServer(std::string_view setting) {
  Result<RankServer> r;
  r.value.base = rankBaseURL(setting);
  parsedURL p;
  if (std::string e = parseChecked(r.value.base, p); !e.empty()) return Result<RankServer>::fail(e);
  r.value.host = p.host;
  r.value.origin = p.scheme + "://" + lower(p.host) + (p.port.empty() ? "" : ":" + p.port);
  return r;
}

std::string checkRankURL(std::string_view url) {
  parsedURL p;
  return parseChecked(url, p);
}

}  // namespace kvr
