#include "door/call_log.h"

#include <fcntl.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "door/door.h"
#include "platform/bios/console.h"
#include "platform/bios/cp437.h"
#include "platform/core/host_io.h"
#include "platform/core/machine.h"

namespace door {

namespace {

constexpr const char* kIdent = "glintfield";
constexpr char kDel = 0x7F;

struct CallLog {
  bool started = false;
  std::string endCause;
  bool failureReported = false;
};
CallLog callLog;

// The failure waiting for the end of the run: while a terminal shows the sysop's
// screen, a line on standard error would land in the middle of it.
std::string deferredFailure;

void WriteFailure() {
  if (!deferredFailure.empty())
    platform::WriteError(deferredFailure.data(), deferredFailure.size());
  deferredFailure.clear();
}

void ReportFailure(const std::string& path, int error) {
  if (callLog.failureReported) return;
  callLog.failureReported = true;
  std::string line = std::string(kIdent) + ": cannot write the log " + HostPathText(path) + ": " +
                     std::strerror(error) + "\n";
  if (!platform::console::TerminalAttached()) {
    platform::WriteError(line.data(), line.size());
    return;
  }
  static bool atExit = std::atexit(WriteFailure) == 0;
  if (!atExit) return;
  deferredFailure = line;
}

// "1995-02-28 12:00:05", from DOS as the rest of the door reads the clock.
std::string DateAndTime() {
  platform::Regs r;
  r.ah(0x2A);  // AH=2Ah get date: CX year, DH month, DL day
  platform::machine().Int(0x21, r);
  platform::Regs t;
  t.ah(0x2C);  // AH=2Ch get time: CH hour, CL minute, DH second
  platform::machine().Int(0x21, t);
  char text[32];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", unsigned(r.cx),
                unsigned(r.dh()), unsigned(r.dl()), unsigned(t.ch()), unsigned(t.cl()),
                unsigned(t.dh()));
  return text;
}

std::string Terminal() {
  const DoorParams& p = doorParams;
  if (!p.remote) return "local";
  if (!p.ripMode) return "ANSI";
  char version[24];
  std::snprintf(version, sizeof version, "RIPscrip %u.%02u", unsigned(p.ripVersionMajor),
                unsigned(p.ripVersionMinor));
  return version;
}

std::string Line() {
  const DoorParams& p = doorParams;
  if (!p.remote) return "the local console";
  if (p.hostResident) return "the host BBS's line";
  std::string line = PortName();
  if (uint32_t bps = CodeToSpeed(p.connectSpeedCode)) line += " at " + std::to_string(bps) + " bps";
  return line;
}

}  // namespace

void StartCallLog() {
  callLog = CallLog{};
  deferredFailure.clear();
}

std::string WithoutControls(std::string_view cp437) {
  std::string out = PrintableName(cp437);
  for (char& c : out)
    if (c == kDel) c = ' ';
  return out;
}

std::string HostText(std::string_view cp437) {
  std::string out;
  for (char ch : WithoutControls(cp437)) {
    if (uint8_t(ch) < 0x80) {
      out += ch;
    } else {
      out += platform::Cp437ToUtf8(uint8_t(ch));
    }
  }
  return out;
}

std::string HostPathText(std::string_view path) {
  std::string out(path);
  for (char& c : out)
    if (uint8_t(c) < 0x20 || c == kDel) c = '?';
  return out;
}

bool AppendLine(const std::string& path, std::string_view line) {
  int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
  if (fd < 0) return false;
  // One write: with O_APPEND the kernel puts the whole line at the end of the file in
  // one step, whoever else appends at the same moment.
  ssize_t written;
  do {
    written = write(fd, line.data(), line.size());
  } while (written < 0 && errno == EINTR);
  int error = written < 0 ? errno : ENOSPC;  // a short write: the disk is full
  close(fd);
  if (written == ssize_t(line.size())) return true;
  errno = error;
  return false;
}

void LogEvent(std::string_view text) {
  const char* setting = std::getenv(kLogSetting);
  if (!setting || !*setting) return;
  std::string stamped = DateAndTime() + " ";
  if (std::strcmp(setting, kLogToSyslog) == 0) {
    static bool opened = false;
    if (!opened) openlog(kIdent, LOG_PID, LOG_USER);
    opened = true;
    syslog(LOG_INFO, "%s%.*s", stamped.c_str(), int(text.size()), text.data());
    return;
  }
  std::string line = stamped + kIdent + "[" + std::to_string(getpid()) + "]: " +
                     std::string(text) + "\n";
  if (!AppendLine(setting, line)) ReportFailure(setting, errno);
}

void LogCallStart() {
  callLog.started = true;
  LogEvent("call start: " + HostText(doorParams.userName) + ", " + Terminal() +
           ", " + Line());
}

bool CallLogStarted() { return callLog.started; }

void NoteCallEnd(std::string_view cause) {
  if (callLog.endCause.empty()) callLog.endCause = cause;
}

const std::string& NotedCallEnd() { return callLog.endCause; }

void LogCallEnd(int exitCode, std::string_view cause) {
  LogEvent("call end: exit code " + std::to_string(exitCode) + ", " + std::string(cause));
}

}  // namespace door
