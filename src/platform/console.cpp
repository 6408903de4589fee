// The console text layer. (To be written.)
#include "platform/console.h"

namespace platform::console {

bool TerminalAttached() { return false; }

}  // namespace platform::console
