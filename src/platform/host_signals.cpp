#include "platform/host_signals.h"

namespace platform {

namespace {

Machine* volatile signalled = nullptr;  // the machine the handlers speak to

void OnSignal(int sig) {
  Machine* m = signalled;
  if (!m) return;
  if (sig == SIGINT) {
    m->RequestBreak();
  } else {
    m->RequestEnd(1);  // the carrier is gone, as far as the door can tell
  }
}

}  // namespace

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
  for (const Saved& s : saved_) sigaction(s.signal, &s.action, nullptr);
  signalled = nullptr;
}

}  // namespace platform
