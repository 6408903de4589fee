#include "files/file_messages.h"

#include "platform/console.h"
#include "platform/machine.h"

namespace files {

void ReportLine(std::string_view text) { platform::console::WriteLn(text); }

void ReportAndExit(std::string_view text, int exitCode) {
  platform::console::ReportFatalLine(text);
  platform::machine().Terminate(exitCode);
}

}  // namespace files
