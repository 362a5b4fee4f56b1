// Ranking models: the key two spellings of one machine share, matching a machine to a model of
// the server's list, and the model-list cache.
//
//   normModelKey("ＡＢＣ", "スーパー・ラッキー-7") == normModelKey("abc", "スパラッキ7")   // "abc|スパラッキ7"
//   std::string id = resolveModel(list, slot.Set);    // "" when the machine matches no model
//
// The cache (ModelCache) is one per App with its own mutex, never taken while the application
// lock is held; the fetch itself runs with no lock held.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/app_lock.h"
#include "base/mutex.h"
#include "base/result.h"
#include "engine/settings.h"
#include "rank/protocol.h"

namespace kvr {

inline constexpr std::chrono::minutes kModelListFresh{10};

// One text normalised for matching: trimmed; full-width ASCII forms (U+FF01...U+FF5E) mapped to
// ASCII; ASCII lower case; space ! - . ? _ ~, U+3000, U+301C, U+30FB and U+30FC dropped.
std::string normModelText(std::string_view s);
// normModelText(maker) "|" normModelText(name).
std::string normModelKey(std::string_view maker, std::string_view name);

// The machine's rankModel when the list holds it; else, for a machine with a machine name, the
// first model whose normalised maker and name equal the machine's; else "".
std::string resolveModel(const std::vector<rankModel>& models, const Settings& s);

// The model list of the last fetch, with the time and the server it came from.
class ModelCache {
 public:
  using Clock = std::chrono::steady_clock;
  using Fetch = std::function<apiError(ModelsAns&)>;

  // Without fresh, a list fetched from base less than 10 minutes before now. Otherwise fetch():
  // its list is kept and answered; when it fails, the list kept from the same server (however
  // old) is answered, else the error.
  Result<std::vector<rankModel>> get(const std::string& base, bool fresh, Clock::time_point now,
                                     const Fetch& fetch);
  void clear();

 private:
  Mutex mu_;  // never held across the fetch
  std::optional<Clock::time_point> at_ GUARDED_BY(mu_);
  std::string base_ GUARDED_BY(mu_);
  std::vector<rankModel> list_ GUARDED_BY(mu_);
};

}  // namespace kvr
