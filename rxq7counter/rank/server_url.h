// The ranking server's address: the setting as the player typed it, the base URL every request is
// built on, and the origin the login digest names. One parser (libcurl's URL API) serves all
// three, so the address that is checked is the address that is signed and the address that is
// called.
//
//   auto s = rankServer(cfg.Rank.Server);        // "" means kDefaultRankServer
//   if (!s.ok()) return s.err;                   // kRankNeedHTTPS
//   s.value.base     // "https://rank.example/v2"   (trailing "/" removed)
//   s.value.origin   // "https://rank.example"      (no path; the port only when written)
//
// The rule: a URL with a host and neither user information, query nor fragment; scheme https, or
// http when the host is exactly 127.0.0.1 or localhost (a test server on this computer). Tokens
// therefore never travel in the clear to another machine.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace kvr {

inline constexpr const char* kRankNeedHTTPS = "サーバーは https:// で指定してください";

struct RankServer {
  std::string base;    // setting without trailing "/" (or the built-in default)
  std::string origin;  // scheme "://" host [":" port], scheme and host in lower case
  std::string host;    // as the parser gives it ("[::1]" with its brackets)
};

// The setting text without trailing "/" characters; the built-in default when that leaves
// nothing. Surrounding white space is not removed here (the settings endpoint trims).
std::string rankBaseURL(std::string_view setting);

// Parses and checks the server setting (see the rule above). Errors: kRankNeedHTTPS.
Result<RankServer> rankServer(std::string_view setting);

// The same check for a full request URL (base + path): what libcurl will be handed.
std::string checkRankURL(std::string_view url);

}  // namespace kvr
