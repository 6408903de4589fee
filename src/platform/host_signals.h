// The signals the system sends the door's process, met as a PC program meets their
// causes. The BBS hanging up (SIGHUP) and the system stopping the door (SIGTERM) end
// the run as a lost carrier does: exit code 1. An interrupt from the sysop's keyboard
// (SIGINT) is Ctrl-Break: "^C" and exit code 255. A handler only notes the signal; the
// machine acts on it at its next idle wait (Machine::RequestEnd), so the exit steps
// put back the vectors, the port and the sysop's terminal, and a file being rewritten
// is finished first. A caller or a log that went away while the door wrote to it
// (SIGPIPE) is an error that write sees, never the end of the process.
#pragma once
#include <signal.h>

#include "platform/machine.h"

namespace platform {

// While it lives, the signals go to the machine; the dispositions in place before
// come back when it is destroyed.
class HostSignals {
 public:
  explicit HostSignals(Machine& m);
  ~HostSignals();
  HostSignals(const HostSignals&) = delete;
  HostSignals& operator=(const HostSignals&) = delete;

 private:
  struct Saved {
    int signal;
    struct sigaction action;
  };
  Saved saved_[4];
};

}  // namespace platform
