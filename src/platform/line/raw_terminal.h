// A caller's line on a terminal the BBS hands over (standard input on the BBS's
// pseudo-terminal, a tty as fd:N) carries the caller's bytes only once the terminal's
// line discipline stands aside. In its usual modes it echoes every key back, holds the
// keys until Enter, turns Ctrl-C into a signal and LF into CR LF. So for the call the
// terminal is raw: no echo, no line editing, no signal keys, no flow-control keys, no
// output processing, eight bits through. The modes the BBS left are given back on every
// way out: when the line finishes (the machine's exit steps, whatever the exit code),
// at the process's exit, and when a fatal signal ends the process.
#pragma once
#include <memory>
#include <string>

#include "platform/line/line.h"

namespace platform {

struct LineOptions;

// A line over descriptors the BBS handed over (left open at the end); raw for the call
// when readFd is a terminal.
std::unique_ptr<Line> OpenHandedOverLine(int readFd, int writeFd, const LineOptions& options,
                                         std::string description);

// True when fd is a terminal that a caller's line holds raw (by whatever descriptor):
// the sysop's screen and keyboard must leave it alone.
bool IsCallerTerminal(int fd);

}  // namespace platform
