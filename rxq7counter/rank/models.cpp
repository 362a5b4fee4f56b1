/*
 * Turns maker and machine names into comparable keys, picks a model for a machine by its stored ID
 * or by that key, and caches the server's model list. The cache's time, server and list change
 * together under one mutex, which is released while the list is fetched.
 */
#include "rank/models.h"

#include "base/utf8.h"

namespace kvr {

namespace {

bool dropped(char32_t c) {
  switch (c) {
    case U' ': case U'!': case U'-': case U'.': case U'?': case U'_': case U'~':
    case 0x3000: case 0x301C: case 0x30FB: case 0x30FC:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string normModelText(std::string_view s) {
  std::string t = utf8::trimSpace(s);
  std::string out;
  out.reserve(t.size());
  for (size_t i = 0; i < t.size();) {
    size_t len = 1;
    char32_t c = utf8::decode(t, i, len);
    // U+FF21 (full-width A) minus 0xFEE0 is 0x41, which the next line lowers to "a"; the order
    // matters.
    if (c >= 0xFF01 && c <= 0xFF5E) c -= 0xFEE0;
    if (c >= U'A' && c <= U'Z') c += U'a' - U'A';
    if (!dropped(c)) {
      // Appending the replacement character would make different malformed texts equal.
      if (c == 0xFFFD) {
        out.append(t, i, len);  // kept as it was written
      } else {
        utf8::append(out, c);
      }
    }
    i += len;
  }
  return out;
}

std::string normModelKey(std::string_view maker, std::string_view name) {
  return normModelText(maker) + "|" + normModelText(name);
}

std::string resolveModel(const std::vector<rankModel>& models, const Settings& s) {
  if (!s.RankModel.empty()) {
    for (const auto& m : models) {
      if (m.ID == s.RankModel) return m.ID;
    }
  }
  if (s.MachineName.empty()) return "";
  std::string key = normModelKey(s.MakerName, s.MachineName);
  for (const auto& m : models) {
    if (normModelKey(m.Maker, m.Name) == key) return m.ID;
  }
  return "";
}

Result<std::vector<rankModel>> ModelCache::get(const std::string& base, bool fresh,
                                               Clock::time_point now, const Fetch& fetch) {
  using R = Result<std::vector<rankModel>>;
  {
    MutexLock lk(mu_);
    if (!fresh && at_ && base_ == base && now - *at_ < kModelListFresh) return R{list_, ""};
  }
  ModelsAns ans;
  apiError e = fetch(ans);
  // Two callers may fetch at once; the one that stores last wins.
  MutexLock lk(mu_);
  if (!e.ok()) {
    // Another server's list would match machines to models that server never heard of.
    if (at_ && base_ == base) return R{list_, ""};
    return R::fail(e.msg);
  }
  // The age counts from the caller's time before the fetch. A failed fetch leaves it unchanged.
  at_ = now;
  base_ = base;
  list_ = std::move(ans.Models);
  return R{list_, ""};
}

void ModelCache::clear() {
  MutexLock lk(mu_);
  at_.reset();
  base_.clear();
  list_.clear();
}

}  // namespace kvr
