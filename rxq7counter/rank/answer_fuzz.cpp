// Fuzzes what the ranking server (or a player's typing) hands the client: answer bodies through
// the refusal text, the challenge and every answer decoder, the same bytes as a server setting,
// a nonce and a model's maker and name. Nothing may crash, and what is accepted must keep the
// rules it was accepted by.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/jsonio.h"
#include "rank/models.h"
#include "rank/protocol.h"
#include "rank/server_url.h"
#include "rank/session.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)kvr::refusalText(text);
  auto parsed = kvr::jsonio::parse(text);
  if (parsed.ok()) {
    auto ch = kvr::challengeFrom(parsed.value);
    if (ch.ok() && ch.value.Text.size() != 64) std::abort();
    kvr::LoginAns login;
    if (kvr::decodeAnswer(parsed.value, login).empty() && login.User && !login.User->is_object()) {
      std::abort();
    }
    kvr::MeAns me;
    (void)kvr::decodeAnswer(parsed.value, me);
    kvr::SessionStartAns start;
    (void)kvr::decodeAnswer(parsed.value, start);
    kvr::ReportAns rep;
    if (kvr::decodeAnswer(parsed.value, rep).empty() && rep.Session && !rep.Session->is_object()) {
      std::abort();
    }
    kvr::ModelsAns models;
    (void)kvr::decodeAnswer(parsed.value, models);
  }
  auto srv = kvr::rankServer(text);
  if (srv.ok()) {
    if (!srv.value.origin.starts_with("https://") && !srv.value.origin.starts_with("http://")) {
      std::abort();
    }
    if (!kvr::checkRankURL(srv.value.base + "/api/v1/challenge").empty()) std::abort();
  }
  (void)kvr::validToken(text);
  // A nonce that passes goes into a board command: hex digits only, never a line break or comma.
  if (kvr::validNonce(text)) {
    for (char c : text) {
      bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
      if (!hex) std::abort();
    }
  }
  std::string key = kvr::normModelKey(text, text);
  if (key.size() > 2 * text.size() + 1) std::abort();  // nothing grows: mappings never lengthen
  return 0;
}
