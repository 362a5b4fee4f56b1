/*
 * Turns a machine's settings and state into JSON text and back. Saving encodes the machine first
 * and then hands finished bytes to the writer. Loading reads and decodes into a separate
 * machineFile, repairs it there, and only then moves it into the machine, so a failure on the way
 * leaves the machine as it was. The encoding and installing steps touch the machine and belong
 * under its lock; the steps between them work on their own values.
 */
#include "app/machine_save_file.h"

#include "base/atomicfile.h"
#include "base/jsonio.h"
#include "base/timetext.h"

namespace kvr {

void to_json(nlohmann::ordered_json& j, const machineFile& f) {
  j = nlohmann::ordered_json::object();
  j["app"] = f.App;
  j["version"] = f.Version;
  j["saved"] = f.Saved;
  j["settings"] = f.Set;
  j["state"] = f.St;
}

void decodeFields(jsonio::Decoder& d, machineFile& f) {
  d.field("settings", f.Set).field("state", f.St);
}

std::string machineFilePath(const std::string& dataDir, int n) {
  return dataDir + "/autosave/machine" + std::to_string(n) + ".json";
}

std::string encodeMachineFile(const Machine& m) { return encodeMachineRecord(m.Set, m.St); }

std::string encodeMachineRecord(const Settings& set, const State& st) {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["app"] = kMachineFileApp;
  j["version"] = kAppVersion;
  j["saved"] = localTimeText(wallClockMs(), TimeFmt::DateTime);
  j["settings"] = set;
  j["state"] = st;
  return jsonio::encode(j);
}

// The limit itself is allowed: 67108864 bytes are written, one more is refused.
std::string writeMachineBytes(const std::string& path, const std::string& bytes) {
  // The next start would set such a file aside instead of loading it: better keep the old one.
  if (bytes.size() > kMaxMachineFile) return std::string(kMachineFileTooLarge) + ": " + path;
  return writeFileAtomic(path, bytes, 0644);
}

std::string writeMachine(const Machine& m, const std::string& path) {
  return writeMachineBytes(path, encodeMachineFile(m));
}

std::string loadMachineEx(Machine& m, const std::string& path, bool takeRunning) {
  auto f = readMachineFile(path);
  if (!f.ok()) return f.err;
  installMachineFile(m, std::move(f.value), takeRunning);
  return "";
}

std::string loadMachineText(Machine& m, std::string_view text, bool takeRunning) {
  auto f = decodeMachineFile(text);
  if (!f.ok()) return f.err;
  installMachineFile(m, std::move(f.value), takeRunning);
  return "";
}

Result<machineFile> readMachineFile(const std::string& path) {
  std::string err;
  std::string text = readFile(path, err, kMaxMachineFile);
  if (!err.empty()) return Result<machineFile>::fail(err);
  return decodeMachineFile(text);
}

Result<machineFile> decodeMachineFile(std::string_view text) {
  machineFile f;
  f.Set = DefaultSettings();
  f.St = State{};
  f.St.Phase.clear();  // so that a file without a phase is told apart and repaired below
  if (std::string e = jsonio::decodeText(text, f); !e.empty()) return Result<machineFile>::fail(e);
  // Done after decoding, so that it covers the file's values as well as the defaults.
  normalize(f.Set);
  if (f.St.Phase.empty()) f.St.Phase = kPhaseNormal;
  // A state of only {"games":12} leaves here with phase normal and one point at zero.
  if (f.St.Points.empty()) f.St.Points.push_back(Point{0, 0, kPointNormal, -1});
  return Result<machineFile>{std::move(f), ""};
}

void installMachineFile(Machine& m, machineFile&& f, bool takeRunning) {
  // Read before the state is moved in, which overwrites it. A running machine that loads a file
  // with running false therefore keeps running when takeRunning is false.
  const bool running = m.St.Running;
  m.Set = std::move(f.Set);
  m.St = std::move(f.St);
  if (!takeRunning) m.St.Running = running;
  // Tracking of the old state's last game and bonus does not apply to the loaded one.
  m.gameOpen = false;
  m.ending = false;
  m.prevOpen = false;
  m.regPend = false;
  m.bigSnap.reset();
  m.Epoch++;
}

}  // namespace kvr
