/*
 * Splits an address into host, port and path by cutting views out of the given text, and
 * recognises loopback hosts. The length is checked first, then scheme, path, host and port, and
 * the first rule broken decides the message. Host and port are copied into the result only once
 * they have passed. Nothing is looked up on the network.
 */
#include "obs/ws_url.h"

#include "obs/config.h"

namespace kvr {

namespace {

constexpr const char* kNotWs = "OBS の URL は ws:// で始めてください（例 ws://127.0.0.1:4455）";
constexpr const char* kBadHost = "OBS の URL のホスト名が正しくありません";
constexpr const char* kBadPort = "OBS の URL のポート番号が正しくありません";
constexpr const char* kLongUrl = "OBS の URL が長すぎます";

bool hostChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '-' || c == '_';
}

// Five digits at most keep v at 99999 or below, so it cannot overflow; 65536 has five digits and
// is refused by the range.
bool validPortText(std::string_view p) {
  if (p.empty() || p.size() > 5) return false;
  int v = 0;
  for (char c : p) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  return v >= 1 && v <= 65535;
}

}  // namespace

Result<WsUrl> parseWsUrl(std::string_view url) {
  if (url.size() > kMaxObsUrl) return Result<WsUrl>::fail(kLongUrl);
  constexpr std::string_view scheme = "ws://";
  if (!url.starts_with(scheme)) return Result<WsUrl>::fail(kNotWs);
  std::string_view rest = url.substr(scheme.size());
  size_t slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  WsUrl u;
  u.path = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
  // The path goes into the request line of the upgrade, where a blank or line break would split
  // it. The cast keeps bytes from 0x80 up from counting as negative and being refused.
  for (char c : u.path)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return Result<WsUrl>::fail(kNotWs);
  std::string_view host, port = "4455";
  // Brackets separate the colons of an IPv6 address from the one before the port: "[::1]:4460"
  // gives host "::1" and port "4460".
  if (authority.starts_with('[')) {
    size_t close = authority.find(']');
    if (close == std::string_view::npos) return Result<WsUrl>::fail(kBadHost);
    host = authority.substr(1, close - 1);
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after[0] != ':') return Result<WsUrl>::fail(kBadHost);
      port = after.substr(1);
    }
    for (char c : host)
      if (!(hostChar(c) || c == ':')) return Result<WsUrl>::fail(kBadHost);
  } else {
    // Only the last colon separates the port. An earlier one stays in the host and is refused, so
    // a bare "::1" fails. Without a colon the whole text is the host and the default port stays.
    size_t colon = authority.rfind(':');
    host = authority.substr(0, colon);
    if (colon != std::string_view::npos) port = authority.substr(colon + 1);
    for (char c : host)
      if (!hostChar(c)) return Result<WsUrl>::fail(kBadHost);
  }
  if (host.empty()) return Result<WsUrl>::fail(kBadHost);
  if (!validPortText(port)) return Result<WsUrl>::fail(kBadPort);
  u.host = std::string(host);
  u.port = std::string(port);
  return Result<WsUrl>{u, ""};
}

bool isThisComputer(std::string_view host) {
  if (host == "localhost" || host == "::1") return true;
  if (!host.starts_with("127.")) return false;
  // 127.a.b.c with numbers only
  int dots = 0;
  // Letters are refused because "127.0.0.1.example.com" is a name that may lead to any computer.
  for (char c : host) {
    if (c == '.') dots++;
    else if (c < '0' || c > '9') return false;
  }
  // The short form "127.1" has one dot and does not count.
  return dots == 3;
}

}  // namespace kvr
