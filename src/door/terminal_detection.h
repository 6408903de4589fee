// Asking the caller's terminal whether it speaks RIPscrip, and the backdrop that every
// board drawing starts with (both screens cleared, the local explanation line and the
// local status row).
#pragma once
#include <cstdint>

namespace door {

// The line at column 41 of the local status row.
inline constexpr const char* kMakerNotice = "(c) 2026 Glintfield Software";

// Sends the RIPscrip query, and behind it the cursor position query, up to attempts
// times and reads the version reply ("RIPSCRIP" and six digits). True when a terminal
// with a major version above 0 answered. A position report with no reply before it ends
// the detection at once (a terminal without RIPscrip); the reports are read here and
// never reach a key read. False at once, sending nothing, when no port is open. Every
// wait is bounded by time, whatever the line sends: on a line that never falls quiet,
// two attempts take about 17 seconds.
bool DetectRip(uint8_t& major, uint8_t& minor, uint8_t& extra, uint8_t attempts);

// Waits until the caller stops sending (at most about 10 seconds), dropping what comes.
void QuietLine();
// The same for at most limitSeconds (whole seconds of the time of day; a limit of 0 or
// less still drops what waits once); the seconds it took.
int32_t QuietLineWithin(int32_t limitSeconds);

// Takes the local status row out of the mirror to the caller (and puts it back): called
// in pairs around writing the status row.
void SwapStatusRowOutOfMirror();

// Resets the caller's RIPscrip screen and paints its background, clears the local
// screen and writes its explanation line and status row.
void DrawBackdrop();

}  // namespace door
