/*
 * Forwards failure lines to the platform console, ending the program afterwards when the failure
 * is fatal.
 */
#include "files/file_messages.h"

#include "platform/console.h"
#include "platform/machine.h"

namespace files {

void ReportLine(std::string_view text, std::string_view dosPath) {
  platform::console::ReportLine(text, dosPath);
}

void ReportAndExit(std::string_view text, int exitCode, std::string_view dosPath) {
  // Must come before Terminate, which does not return.
  platform::console::ReportLine(text, dosPath);
  platform::machine().Terminate(exitCode);
}

}  // namespace files
