/*
 * Turns actions, the scene listing and the making of a browser source into requests on an
 * ObsSession, sent one after another and stopped at the first that fails. Errors travel as text,
 * with the session's own message passed on unchanged. Lists in the answers are read with type
 * checks, so a malformed entry is skipped and does not end the call.
 */
#include "obs/actions.h"

#include <algorithm>

namespace kvr {

namespace {

using json = nlohmann::json;

constexpr const char* kNoItemId = "OBS がソースの番号を返しませんでした";

}  // namespace

std::string runObsAction(ObsSession& s, const ObsAction& a) {
  if (a.Do == "scene") return s.request("SetCurrentProgramScene", {{"sceneName", a.Scene}}).err;
  if (a.Do == "replay") return s.request("SaveReplayBuffer").err;
  // SetSceneItemEnabled takes the item's number within the scene, not the source's name, so the
  // number is asked for first.
  auto id = s.request("GetSceneItemId", {{"sceneName", a.Scene}, {"sourceName", a.Source}});
  if (!id.ok()) return id.err;
  auto it = id.value.find("sceneItemId");
  if (it == id.value.end() || !it->is_number_integer()) return kNoItemId;
  // Whatever is not "show" disables the item here, so unknown words must be refused earlier, as
  // checkObsAction does.
  return s.request("SetSceneItemEnabled", {{"sceneName", a.Scene},
                                            {"sceneItemId", it->get<int64_t>()},
                                            {"sceneItemEnabled", a.Do == "show"}})
      .err;
}

Result<std::vector<std::string>> obsSceneNames(ObsSession& s) {
  auto r = s.request("GetSceneList");
  if (!r.ok()) return Result<std::vector<std::string>>::fail(r.err);
  std::vector<std::string> names;
  // A missing or non-array list gives no names, which still counts as success.
  if (auto it = r.value.find("scenes"); it != r.value.end() && it->is_array()) {
    for (const auto& sc : *it) {
      auto n = sc.is_object() ? sc.find("sceneName") : sc.end();
      if (sc.is_object() && n != sc.end() && n->is_string()) names.push_back(n->get<std::string>());
    }
  }
  return Result<std::vector<std::string>>{names, ""};
}

std::string freeInputName(const std::string& name, const std::vector<std::string>& taken) {
  auto isTaken = [&](const std::string& n) {
    return std::find(taken.begin(), taken.end(), n) != taken.end();
  };
  if (!isTaken(name)) return name;
  // Starts at 2 because the plain name counts as the first: with "A" and "A 2" taken, the answer
  // is "A 3".
  for (int i = 2;; i++) {
    std::string n = name + " " + std::to_string(i);
    if (!isTaken(n)) return n;
  }
}

Result<std::string> addBrowserSource(ObsSession& s, const std::string& scene,
                                     const std::string& name, const std::string& url, int64_t w,
                                     int64_t h) {
  auto inputs = s.request("GetInputList");
  if (!inputs.ok()) return Result<std::string>::fail(inputs.err);
  // Inputs of every kind are collected, since OBS does not allow two inputs with the same name.
  std::vector<std::string> taken;
  if (auto it = inputs.value.find("inputs"); it != inputs.value.end() && it->is_array()) {
    for (const auto& in : *it) {
      if (!in.is_object()) continue;
      auto n = in.find("inputName");
      if (n != in.end() && n->is_string()) taken.push_back(n->get<std::string>());
    }
  }
  std::string chosen = freeInputName(name, taken);
  json settings{{"url", url}, {"width", w}, {"height", h}};
  auto r = s.request("CreateInput", {{"sceneName", scene},
                                     {"inputName", chosen},
                                     {"inputKind", "browser_source"},
                                     {"inputSettings", settings},
                                     {"sceneItemEnabled", true}});
  if (!r.ok()) return Result<std::string>::fail(r.err);
  return Result<std::string>{chosen, ""};
}

}  // namespace kvr
