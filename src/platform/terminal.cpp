// The sysop's screen. (Renderer to come; headless for now.)
#include "platform/terminal.h"

#include <cstdio>

#include "platform/console.h"
#include "platform/machine.h"
#include "platform/video.h"

namespace platform {

namespace {
bool terminalAttached = false;
}

bool console::TerminalAttached() { return terminalAttached; }

// Dumps one text page's bytes as they lie in memory, without a header; a file already at path is
// overwritten.
bool DumpScreen(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(machine().mem.Raw(kTextLinear), 1, video::kPageBytes, f) ==
            video::kPageBytes;
  // Closing comes first, so a short write still releases the file, and a failed flush of buffered
  // bytes gives false too.
  return std::fclose(f) == 0 && ok;
}

void AttachLocalConsole(bool) {}

}  // namespace platform
