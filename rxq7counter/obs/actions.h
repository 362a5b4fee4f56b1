// What the core asks of the streaming software over an identified session: an action of the
// configuration, the scene names, and a new browser source for an overlay.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/result.h"
#include "obs/config.h"
#include "obs/session.h"

namespace kvr {

// "scene": SetCurrentProgramScene; "show" / "hide": GetSceneItemId of the source in the scene,
// then SetSceneItemEnabled; "replay": SaveReplayBuffer. "" or the error.
std::string runObsAction(ObsSession& s, const ObsAction& a);

// The scene names (GetSceneList), in the order OBS lists them.
Result<std::vector<std::string>> obsSceneNames(ObsSession& s);

// The first of name, "name 2", "name 3", … that is not in taken.
std::string freeInputName(const std::string& name, const std::vector<std::string>& taken);

// Creates a browser source of the overlay at url, sized w × h, in scene (CreateInput, kind
// "browser_source"), named after `name` with a suffix when OBS has that name already. The name
// given to it, or the error.
Result<std::string> addBrowserSource(ObsSession& s, const std::string& scene,
                                     const std::string& name, const std::string& url, int64_t w,
                                     int64_t h);

}  // namespace kvr
