// The ranking models of the application: the configured server's model list through the App's
// cache (rank/models.h: ModelCache), and the model a machine slot counts as.
//
//   auto models = rankModels(app, false);   // the cached list, or a fetch when it is stale
//   std::string id = currentModel(app, 0);  // "" when machine 1 matches no model
#pragma once

#include <string>
#include <vector>

#include "base/app_lock.h"
#include "base/result.h"
#include "rank/protocol.h"

namespace kvr {

struct App;

// The model list of the configured server (GET /api/v1/models, no token), through the App's
// cache. Takes the locks itself.
Result<std::vector<rankModel>> rankModels(App& a, bool fresh) EXCLUDES(appLock);

// The model of machine slot i: "" outside the configured machine count; the model the server
// assigned while a session is active; else resolveModel against the (cached) list, "" when there
// is no list.
std::string currentModel(App& a, int i) EXCLUDES(appLock);

}  // namespace kvr
