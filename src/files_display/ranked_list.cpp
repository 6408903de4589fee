#include "files_display/ranked_list.h"

#include <array>

#include "door/door.h"
#include "door/key_input.h"
#include "door/prompt.h"
#include "door/timers.h"
#include "platform/bios/console.h"
#include "rip/rip_writer.h"
#include "ui/button_set.h"
#include "ui/dialog_window.h"
#include "ui/text_window.h"

namespace files {

ListColors listColors;

namespace {

constexpr int16_t kDialogHeight = 154;
constexpr int16_t kLocalHeight = 14;
constexpr uint8_t kRipTextColour = 14;
constexpr uint8_t kRipHeadingColour = 0;
constexpr uint8_t kRipHighlightColour = 11;

void OpenRipList(ui::DialogWindow& dialog, std::string_view title, std::string_view heading) {
  dialog.InitCentred(title, int16_t(8 * (heading.size() + 1) + 40), kDialogHeight);
  dialog.titleColours.labelColour = 15;
  dialog.titleColours.labelShadowColour = 0;
  dialog.titleColours.surfaceColour = 4;
  dialog.flags |= ui::DialogWindow::SaveScreen | ui::DialogWindow::SaveMouseFields;
  dialog.titleStyleFlags += 32;
  dialog.titleFont = 1;
  dialog.Open();
  dialog.ShrinkClient(16, 4, 16, 24);
  rip::RipFontStyle(0, 0, 1, 0);
  dialog.ShrinkClient(0, 8, 0, 0);
  dialog.InsetClient(8);
  rip::RipColor(kRipHeadingColour);
  rip::RipTextXY(dialog.ColumnX(1), int16_t(dialog.RowY(1) - 10), heading);
  rip::RipColor(kRipTextColour);
}

void OpenLocalList(ui::TextWindow& window, std::string_view title, std::string_view heading) {
  door::BeginScreenUpdate();
  door::ToggleHostConsoleHooks();
  window.Init(-1, -1, int16_t(heading.size() + 4), kLocalHeight, title, 1,
              ui::WindowColours(listColors.text, listColors.background, listColors.frame,
                                listColors.frameBackground),
              2, 2, true);
  platform::console::GotoXY(1, 1);
  platform::console::Write(" ");
  platform::console::Write(heading);
  window.DrawDivider(2, 1);
  platform::console::GotoXY(1, 3);
  door::ToggleHostConsoleHooks();
}

// One line of the local list, cut to the window's inside. The console wraps after a
// cell written in the last column, and the line end would then leave a blank line (or,
// on the last line, scroll the heading away); so the last cell of a full-width line is
// written in place, and the cursor stays on its line.
void WriteLocalLine(std::string_view line, std::size_t width) {
  line = line.substr(0, width);
  if (line.empty()) return;
  if (line.size() < width) {
    platform::console::Write(line);
    return;
  }
  platform::console::Write(line.substr(0, width - 1));
  platform::console::WriteCell({uint8_t(line.back()), platform::console::TextAttr()});
}

// The Ok button centred under the panel, then the finished scene.
void DrawOkButton(ui::DialogWindow& dialog) {
  ui::ButtonSet buttons;
  buttons.AddStandardButton('O', 'O');
  rip::RipKillMouseFields();
  rip::RipFontStyle(0, 0, 1, 0);
  rip::RipButtonStyle(60, 15, 2, 0x2732, 3, 14, 0, 15, 8, 7, 0, 2, 15, 7, 0);
  const ui::PixelRect& c = dialog.client;
  buttons.DrawButtons(false, c.x, int16_t(c.y + c.height + 9), c.width, 60, 15, 0);
  rip::RipEndScene();
}

}  // namespace

void ShowRankedList(RecordFile& f, uint8_t list, std::string_view title, std::string_view heading,
                    SlotFormat format) {
  // The list is read before anything is drawn: a read that fails ends the program with
  // its line on a screen an ANSI caller still sees a copy of. It is read as the file
  // holds it now, not from a copy this machine kept while another changed it (a network
  // file system).
  DiskReset();
  std::array<Slot, kSlotsPerList> slots;
  for (uint8_t p = 1; p <= kSlotsPerList; ++p) ReadSlot(f, list, p, slots[p - 1]);
  const bool ripMode = door::doorParams.ripMode;
  ui::DialogWindow dialog;
  if (ripMode) OpenRipList(dialog, title, heading);
  ui::TextWindow window;
  OpenLocalList(window, title, heading);

  for (uint8_t p = 1; p <= kSlotsPerList; ++p) {
    const Slot& slot = slots[p - 1];
    if (slot[0] == kEmptySlot) continue;
    std::string line = format(slot);
    bool highlight = p == f.lastInsertPosition && list == f.lastInsertList;
    if (highlight) {
      if (ripMode) rip::RipColor(kRipHighlightColour);
      platform::console::TextColor(listColors.highlight);
    }
    // The line holds names from the file: nothing in it may act as a command.
    if (ripMode) rip::RipTextXY(dialog.ColumnX(1), dialog.RowY(p), rip::RipOutsideText(line));
    door::ToggleHostConsoleHooks();
    WriteLocalLine(" " + line, window.InnerWidth());
    if (p != kSlotsPerList) platform::console::WriteLn();
    door::ToggleHostConsoleHooks();
    if (highlight) {
      if (ripMode) rip::RipColor(kRipTextColour);
      platform::console::TextColor(listColors.text);
    }
  }

  platform::console::SetWindow(1, 1, 80, 24);
  door::EndScreenUpdate();
  if (ripMode) DrawOkButton(dialog);

  door::timeLimit.Hide();
  door::GetKey();
  door::timeLimit.Show();

  door::BeginScreenUpdate();
  door::ToggleHostConsoleHooks();
  window.Done();
  door::ToggleHostConsoleHooks();
  door::EndScreenUpdate();
  if (ripMode) dialog.Done(false);
}

}  // namespace files
