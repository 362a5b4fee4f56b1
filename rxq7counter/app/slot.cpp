#include "app/slot.h"

#include "app/start_load.h"
#include "base/jsonio.h"
#include "base/timetext.h"
#include "link/conn.h"

namespace kvr {

Slot::Slot(int number, RecordBook* book, ChangeSink* sink)
    : number_(number),
      m_(NewMachine(number)),
      Set(m_->Set),
      St(m_->St),
      Raw(m_->Raw),
      conn_(std::make_shared<Conn>()),
      book_(book),
      sink_(sink) {
  m_->Rec = book_ ? &book_->rec : nullptr;
  m_->Dirty = false;
}

void Slot::absorb() {
  if (!m_->Dirty) return;
  m_->Dirty = false;
  unsaved_ = true;
  saveVer_++;
}

void Slot::markCounts() { counts_ = {m_->St.Games, m_->St.In, m_->St.Out}; }

void Slot::openSessionIfCounted() {
  const std::array<int64_t, 3> now{m_->St.Games, m_->St.In, m_->St.Out};
  bool grew = false;
  for (size_t k = 0; k < now.size(); k++) grew = grew || now[k] > counts_[k];
  counts_ = now;
  if (!grew) return;
  if (!keepSessions_ || m_->St.Session != 0 || conn_->sim) return;
  // The id tells the start: its epoch ms times ten plus the machine number (app/history.h).
  int64_t id = m_->now() * 10 + number_;
  if (id <= lastSession_) id = lastSession_ + 10;
  lastSession_ = id;
  m_->St.Session = id;
  m_->Dirty = true;
}

void Slot::endSession() {
  if (m_->St.Session == 0) return;
  ended_.push_back(EndedSession{m_->Set, m_->St, m_->now()});
}

void Slot::changedLocked() {
  openSessionIfCounted();
  absorb();
  // A list cut short (a BIG's end undone) or a new epoch cannot be journalled, even if it grows
  // back before the next save.
  if (leftJournal(m_->St, m_->Epoch, journal_)) journal_.valid = false;
  ver_++;
  if (book_) {
    // Records changed by this update, or by a command before it, count as a change of the
    // records: a save running meanwhile then keeps them unsaved.
    const bool before = book_->rec.Dirty;
    book_->rec.Dirty = false;
    m_->UpdateRecord();
    if (book_->rec.Dirty || before) book_->ver++;
    book_->rec.Dirty = book_->rec.Dirty || before;
  } else {
    m_->UpdateRecord();
  }
  if (sink_) sink_->machineChanged(number_, m_->Events);
  m_->Events.clear();
}

void Slot::recordLines() {
  if (!log_) log_ = std::make_unique<LineLog>();
}

std::vector<LineLog::Batch> Slot::takeRecordedLines() {
  return log_ ? log_->take() : std::vector<LineLog::Batch>{};
}

void Slot::record(std::string_view text) {
  if (!log_ || conn_->sim) return;
  log_->add(m_->now(), text, [this]() REQUIRES(appLock) {
    // A file, or this run's first entry in it, starts as a fresh replay would: a new baseline,
    // the settings, and counting on when the machine counts.
    std::vector<std::string> h{"!baseline", "!settings " + jsonio::encode(nlohmann::ordered_json(m_->Set))};
    if (m_->St.Running) h.push_back("!start");
    return h;
  });
}

void Slot::recordSettings() {
  record("!settings " + jsonio::encode(nlohmann::ordered_json(m_->Set)));
}

void Slot::HandleLine(std::string_view line) {
  record(line);
  m_->HandleLine(line);
  changedLocked();
}

void Slot::Tick() {
  m_->Dirty = false;  // nothing else leaves it set: every operation absorbs it
  m_->Tick();
  if (m_->Dirty) changedLocked();
}

bool Slot::runCommand(const MachineCmd& c) {
  Machine& m = *m_;
  if (c.Cmd == "start") {
    m.Start();
  } else if (c.Cmd == "stop") {
    m.Stop();
  } else if (c.Cmd == "toggle") {
    if (m.St.Running) m.Stop();
    else m.Start();
  } else if (c.Cmd == "reset") {
    endSession();
    if (c.ClearRec) m.ClearRecord();
    m.ResetCarry(c.KeepCycle, c.KeepTenjo);
  } else if (c.Cmd == "resetKeepCycle") {
    endSession();
    if (c.ClearRec) m.ClearRecord();
    m.ResetCarry(true, false);
  } else if (c.Cmd == "countdownReset") {
    m.applyCountdown();
    m.clearGcd();
    m.Dirty = true;
  } else {
    return false;
  }
  if (c.Cmd == "reset" || c.Cmd == "resetKeepCycle") markCounts();
  if (c.Cmd == "start" || c.Cmd == "stop" || c.Cmd == "toggle") {
    record(m.St.Running ? "!start" : "!stop");
  } else if (c.Cmd == "countdownReset") {
    record("!countdownReset");
  } else {
    const bool keepCycle = c.Cmd == "resetKeepCycle" || c.KeepCycle;
    const bool keepTenjo = c.Cmd != "resetKeepCycle" && c.KeepTenjo;
    record(std::string("!resetCarry ") + (keepCycle ? "1" : "0") + " " + (keepTenjo ? "1" : "0"));
  }
  changedLocked();
  return true;
}

void Slot::Start() {
  m_->Start();
  record("!start");
  changedLocked();
}

void Slot::Stop() {
  m_->Stop();
  record("!stop");
  changedLocked();
}

void Slot::Reset() {
  endSession();
  m_->Reset();
  markCounts();
  record("!reset");
  changedLocked();
}

std::string Slot::applySettingsBody(std::string_view body) {
  Settings s = m_->Set;
  std::string err = jsonio::decodeText(body, s);
  if (!err.empty()) return err;
  normalize(s);
  const bool countdownChanged = s.Countdown != m_->Set.Countdown;
  m_->Set = std::move(s);
  if (countdownChanged) m_->applyCountdown();
  m_->Dirty = true;
  journal_.valid = false;  // settings are written whole
  recordSettings();
  changedLocked();
  return "";
}

void Slot::editSettings(const std::function<void(Settings&)>& edit, bool restartCountdowns) {
  edit(m_->Set);
  journal_.valid = false;  // settings are written whole
  if (restartCountdowns) {
    m_->applyCountdown();
    m_->clearGcd();
  }
  m_->Dirty = true;
  recordSettings();
  if (restartCountdowns) record("!countdownReset");
  changedLocked();
}

void Slot::load(machineFile&& f) {
  endSession();
  installMachineFile(*m_, std::move(f), false);
  markCounts();
  m_->Dirty = true;
  // A loaded day cannot be replayed from lines: the file says so, and goes on with its settings.
  record("# a saved tally was loaded here");
  recordSettings();
  changedLocked();
}

void Slot::loadAtStart(const std::string& path) {
  loadMachineAtStart(*m_, path, wallClockMs());
  markCounts();
  m_->Dirty = false;
}

void Slot::dropBaseline() {
  m_->Raw = kvr::Raw{};
  // Only between recorded lines: a stopped link alone opens no file.
  if (log_ && !conn_->sim) log_->addIfOpen(m_->now(), "!baseline");
}

void Slot::setClock(Clock c) { m_->now = std::move(c); }

std::optional<Slot::SaveJob> Slot::saveJob(int64_t steadyMs, bool fold) {
  if (!unsaved_) return std::nullopt;
  SaveJob job;
  job.ver = saveVer_;
  if (!fold && !foldDue(steadyMs - lastFoldMs_, journalBytes_, foldBytes_)) {
    if (auto entry = journalEntry(m_->St, m_->Epoch, journal_)) {
      journalBytes_ += entry->size();
      job.bytes = std::move(*entry);
      return job;
    }
  }
  job.fold = true;
  job.set = m_->Set;
  job.st = m_->St;
  journal_ = journalMarkOf(m_->St, m_->Epoch);
  lastFoldMs_ = steadyMs;
  journalBytes_ = 0;
  return job;
}

void Slot::saved(int64_t ver) {
  if (ver == saveVer_) unsaved_ = false;
}

}  // namespace kvr
