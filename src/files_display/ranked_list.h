// One ranked list of a record file on both screens: a RIPscrip dialog for a caller
// with RIPscrip, and always a framed text window on the local screen (which an ANSI
// caller sees too). The entry of the file's last insert is highlighted; any key closes
// the display and puts both screens back.
//
// Part of the files subsystem, but it waits for keys with the door's prompt and time
// limit: it stands above the door, beside the game, while the files below stand under it.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "files/record_file.h"

namespace files {

// Text colours of the local list window (PC text colours).
struct ListColors {
  uint8_t background = 7;
  uint8_t text = 0;
  uint8_t highlight = 1;
  uint8_t frameBackground = 7;
  uint8_t frame = 15;
};
extern ListColors listColors;

// The line text of one stored slot (at most 255 characters).
using SlotFormat = std::string (*)(const Slot& slot);

void ShowRankedList(RecordFile& f, uint8_t list, std::string_view title, std::string_view heading,
                    SlotFormat format);

}  // namespace files
