// The small PC the door runs on: memory with the vector table and BIOS data area,
// C++ handlers at made-up code addresses, the interrupt flag, an I/O port bus, the two
// 8259s, the clock, idling, and the exit chain.
//
// Single-threaded: devices raise IRQs, and the machine delivers them through their
// vectors only at safe points (Sti, port I/O, idle, Pump) while interrupts are enabled.
#pragma once
#include <csignal>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/clock.h"
#include "platform/core/memory.h"
#include "platform/core/regs.h"

namespace platform {

using Handler = std::function<void(Regs&)>;

// Undoes a registration when destroyed, unless the machine was reset since, or
// Keep() was called (the registration then lives as long as the machine).
class Registration {
 public:
  Registration() = default;
  explicit Registration(std::function<void()> undo);
  Registration(Registration&& o) noexcept;
  Registration& operator=(Registration&& o) noexcept;
  Registration(const Registration&) = delete;
  Registration& operator=(const Registration&) = delete;
  ~Registration() { Undo(); }
  void Undo();
  void Keep() { undo_ = nullptr; }

 private:
  std::function<void()> undo_;
  uint32_t generation_ = 0;
};

class PortDevice {
 public:
  virtual ~PortDevice() = default;
  virtual uint8_t In(uint16_t port) = 0;
  virtual void Out(uint16_t port, uint8_t value) = 0;
};

// The end of a run: Terminate throws it, the program entry catches it.
struct ProgramExit {
  int code;
};

class Pic;

class Machine {
 public:
  Machine();
  ~Machine();

  // Back to power-on: memory cleared, every vector nowhere, no devices, the standard
  // BIOS and DOS services installed, the clock as it was.
  void Reset();
  uint32_t Generation() const { return generation_; }

  Memory mem;
  Clock clock;

  // --- data in machine memory ---
  // A block of conventional memory for the program's buffers and records that other
  // code reaches by far pointer (a block handed to int 7Eh as CX:DX, a service block).
  // Paragraph-aligned, zeroed, never freed; a reset empties the arena.
  FarPtr AllocData(uint32_t bytes);

  // --- code addresses and interrupts ---
  // Places a handler at a new code address.
  FarPtr AddHandler(Handler h);
  // Places a handler at a new code address and points vector n at it; the
  // registration puts back the vector it replaced.
  Registration HookVector(uint8_t n, Handler h, FarPtr* previous = nullptr);
  FarPtr GetVector(uint8_t n) { return {mem.Read16(n * 4 + 2), mem.Read16(n * 4)}; }
  void SetVector(uint8_t n, FarPtr p) {
    mem.Write16(n * 4, p.off);
    mem.Write16(n * 4 + 2, p.seg);
  }
  // Runs the interrupt: the handler vector n points at, or nothing (an IRET).
  void Int(uint8_t n, Regs& r);
  // Calls code at an address as a far call to an interrupt handler (chaining).
  // Returns false when nothing is there.
  bool Call(FarPtr code, Regs& r);
  bool HasCode(FarPtr code) const { return handlers_.count(code.Linear()) != 0; }

  // --- interrupt flag ---
  void Cli() { interruptsEnabled_ = false; }
  void Sti();
  bool InterruptsEnabled() const { return interruptsEnabled_; }

  // --- I/O ports ---
  Registration AttachPorts(uint16_t base, uint16_t count, PortDevice* device);
  uint8_t In(uint16_t port);
  void Out(uint16_t port, uint8_t value);

  // --- 8259 pair ---
  // A device's IRQ line (0 to 15); the controller latches a rising edge.
  void SetIrqLine(int irq, bool high);
  Pic& pic() { return *pic_; }

  // --- time ---
  // Brings the BIOS tick count and midnight flag up to the clock.
  void UpdateClock();
  uint32_t Ticks();  // ticks since midnight, current
  // DOS's own date, which moves at midnight only when DOS sees the midnight flag.
  CivilDate dosDate;
  void SetDosDate(CivilDate d) { dosDate = d; }
  // The date DOS reports: takes a pending midnight flag first, as DOS does.
  CivilDate DosDate();
  void SetDosTime(int h, int m, int s, int hundredths);

  // --- idling and safe points ---
  // Waits until input arrives on a watched descriptor or the next tick edge comes,
  // whichever is first (a virtual clock moves to that edge). Then runs the pumps and
  // delivers interrupts.
  void Idle();
  // A safe point: runs the pumps and delivers pending interrupts.
  void Pump();
  // A short pause that gives nothing away to a multitasker (the BIOS wait): the real
  // clock sleeps, a virtual one moves on; then a safe point.
  void Delay(int64_t us);
  // True while the pumps run right after an idle wait: a device may do its slower
  // work (system calls) then, and spare it at the many safe points in between.
  bool AfterIdle() const { return afterIdle_; }
  // Idle wakes when the descriptor is ready for what events() asks (POLLIN when it is
  // not given); an events() that gives 0 leaves the descriptor out for now.
  Registration WatchFd(int fd, std::function<short()> events = nullptr);
  Registration AddPump(std::function<void()> pump);

  // --- the caller's line ---
  // A line back-end that carries a caller (a UART, FOSSIL or Digiboard bound to a
  // line, the host BBS's service) holds this for as long as it is bound, so that the
  // machine can tell a call from a local run: when the local keyboard has no more keys
  // to give, a local run ends, while a caller plays on.
  Registration AttachCallerLine();
  bool CallerLineAttached() const { return callerLines_ > 0; }

  // --- ends asked for from outside the program ---
  // The host's signals (platform/core/host_signals.h) ask for these; a signal handler
  // may call them, since they only note the request. The machine acts at its next idle
  // wait that is a safe point (interrupts enabled, no interrupt handler or pump
  // running, the exit steps not started): an end becomes Terminate(code), a break a
  // Ctrl-Break at the local keyboard. Waiting is where a program stands between two
  // of its steps; in the middle of one it might leave a file half-written.
  void RequestEnd(int code) { requestedEnd_ = code; }
  void RequestBreak() { requestedBreak_ = 1; }

  // --- the exit chain ---
  int AddExitStep(std::function<void()> step);
  void RemoveExitStep(int id);
  void RunExitSteps();  // newest first; each step runs once
  // True while the exit steps run: the run is ending, whatever a step still waits for.
  bool Exiting() const { return exiting_; }
  [[noreturn]] void Terminate(int code);
  // Runs a program body: returns its exit code, running the exit steps however it ends.
  int Run(const std::function<void()>& body);

  // --- environment and program path (DOS side) ---
  std::vector<std::pair<std::string, std::string>> environment;
  std::string programPath = "C:\\GLINTFLD\\GLINTFLD.EXE";
  uint16_t dosVersion = 0x1606;  // AL major 6, AH minor 22 (as AX after function 30h)

 private:
  friend class Registration;
  void DeliverInterrupts();
  void RunPumps();
  void ActOnRequests();

  std::map<uint32_t, Handler> handlers_;
  uint16_t nextCodeOff_ = 0;
  uint16_t nextDataSeg_ = 0;
  uint32_t generation_ = 1;
  bool interruptsEnabled_ = true;
  bool delivering_ = false;  // a hardware interrupt's handler is running
  bool pumping_ = false;
  bool afterIdle_ = false;
  struct PortRange {
    uint16_t base, count;
    PortDevice* device;
    int id;
  };
  std::vector<PortRange> ports_;
  int nextId_ = 1;
  std::unique_ptr<Pic> pic_;
  struct WatchedFd {
    int id, fd;
    std::function<short()> events;
  };
  std::vector<WatchedFd> watchedFds_;
  std::vector<std::pair<int, std::function<void()>>> pumps_;
  std::vector<std::pair<int, std::function<void()>>> exitSteps_;
  int64_t lastDay_ = 0;
  int callerLines_ = 0;
  bool exiting_ = false;  // the exit steps are running
  volatile std::sig_atomic_t requestedEnd_ = 0;
  volatile std::sig_atomic_t requestedBreak_ = 0;
};

// The one machine the program runs on.
Machine& machine();

// Standard services installed by Reset, each in its own file.
void InstallClockBios(Machine& m);     // int 1Ah
void InstallSystemBios(Machine& m);    // int 15h
void InstallDos(Machine& m);           // int 21h, 28h, 2Fh
void InstallVideoBios(Machine& m);     // int 10h
void InstallKeyboardBios(Machine& m);  // int 16h
void InstallMouseDriver(Machine& m);   // int 33h
void InstallMultitasker(Machine& m);   // the chosen multitasker's answers

}  // namespace platform
