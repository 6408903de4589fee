#include "platform/core/machine.h"

#include <poll.h>
#include <time.h>

#include <algorithm>
#include <cstdio>

#include "platform/bios/keyboard_bios.h"
#include "platform/core/pic.h"

namespace platform {

namespace {
constexpr uint16_t kCodeSegment = 0xE000;  // where the made-up code addresses live
constexpr uint16_t kDataArenaStart = 0x1000;  // the program's data, up to video memory
constexpr uint16_t kDataArenaEnd = 0xA000;
// Bumped by every reset; a registration made before it has nothing left to undo.
uint32_t resetGeneration = 1;
}

Machine& machine() {
  static Machine m;
  return m;
}

// --- Registration ---

Registration::Registration(std::function<void()> undo)
    : undo_(std::move(undo)), generation_(resetGeneration) {}

Registration::Registration(Registration&& o) noexcept
    : undo_(std::move(o.undo_)), generation_(o.generation_) {
  o.undo_ = nullptr;
}

Registration& Registration::operator=(Registration&& o) noexcept {
  if (this != &o) {
    Undo();
    undo_ = std::move(o.undo_);
    generation_ = o.generation_;
    o.undo_ = nullptr;
  }
  return *this;
}

void Registration::Undo() {
  auto undo = std::move(undo_);
  undo_ = nullptr;
  if (undo && generation_ == resetGeneration) undo();
}

// --- Machine ---

Machine::Machine() : pic_(std::make_unique<Pic>()) {
  clock.SetReal();
  Reset();
}

Machine::~Machine() = default;

void Machine::Reset() {
  generation_ = ++resetGeneration;
  mem.Clear();
  handlers_.clear();
  nextCodeOff_ = 0;
  nextDataSeg_ = kDataArenaStart;
  interruptsEnabled_ = true;
  delivering_ = pumping_ = false;
  ports_.clear();
  watchedFds_.clear();
  pumps_.clear();
  exitSteps_.clear();
  callerLines_ = 0;
  exiting_ = false;
  requestedEnd_ = 0;
  requestedBreak_ = 0;
  environment.clear();
  programPath = "C:\\GLINTFLD\\GLINTFLD.EXE";
  dosVersion = 0x1606;
  pic_->Reset();
  AttachPorts(0x20, 2, pic_.get()).Keep();
  AttachPorts(0xA0, 2, pic_.get()).Keep();
  mem.onTickRead = [this] { UpdateClock(); };
  int64_t now = clock.Now();
  lastDay_ = now / kUsPerDay;
  dosDate = CivilFromDays(lastDay_);
  UpdateClock();
  InstallClockBios(*this);
  InstallSystemBios(*this);
  InstallDos(*this);
  InstallVideoBios(*this);
  InstallKeyboardBios(*this);
  InstallMouseDriver(*this);
  InstallMultitasker(*this);
}

FarPtr Machine::AllocData(uint32_t bytes) {
  uint32_t paragraphs = (bytes + 15) / 16;
  if (paragraphs == 0) paragraphs = 1;
  if (uint32_t(nextDataSeg_) + paragraphs > kDataArenaEnd) {
    // Out of conventional memory: a fatal condition on a PC too.
    std::fprintf(stderr, "Not enough memory\n");
    Terminate(8);
  }
  FarPtr p{nextDataSeg_, 0};
  nextDataSeg_ = uint16_t(nextDataSeg_ + paragraphs);
  for (uint32_t i = 0; i < paragraphs * 16; ++i) mem.Write8(p.Linear() + i, 0);
  return p;
}

FarPtr Machine::AddHandler(Handler h) {
  FarPtr at{kCodeSegment, nextCodeOff_++};
  handlers_[at.Linear()] = std::move(h);
  return at;
}

Registration Machine::HookVector(uint8_t n, Handler h, FarPtr* previous) {
  FarPtr old = GetVector(n);
  if (previous) *previous = old;
  FarPtr at = AddHandler(std::move(h));
  SetVector(n, at);
  return Registration([this, n, old, at] {
    if (GetVector(n) == at) SetVector(n, old);
    handlers_.erase(at.Linear());
  });
}

void Machine::Int(uint8_t n, Regs& r) { Call(GetVector(n), r); }

bool Machine::Call(FarPtr code, Regs& r) {
  auto it = handlers_.find(code.Linear());
  if (it == handlers_.end()) return false;
  Handler h = it->second;  // the handler may unhook itself
  h(r);
  return true;
}

void Machine::Sti() {
  interruptsEnabled_ = true;
  DeliverInterrupts();
}

// --- ports ---

Registration Machine::AttachPorts(uint16_t base, uint16_t count, PortDevice* device) {
  int id = nextId_++;
  ports_.push_back({base, count, device, id});
  return Registration([this, id] {
    std::erase_if(ports_, [id](const PortRange& p) { return p.id == id; });
  });
}

uint8_t Machine::In(uint16_t port) {
  Pump();
  for (auto& p : ports_)
    if (port >= p.base && port < p.base + p.count) return p.device->In(port);
  return 0xFF;  // an empty bus reads as all ones
}

void Machine::Out(uint16_t port, uint8_t value) {
  for (auto& p : ports_)
    if (port >= p.base && port < p.base + p.count) {
      p.device->Out(port, value);
      break;
    }
  Pump();
}

void Machine::SetIrqLine(int irq, bool high) { pic_->SetLine(irq, high); }

void Machine::DeliverInterrupts() {
  // A handler that enables interrupts as its last step before IRET (as a serial
  // handler does) is not interrupted again: the CPU takes the next interrupt only after
  // the instruction that follows STI, the IRET. So the next one waits for this loop.
  if (delivering_) return;
  delivering_ = true;
  for (int guard = 0; guard < 64 && interruptsEnabled_; ++guard) {
    int irq = pic_->Pending();
    if (irq < 0) break;
    pic_->Acknowledge(irq);
    // The CPU clears IF on the way in; IRET restores it.
    interruptsEnabled_ = false;
    Regs r;
    Int(Pic::VectorOf(irq), r);
    interruptsEnabled_ = true;
  }
  delivering_ = false;
}

// --- time ---

void Machine::UpdateClock() {
  clock.NoteRead();
  int64_t now = clock.Now();
  int64_t day = now / kUsPerDay;
  if (day > lastDay_) {
    mem.Write8(kBdaMidnightFlag, 1);
    lastDay_ = day;
  } else if (day < lastDay_) {
    lastDay_ = day;  // the time was set back across midnight
  }
  int64_t usOfDay = now - day * kUsPerDay;
  uint32_t ticks = uint32_t((__int128)usOfDay * kTicksPerDay / kUsPerDay);
  mem.Write32(kBdaTickCount, ticks);
}

uint32_t Machine::Ticks() {
  UpdateClock();
  return uint32_t(mem.Raw(kBdaTickCount)[0]) | uint32_t(mem.Raw(kBdaTickCount)[1]) << 8 |
         uint32_t(mem.Raw(kBdaTickCount)[2]) << 16 | uint32_t(mem.Raw(kBdaTickCount)[3]) << 24;
}

CivilDate Machine::DosDate() {
  UpdateClock();
  if (*mem.Raw(kBdaMidnightFlag)) {
    mem.Write8(kBdaMidnightFlag, 0);
    dosDate = CivilFromDays(DaysFromCivil(dosDate) + 1);
  }
  return dosDate;
}

void Machine::SetDosTime(int h, int m, int s, int hundredths) {
  int64_t now = clock.Now();
  int64_t day = now / kUsPerDay;
  int64_t want = day * kUsPerDay + ((h * 3600 + m * 60 + s) * kUsPerSecond) +
                 hundredths * 10000;
  clock.Shift(want - now);
  lastDay_ = clock.Now() / kUsPerDay;
  UpdateClock();
}

// --- idling ---

Registration Machine::WatchFd(int fd, std::function<short()> events) {
  int id = nextId_++;
  watchedFds_.push_back({id, fd, std::move(events)});
  return Registration([this, id] {
    std::erase_if(watchedFds_, [id](const WatchedFd& w) { return w.id == id; });
  });
}

Registration Machine::AddPump(std::function<void()> pump) {
  int id = nextId_++;
  pumps_.push_back({id, std::move(pump)});
  return Registration([this, id] {
    std::erase_if(pumps_, [id](auto& p) { return p.first == id; });
  });
}

void Machine::RunPumps() {
  if (pumping_) return;
  pumping_ = true;
  auto pumps = pumps_;  // a pump may add or remove pumps
  for (auto& p : pumps) p.second();
  pumping_ = false;
}

void Machine::Pump() {
  RunPumps();
  DeliverInterrupts();
}

void Machine::Delay(int64_t us) {
  if (clock.IsVirtual()) {
    clock.Advance(us);
  } else if (us > 0) {
    timespec t{time_t(us / kUsPerSecond), long(us % kUsPerSecond) * 1000};
    nanosleep(&t, nullptr);
  }
  UpdateClock();
  Pump();
}

void Machine::Idle() {
  // Until input or the next tick edge, whichever comes first; a virtual clock has no
  // input to wait for and moves to the edge.
  int64_t now = clock.Now();
  int64_t usOfDay = now % kUsPerDay;
  int64_t tick = (__int128)usOfDay * kTicksPerDay / kUsPerDay;
  int64_t nextEdge = (__int128)(tick + 1) * kUsPerDay / kTicksPerDay + 1;
  if (clock.IsVirtual()) {
    clock.Advance(nextEdge - usOfDay);
  } else {
    int waitMs = int(std::clamp<int64_t>((nextEdge - usOfDay + 999) / 1000, 1, 55));
    std::vector<pollfd> fds;
    for (const WatchedFd& w : watchedFds_) {
      short events = w.events ? w.events() : short(POLLIN);
      if (events != 0) fds.push_back({w.fd, events, 0});
    }
    poll(fds.data(), fds.size(), waitMs);
  }
  UpdateClock();
  afterIdle_ = true;
  Pump();
  afterIdle_ = false;
  ActOnRequests();
}

void Machine::ActOnRequests() {
  if (!interruptsEnabled_ || delivering_ || pumping_ || exiting_) return;
  if (requestedBreak_) {
    requestedBreak_ = 0;
    keyboard::PushCtrlBreak();  // shown and ended at the next key read or screen write
  }
  if (int code = requestedEnd_; code != 0) {
    requestedEnd_ = 0;
    Terminate(code);
  }
}

// --- the caller's line ---

Registration Machine::AttachCallerLine() {
  ++callerLines_;
  return Registration([this] { --callerLines_; });
}

// --- exit chain ---

int Machine::AddExitStep(std::function<void()> step) {
  int id = nextId_++;
  exitSteps_.push_back({id, std::move(step)});
  return id;
}

void Machine::RemoveExitStep(int id) {
  std::erase_if(exitSteps_, [id](auto& s) { return s.first == id; });
}

void Machine::RunExitSteps() {
  // A step that idles (a port waiting for its last bytes to go) is not cut short by a
  // request to end: the run is ending already.
  bool wasExiting = exiting_;
  exiting_ = true;
  try {
    while (!exitSteps_.empty()) {
      auto step = std::move(exitSteps_.back().second);
      exitSteps_.pop_back();
      step();
    }
  } catch (...) {
    exiting_ = wasExiting;
    throw;
  }
  exiting_ = wasExiting;
}

void Machine::Terminate(int code) { throw ProgramExit{code}; }

int Machine::Run(const std::function<void()>& body) {
  int code = 0;
  try {
    body();
  } catch (const ProgramExit& e) {
    code = e.code;
  }
  // An exit step may itself end the program (a failure while closing): the code
  // it gives wins and the remaining steps still run.
  for (;;) {
    try {
      RunExitSteps();
      break;
    } catch (const ProgramExit& e) {
      code = e.code;
    }
  }
  return code;
}

}  // namespace platform
