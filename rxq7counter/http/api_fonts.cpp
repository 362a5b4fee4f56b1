// /api/fonts: the catalogue of installed font families, for the layout editor's font choices.
// Any method; no input. The catalogue has its own lock and cache, so the application lock is
// not taken (a scan of the font folders never holds up the machines).
#include "files/fonts.h"
#include "http/http.h"

namespace kvr {

void addFontRoutes(Routes& r) {
  r.add("/api/fonts", [](Ctx& c) {
    nlohmann::ordered_json j = nlohmann::ordered_json::array();
    for (const auto& f : SystemFonts()) j.push_back(f);
    writeJSON(c.res, j);
  });
}

}  // namespace kvr
