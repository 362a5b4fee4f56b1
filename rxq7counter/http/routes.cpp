// Every endpoint group of the core, one line each.
#include "http/http.h"

namespace kvr {

void addRoutes(Routes& r) {
  addPageRoutes(r);
  addControlRoutes(r);
  addFontRoutes(r);
  addAssetRoutes(r);
  addTallyRoutes(r);
  addUndoRoutes(r);
  addExportRoutes(r);
  addDeviceRoutes(r);
  addBleRoutes(r);
  addPresetRoutes(r);
  addEventRoutes(r);
  addSettingsRoutes(r);
  addConfigRoutes(r);
  addRankRoutes(r);
  addObsRoutes(r);
  addHistoryRoutes(r);
}

}  // namespace kvr
