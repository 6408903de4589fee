// LINE in the machine's settings: where a serial device's far end is.
//
//   listen:[ADDR:]PORT  a TCP listener for one caller (ADDR 127.0.0.1 unless given);
//                       the machine waits for the caller when the program takes the
//                       call (answering_line.h)
//   connect:HOST:PORT   a TCP connection the machine makes
//   fd:N                a descriptor the BBS hands over (a socket or a tty)
//   stdio               standard input and output
//   device:PATH         a real serial port (termios)
//   pty                 a new pseudo-terminal; the machine names it and waits for the
//                       caller when the program takes the call
//   none                nothing plugged in
//
// followed by options: ",telnet" (on by default for listen and connect) or ",raw",
// ",utf8" for a caller whose terminal speaks UTF-8 rather than code page 437, and
// ",rlogin" (listen, stdio and fd only; no telnet then) for a caller who comes over
// rlogin from a door network's member BBS (rlogin.h).
#pragma once
#include <memory>
#include <string>

#include "platform/line/line.h"
#include "platform/core/machine.h"

namespace platform {

// Opens the line a setting names; nullptr with the reason in error when it cannot.
// Lines over descriptors are watched by the machine's idle wait.
std::unique_ptr<Line> OpenLine(Machine& m, const std::string& spec, std::string& error);

// True for "stdio" (with any options): the caller's line is the program's standard
// input and output, which the sysop's screen must then leave alone.
bool IsStdioLine(const std::string& spec);

// The kinds, one file each. Each returns nullptr with a reason when it cannot open.
struct LineOptions;
std::unique_ptr<Line> OpenListenLine(Machine& m, const std::string& where, const LineOptions& o, std::string& error);
std::unique_ptr<Line> OpenConnectLine(const std::string& where, const LineOptions& o, std::string& error);
std::unique_ptr<Line> OpenInheritedLine(const std::string& fd, const LineOptions& o, std::string& error);
std::unique_ptr<Line> OpenStdioLine(const LineOptions& o, std::string& error);
std::unique_ptr<Line> OpenDeviceLine(const std::string& path, const LineOptions& o, std::string& error);
std::unique_ptr<Line> OpenPtyLine(Machine& m, const LineOptions& o, std::string& error);
std::unique_ptr<Line> OpenNoLine();

// "ADDR:PORT", "[ADDR]:PORT" or "PORT" (with defaultHost); false when malformed.
bool SplitHostPort(const std::string& text, const std::string& defaultHost, std::string& host,
                   std::string& port);

}  // namespace platform
