// A button set: the buttons of one dialog, menu bar or prompt, each with a hotkey, a
// label, an optional icon and the host command the caller's terminal sends back when
// the button is clicked. Filled by the caller, then drawn once as a centred row or
// column of RIPscrip buttons; drawing consumes the set. The set reads no input: clicks
// and hotkeys come back through the key input as the host command's characters.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "ui/item_list.h"

namespace ui {

// Owned by the set from AddButton until it is drawn or the set is destroyed.
struct ButtonItem {
  static constexpr size_t kIconLength = 8;
  static constexpr size_t kLabelLength = 40;
  static constexpr size_t kHostCommandLength = 10;

  uint16_t hotkey = 0;  // character code that activates the button on the terminal
  uint8_t flags = 0;    // RIP_BUTTON flags: 2 for the default button, else 0
  std::string icon;         // icon file name, empty for none
  std::string label;
  std::string hostCommand;  // what the terminal sends on a click
};

// The order in which AddStandardButtons adds the standard buttons (Cancel is not in it).
inline constexpr std::string_view StandardButtonOrder = "OYNQ";

// Items are ButtonItem*, kept in the order they were added.
class ButtonSet : public ItemList {
 public:
  ButtonSet() { maxLabelLength = 0; }
  ~ButtonSet();

  // Empty set (any buttons still held are freed), maxLabelLength 0.
  void Init();
  // Texts longer than their fields are cut; maxLabelLength counts the uncut label.
  void AddButton(uint16_t hotkey, uint8_t flags, std::string_view icon,
                 std::string_view label, std::string_view hostCommand);
  // Y, N, Q, C or O adds that standard button, the default (flags 2) when letter equals
  // defaultLetter; any other letter adds nothing.
  void AddStandardButton(char letter, char defaultLetter);
  // Init, then each letter of StandardButtonOrder that occurs in letters, the first of
  // letters being the default.
  void AddStandardButtons(std::string_view letters);
  // One RIP_BUTTON per button, centred in extent along the run, then the set is empty.
  // The caller sends the button style first and flushes afterwards.
  void DrawButtons(bool vertical, int16_t x, int16_t y, int16_t extent, int16_t width,
                   int16_t height, int16_t gap);
  // Frees every button still held; with freeStorage the set itself (made with new).
  void Done(bool freeStorage = false);

  uint8_t maxLabelLength = 0;  // longest label added since Init

 private:
  void FreeItems();
};

}  // namespace ui
