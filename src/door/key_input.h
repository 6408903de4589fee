// The door's one way in: GetKey merges the local keyboard, the caller's characters,
// local mouse clicks on hot regions, the time limit and an inactivity time-out into one
// stream of one-byte key codes. Beside it, the small dispatch layer that sends caller
// I/O either to the door's own port driver or to the host BBS's resident service.
#pragma once
#include <cstdint>

namespace ui {
struct MouseClick;
struct HotRegionList;
}  // namespace ui

namespace door {

// One byte: a character as typed, a control key as its control code (Enter 13, Esc 27),
// an extended key as 128 + its scan code (Up 200, Down 208, Left 203, Right 205,
// Home 199, End 207, PgUp 201, PgDn 209). Esc also stands for an expired time limit and
// for the inactivity time-out.
using KeyCode = uint8_t;

inline constexpr KeyCode kKeyEsc = 27;
inline constexpr KeyCode kKeyEnter = 13;
inline constexpr KeyCode kKeyUp = 200;
inline constexpr KeyCode kKeyDown = 208;
inline constexpr KeyCode kKeyLeft = 203;
inline constexpr KeyCode kKeyRight = 205;
inline constexpr KeyCode kKeyHome = 199;
inline constexpr KeyCode kKeyEnd = 207;
inline constexpr KeyCode kKeyPgUp = 201;
inline constexpr KeyCode kKeyPgDn = 209;

// True when the key just returned stands for a local click that hit no hot region;
// the click is then in lastClick.
extern bool keyFromMouse;
// The last click GetKey consumed: text cell (1-based) and button (1 left, 2 right).
extern ui::MouseClick lastClick;
// The hot regions GetKey consults, or nullptr. A prompt installs its own list while it
// runs; the shutdown frees whatever list is left.
extern ui::HotRegionList* activeHotRegions;
// A local mouse driver is there, mouse use is on and no caller is connected: GetKey
// shows the pointer while it waits.
extern bool localMouseActive;
// True when the key just returned stands for a wait that ended without one (an expired
// time limit or the inactivity time-out).
extern bool keyTimedOut;

// Blocks until a key, a click, time-limit expiry (Esc) or inactivity (Esc). Checks the
// carrier, refreshes the remaining-time displays and releases a time slice on every
// pass. The sysop's console keys (door/sysop_console.h) are acted on, never returned.
KeyCode GetKey();
// One byte: from the local keyboard (an extended key gives 0 now, its scan code next),
// else from the caller, else Esc.
uint8_t ReadOneKey();
// True as soon as a key (the local keyboard's or the caller's) is waiting, false when
// none has come within ticks. Checks the carrier and releases time slices meanwhile.
bool KeyArrivesWithin(uint16_t ticks);

// Ends the program at once with exit code 1 when a caller's carrier is gone (unless
// carrier checking is off or no caller is connected); with exit code 0 once the caller
// has chosen to leave. Every wait runs it on every pass, and so it also keeps the port
// driver's watch on a caller who takes no output (OutputStalled).
void CarrierWatch();
// The caller's line has taken none of the output that waits for it for the inactivity
// limit (the port driver calls it, from a wait for a key or from the middle of the output
// it holds): the call ends as for a lost carrier.
void OutputStalled();
// The caller has chosen to leave (or the time is up): the door is on its way out with
// its last lines, and a hang-up from now on ends it as the normal end it is.
void CallerLeaves();

// Caller I/O, through the host's resident service under the host BBS, else through the
// door's own port driver.
bool RemoteCarrierDetect();
bool RemoteCharReady();
uint8_t RemoteReadChar();
void RemoteSendChar(uint8_t c);
void RemoteDrainOutput();

// The audible signal: the terminal's blip in RIPscrip mode, else BEL to the caller, else
// BEL on the local screen.
void Beep();

// localMouseActive = on and a mouse driver and no caller; gives activeHotRegions a list
// if it has none, and empties it.
void EnableLocalMouse(bool on);

// Called in pairs around local-only screen output: under the host BBS in RIPscrip mode
// it takes the host's screen echo out of the way (and puts it back), so that local text
// does not land in the caller's RIPscrip screen. Does nothing otherwise.
void ToggleHostConsoleHooks();

// Takes the door's own console hooks (the ANSI mirror and the caller's keys) out, or
// puts them back (comm::SwapConsoleHooks). Does nothing while they are not installed.
void SwapConsoleHooks();

// Sets the key input's records to the starting state (a hot-region list left active is
// freed).
void StartKeyInput();

}  // namespace door
