#include "platform/core/host_signals.h"

namespace platform {

namespace {

Machine* volatile signalled = nullptr;  // the machine the handlers speak to
volatile sig_atomic_t hungUp = 0;       // a hang-up or a stop ended the run

void OnSignal(int sig) {
  Machine* m = signalled;
  if (!m) return;
  if (sig == SIGINT) {
    m->RequestBreak();
  } else {
    hungUp = 1;
    m->RequestEnd(1);  // the carrier is gone, as far as the door can tell
  }
}

// What a fatal signal must still put back, in the order given.
constexpr int kMaxRestorers = 8;
void (*volatile restorers[kMaxRestorers])();
volatile sig_atomic_t restorerCount = 0;

void OnFatalSignal(int sig) {
  for (int i = restorerCount; i > 0; --i) {
    void (*restore)() = restorers[i - 1];
    restorers[i - 1] = nullptr;  // once, should another fatal signal come meanwhile
    if (restore) restore();
  }
  signal(sig, SIG_DFL);
  raise(sig);  // delivered once the handler returns: the process ends as it would have
}

}  // namespace

void RestoreOnFatalSignal(void (*restore)()) {
  if (restorerCount == kMaxRestorers) return;
  restorers[restorerCount] = restore;
  restorerCount = restorerCount + 1;
  if (restorerCount > 1) return;
  for (int sig : {SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
    struct sigaction sa {};
    sa.sa_handler = OnFatalSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESETHAND;
    sigaction(sig, &sa, nullptr);
  }
}

HostSignals::HostSignals(Machine& m) {
  signalled = &m;
  const int kSignals[] = {SIGHUP, SIGTERM, SIGINT, SIGPIPE};
  for (int i = 0; i < 4; ++i) {
    struct sigaction sa {};
    sa.sa_handler = kSignals[i] == SIGPIPE ? SIG_IGN : OnSignal;
    sigemptyset(&sa.sa_mask);
    // A read or write the signal interrupts goes on; the idle wait's poll returns
    // early, which is all the machine needs to act soon.
    sa.sa_flags = SA_RESTART;
    saved_[i].signal = kSignals[i];
    sigaction(kSignals[i], &sa, &saved_[i].action);
    // A signal ignored by whoever started the door (nohup, a BBS that shields its
    // doors from the console's Ctrl-C) stays ignored.
    if (saved_[i].action.sa_handler == SIG_IGN) sigaction(kSignals[i], &saved_[i].action, nullptr);
  }
}

HostSignals::~HostSignals() {
  signalled = nullptr;
  for (const Saved& s : saved_) {
    // A BBS that hangs up often sends its hang-up twice (its own SIGHUP, then the
    // kernel's when it closes the door's terminal): once the first has ended the run,
    // the next ones meet a handler that does nothing, and the process ends with the
    // exit code the door chose rather than by the signal.
    bool again = s.signal == SIGHUP || s.signal == SIGTERM;
    if (hungUp && again && s.action.sa_handler != SIG_IGN) continue;
    sigaction(s.signal, &s.action, nullptr);
  }
  hungUp = 0;
}

}  // namespace platform
