#include "files/file_messages.h"

#include <cstdio>
#include <string>

#include "platform/console.h"
#include "platform/machine.h"

namespace files {

void ReportLine(std::string_view text) { platform::console::WriteLn(text); }

void ReportAndExit(std::string_view text, int exitCode) {
  platform::console::WriteLn(text);
  if (!platform::console::TerminalAttached()) {
    std::fprintf(stderr, "%.*s\n", int(text.size()), text.data());
  }
  platform::machine().Terminate(exitCode);
}

}  // namespace files
