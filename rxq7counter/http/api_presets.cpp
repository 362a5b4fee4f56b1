// Machine preset endpoints: the list, saving a machine's settings as a preset, applying a preset
// to a machine, deleting, and moving a preset between installations as one file that carries its
// pictures. Preset files and pictures are read and written without the application lock; save
// and apply take it only to read or change the machine's settings.
#include <unistd.h>

#include "app/app.h"
#include "base/jsonio.h"
#include "base/names.h"
#include "base/timetext.h"
#include "files/preset_pictures.h"
#include "files/presets.h"
#include "http/http.h"

namespace kvr {

namespace {

inline constexpr size_t kMaxRequestBody = 64 * 1024;
inline constexpr std::string_view kBadRequest = "リクエストが正しくありません";
inline constexpr std::string_view kPostOnly = "POST only";
inline constexpr std::string_view kUnreadableImport = "機種設定ファイルを読めません: ";

struct presetReq {
  int64_t M = 0;
  std::string Maker;
  std::string Name;
  std::string Memo;
};

void decodeFields(jsonio::Decoder& d, presetReq& r) {
  d.field("m", r.M).field("maker", r.Maker).field("name", r.Name).field("memo", r.Memo);
}

// The request body of save, apply and delete; false when it does not decode.
bool readReq(const Ctx& c, presetReq& r) { return jsonio::decodeText(c.body, r).empty(); }

bool validMachine(const presetReq& r) { return r.M >= 1 && r.M <= kMachines; }

std::string machinesDir(const Ctx& c) { return machinesDirOf(c.app.dir); }

void apiList(Ctx& c) {
  nlohmann::ordered_json j = nlohmann::ordered_json::array();
  for (const auto& e : listMachines(machinesDir(c))) j.push_back(e);
  writeJSON(c.res, j);
}

void apiSave(Ctx& c) {
  if (!c.isPost()) return plainErr(c.res, 405, kPostOnly);
  presetReq r;
  if (!readReq(c, r) || !validMachine(r)) return httpErr(c.res, kBadRequest);
  const int i = static_cast<int>(r.M) - 1;
  MachineFile f;
  {
    AppLock lk(c.app.mu);
    f.Settings = presetFromSettings(c.app.slot(i).Set);
  }
  f.App = kPresetApp;
  f.Kind = kPresetKind;
  f.Maker = r.Maker;
  f.Name = r.Name;
  f.Memo = r.Memo;
  if (std::string e = sanitize(f); !e.empty()) return httpErr(c.res, e);
  f.Saved.clear();
  if (std::string e = writeMachinePreset(machinesDir(c), f, wallClockMs()); !e.empty()) {
    return httpErr(c.res, e);
  }
  {
    AppLock lk(c.app.mu);
    c.app.slot(i).editSettings(
        [&](Settings& s) {
          s.MachineName = f.Name;
          s.Name = f.Name;
          s.MakerName = f.Maker;
        },
        false);
  }
  writeJSON(c.res, nlohmann::ordered_json{{"name", f.Name}, {"maker", f.Maker}, {"key", presetKey(f)}});
}

void apiApply(Ctx& c) {
  if (!c.isPost()) return plainErr(c.res, 405, kPostOnly);
  presetReq r;
  if (!readReq(c, r) || !validMachine(r)) return httpErr(c.res, kBadRequest);
  const int i = static_cast<int>(r.M) - 1;
  auto f = readMachinePreset(machinesDir(c), r.Name);
  if (!f.ok()) return httpErr(c.res, f.err);
  const MachineFile& p = f.value;
  {
    AppLock lk(c.app.mu);
    c.app.slot(i).editSettings(
        [&](Settings& s) {
          applyTo(p.Settings, s);
          // The ranking model chosen by hand belongs to the previous model.
          if (s.MachineName != p.Name || s.MakerName != p.Maker) s.RankModel.clear();
          s.MachineName = p.Name;
          s.Name = p.Name;
          s.MakerName = p.Maker;
        },
        true);
  }
  writeJSON(c.res, nlohmann::ordered_json{{"name", p.Name}, {"maker", p.Maker}});
}

void apiDelete(Ctx& c) {
  if (!c.isPost()) return plainErr(c.res, 405, kPostOnly);
  presetReq r;
  if (!readReq(c, r)) return httpErr(c.res, kBadRequest);
  std::string key = cleanKey(r.Name);
  if (key.empty()) return httpErr(c.res, kBadRequest);
  // A missing file is what the caller wanted anyway.
  ::unlink((machinesDir(c) + "/" + key + ".json").c_str());
  writeJSON(c.res, nlohmann::ordered_json{{"ok", true}});
}

void apiExport(Ctx& c) {
  const std::string name = c.req.get_param_value("name");
  auto f = readMachinePreset(machinesDir(c), name);
  if (!f.ok()) return httpErr(c.res, f.err);
  f.value.Images = embedPictures(c.app.imagesDir(), f.value.Settings, pictureBudget(f.value));
  c.res.set_header("Cache-Control", "no-store");
  c.res.set_header("Content-Disposition", exportDisposition(cleanKey(name)));
  c.res.set_content(encodeMachineFile(f.value), "application/json; charset=utf-8");
}

void apiImport(Ctx& c) {
  if (!c.isPost()) return plainErr(c.res, 405, kPostOnly);
  MachineFile f;
  if (std::string e = jsonio::decodeText(c.body, f); !e.empty()) {
    return httpErr(c.res, std::string(kUnreadableImport) + jsonio::errorText(e));
  }
  // A file that is going to be refused leaves no pictures behind: check it before restoring them.
  {
    MachineFile probe;
    probe.App = f.App;
    probe.Kind = f.Kind;
    probe.Name = f.Name;
    if (std::string e = sanitize(probe); !e.empty()) return httpErr(c.res, e);
  }
  const int64_t now = wallClockMs();
  repointPictures(f.Settings, restorePictures(c.app.imagesDir(), f.Images, now));
  if (std::string e = sanitize(f); !e.empty()) return httpErr(c.res, e);
  f.Saved.clear();
  if (std::string e = writeMachinePreset(machinesDir(c), f, now); !e.empty()) {
    return httpErr(c.res, e);
  }
  writeJSON(c.res, nlohmann::ordered_json{{"name", f.Name}, {"maker", f.Maker}});
}

}  // namespace

void addPresetRoutes(Routes& r) {
  r.add("/api/machines", apiList);
  r.add("/api/machine/save", apiSave, kMaxRequestBody);
  r.add("/api/machine/apply", apiApply, kMaxRequestBody);
  r.add("/api/machine/delete", apiDelete, kMaxRequestBody);
  r.add("/api/machine/export", apiExport);
  r.add("/api/machine/import", apiImport, kMaxImportBytes);
}

}  // namespace kvr
