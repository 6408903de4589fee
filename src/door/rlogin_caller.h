// A caller who comes over rlogin from a door network's member BBS, on an rlogin line
// (platform/line/rlogin.h): the BBS sends the caller's name, tagged with the BBS, as
// the opening's server user name ("[AB]Jane"), so the door's command line names nobody.
// The door reads the opening when it has taken the call, before anything is sent, and
// lets the caller in or ends the call (exit code 1, a line on the local screen or
// standard error and in the call log). The sysop may accept only the tags of the
// member BBSes (GLINTFIELD_RLOGIN_TAGS).
//
// What the opening says is only as true as the way it came: the tag is whatever the
// connecting system sent, and the client user name is not checked at all. The sysop
// decides who can connect (a bind address, a firewall, a tunnel).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "comm/port_service.h"
#include "platform/line/rlogin.h"
#include "platform/settings/settings.h"

namespace door {

inline constexpr const char* kRloginTagsSetting = "GLINTFIELD_RLOGIN_TAGS";
// How long the door waits for the whole opening once the caller is in (a client sends
// it at once): 10 seconds.
inline constexpr uint16_t kRloginOpeningTicks = 182;

// The tags of a GLINTFIELD_RLOGIN_TAGS value, "[AB],[CD]": each a "[", one or more
// printable characters other than brackets, and a "]". False with the reason for a
// value that is not such a list.
bool ParseRloginTags(std::string_view text, std::vector<std::string>& tags, std::string& error);

// The caller's name from an opening: the server user name, or the client user name
// when that is empty; cleaned as every name is (PrintableName), spaces trimmed, cut to
// the 25 characters the high-score file holds. Empty when nothing is left.
std::string RloginCallerName(std::string_view serverUser, std::string_view clientUser);

// Why the tags turn a name away: empty when it starts with one of them and names
// someone after it (and for every name when no tags are set).
std::string TagRefusal(std::string_view name, const std::vector<std::string>& tags);

// The speed code of an opening's terminal text, "ansi-bbs/38400"; 0 when it gives no
// speed that has one ("xtrn=CODE", "vt100/115200").
comm::SpeedCode RloginTerminalSpeed(std::string_view terminal);

// Where the door finds the rlogin line at a port's place. The program entry points it
// at the machine's settings (platform::RloginLineAt); while it is empty no line is one.
extern platform::RloginLine* (*rloginLineAt)(const platform::PortPlace& place);
// The rlogin line the caller's port (as configured) is plugged into, or nullptr.
platform::RloginLine* CallerRloginLine();

// GLINTFIELD_RLOGIN_TAGS, when set, is a list of tags; otherwise the start ends with an
// "ERROR: " line that names it.
void CheckRloginTags();

// Once the door has taken the call: waits for the opening, then names the caller
// (DoorParams userName, the connect speed when the terminal gives one) and lets the
// caller in, or refuses the caller and ends the start with exit code 1.
void TakeRloginCaller(platform::RloginLine& line);

}  // namespace door
