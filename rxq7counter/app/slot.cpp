#include "app/slot.h"

#include "base/jsonio.h"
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

void Slot::changedLocked() {
  absorb();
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

void Slot::HandleLine(std::string_view line) {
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
    if (c.ClearRec) m.ClearRecord();
    m.ResetCarry(c.KeepCycle, c.KeepTenjo);
  } else if (c.Cmd == "resetKeepCycle") {
    if (c.ClearRec) m.ClearRecord();
    m.ResetCarry(true, false);
  } else if (c.Cmd == "countdownReset") {
    m.applyCountdown();
    m.clearGcd();
    m.Dirty = true;
  } else {
    return false;
  }
  changedLocked();
  return true;
}

void Slot::Start() {
  m_->Start();
  changedLocked();
}

void Slot::Stop() {
  m_->Stop();
  changedLocked();
}

void Slot::Reset() {
  m_->Reset();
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
  changedLocked();
  return "";
}

void Slot::editSettings(const std::function<void(Settings&)>& edit, bool restartCountdowns) {
  edit(m_->Set);
  if (restartCountdowns) {
    m_->applyCountdown();
    m_->clearGcd();
  }
  m_->Dirty = true;
  changedLocked();
}

void Slot::load(machineFile&& f) {
  installMachineFile(*m_, std::move(f), false);
  m_->Dirty = true;
  changedLocked();
}

std::string Slot::loadAtStart(const std::string& path) {
  std::string err = loadMachineEx(*m_, path, true);
  m_->Dirty = false;
  return err;
}

void Slot::dropBaseline() { m_->Raw = kvr::Raw{}; }

void Slot::setClock(Clock c) { m_->now = std::move(c); }

std::optional<Slot::SaveJob> Slot::saveJob() const {
  if (!unsaved_) return std::nullopt;
  return SaveJob{encodeMachineFile(*m_), saveVer_};
}

void Slot::saved(int64_t ver) {
  if (ver == saveVer_) unsaved_ = false;
}

}  // namespace kvr
