/*
 * Looks up the ranking models for the configured server and picks the one a machine slot counts
 * as. Both functions copy what they need under the application lock and release it before the
 * model list is requested.
 */
#include "app/rank_models.h"

#include "app/app.h"
#include "rank/models.h"
#include "rank/server_url.h"

namespace kvr {

Result<std::vector<rankModel>> rankModels(App& a, bool fresh) {
  std::string setting;
  {
    AppLock lk(a.mu);
    setting = a.cfg.Rank.Server;
  }
  auto server = rankServer(setting);
  if (!server.ok()) return Result<std::vector<rankModel>>::fail(server.err);
  const std::string base = server.value.base;
  return a.rankCaches.models.get(base, fresh, ModelCache::Clock::now(), [&](ModelsAns& ans) {
    return rankCallInto(base, "GET", "/api/v1/models", "", nullptr, ans);
  });
}

std::string currentModel(App& a, int i) {
  Settings set;
  {
    AppLock lk(a.mu);
    // The range check must come before a.slot(i); kMachines also bounds a larger configured count.
    if (i < 0 || i >= a.cfg.MachineCount || i >= kMachines) return "";
    const RankState& r = a.slot(i).rank();
    if (r.Active && !r.Model.empty()) return r.Model;
    // Copied because rankModels takes the lock itself, so it must be released first.
    set = a.slot(i).Set;
  }
  auto models = rankModels(a, false);
  if (!models.ok()) return "";
  return resolveModel(models.value, set);
}

}  // namespace kvr
