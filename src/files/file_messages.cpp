/*
 * Offers each report line to the route the program has set, and prints it on the local screen when
 * there is none or it declines. Lines given to WriteForSysop bypass the route: they go out at
 * once, or are gathered while a terminal is attached.
 */
#include "files/file_messages.h"

#include <cstdlib>

#include "platform/bios/console.h"
#include "platform/core/host_io.h"
#include "platform/core/machine.h"

namespace files {

namespace {

LineRoute lineRoute = nullptr;

// With no route set this is false, so the caller prints the line itself.
bool Routed(LineKind kind, std::string_view text, std::string_view dosPath) {
  return lineRoute && lineRoute(kind, text, dosPath);
}

// Lines waiting for the end of the program, while a terminal shows the local screen.
std::string& Deferred() {
  static std::string lines;
  return lines;
}

void WriteDeferred() {
  std::string& lines = Deferred();
  if (!lines.empty()) platform::WriteAll(2, lines.data(), lines.size());
  lines.clear();
}

}  // namespace

void SetLineRoute(LineRoute route) { lineRoute = route; }

void ReportLine(std::string_view text, std::string_view dosPath) {
  if (!Routed(LineKind::kSurvived, text, dosPath)) platform::console::ReportLine(text, dosPath);
}

void ReportAndExit(std::string_view text, int exitCode, std::string_view dosPath) {
  if (!Routed(LineKind::kEnding, text, dosPath)) platform::console::ReportLine(text, dosPath);
  // Reached whether or not the route took the line: a route cannot keep the program running.
  platform::machine().Terminate(exitCode);
}

void TellSysop(std::string_view text, std::string_view dosPath) {
  if (!Routed(LineKind::kForSysop, text, dosPath)) platform::console::ReportLine(text, dosPath);
}

void WriteForSysop(std::string line) {
  if (!platform::console::TerminalAttached()) {
    platform::WriteAll(2, line.data(), line.size());
    return;
  }
  // The static's initialiser registers the handler once, at the first line held back.
  static bool atExit = std::atexit(WriteDeferred) == 0;
  if (atExit) Deferred() += line;
}

}  // namespace files
