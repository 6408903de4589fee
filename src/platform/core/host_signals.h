// The signals the system sends the door's process, met as a PC program meets their
// causes. The BBS hanging up (SIGHUP) and the system stopping the door (SIGTERM) end
// the run as a lost carrier does: exit code 1. An interrupt from the sysop's keyboard
// (SIGINT) is Ctrl-Break: "^C" and exit code 255. A handler only notes the signal; the
// machine acts on it at its next idle wait (Machine::RequestEnd), so the exit steps
// put back the vectors, the port and the sysop's terminal, and a file being rewritten
// is finished first. A caller or a log that went away while the door wrote to it
// (SIGPIPE) is an error that write sees, never the end of the process.
//
// A fatal signal (a crash, an abort, SIGQUIT) ends the process on the spot, with no exit
// steps; what the door changed in the host's terminals is still put back first.
#pragma once
#include <signal.h>

#include "platform/core/machine.h"

namespace platform {

// While it lives, the signals go to the machine; the dispositions in place before
// come back when it is destroyed, but for a hang-up or a stop that ended the run: those
// stay caught, doing nothing, until the process ends.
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

// Has restore run when a fatal signal ends the process, before the signal takes its
// course: the functions given run once each, newest first. They must be safe in a
// signal handler. The handlers are installed with the first one.
void RestoreOnFatalSignal(void (*restore)());

}  // namespace platform
