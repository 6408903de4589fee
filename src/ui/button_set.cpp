#include "ui/button_set.h"

#include "rip/rip_writer.h"

namespace ui {

namespace {

std::string Cut(std::string_view text, size_t limit) {
  return std::string(text.substr(0, limit));
}

struct StandardButton {
  char letter;
  uint16_t hotkey;
  std::string_view label;
  std::string_view hostCommand;
};

// Ok answers to the space bar, and its host command "^M" makes the terminal send a
// carriage return.
constexpr StandardButton kStandardButtons[] = {
    {'Y', 'Y', "Yes", "Y"},    {'N', 'N', "No", "N"}, {'Q', 'Q', "Quit", "Q"},
    {'C', 'C', "Cancel", "C"}, {'O', ' ', "Ok", "^M"},
};

}  // namespace

ButtonSet::~ButtonSet() { FreeItems(); }

void ButtonSet::FreeItems() {
  while (!IsEmpty()) delete static_cast<ButtonItem*>(Pop());
}

void ButtonSet::Init() {
  FreeItems();
  ItemList::Init();
  maxLabelLength = 0;
}

void ButtonSet::AddButton(uint16_t hotkey, uint8_t flags, std::string_view icon,
                          std::string_view label, std::string_view hostCommand) {
  auto* item = new ButtonItem;
  item->hotkey = hotkey;
  item->flags = flags;
  item->icon = Cut(icon, ButtonItem::kIconLength);
  item->label = Cut(label, ButtonItem::kLabelLength);
  item->hostCommand = Cut(hostCommand, ButtonItem::kHostCommandLength);
  Append(item);
  // A byte: texts are at most 255 characters.
  size_t length = label.size() > 255 ? 255 : label.size();
  if (length > maxLabelLength) maxLabelLength = uint8_t(length);
}

void ButtonSet::AddStandardButton(char letter, char defaultLetter) {
  for (const StandardButton& b : kStandardButtons) {
    if (b.letter != letter) continue;
    AddButton(b.hotkey, letter == defaultLetter ? 2 : 0, "", b.label, b.hostCommand);
    return;
  }
}

void ButtonSet::AddStandardButtons(std::string_view letters) {
  Init();
  char defaultLetter = letters.empty() ? '\0' : letters.front();
  for (char letter : StandardButtonOrder)
    if (letters.find(letter) != std::string_view::npos)
      AddStandardButton(letter, defaultLetter);
}

void ButtonSet::DrawButtons(bool vertical, int16_t x, int16_t y, int16_t extent,
                            int16_t width, int16_t height, int16_t gap) {
  // Centre the run; the division truncates toward zero, and a run longer than the
  // extent starts before the given position. Sums wrap at 16 bits.
  int16_t along = vertical ? height : width;
  int16_t total = int16_t(Count() * (along + gap) - gap);
  if (vertical)
    y = int16_t(y + (extent - total) / 2);
  else
    x = int16_t(x + (extent - total) / 2);

  while (!IsEmpty()) {
    auto* item = static_cast<ButtonItem*>(Pop());
    std::string text = item->icon;
    if (!item->label.empty() || !item->hostCommand.empty()) text += "<>";
    text += item->label;
    if (!item->hostCommand.empty()) text += "<>" + item->hostCommand;
    // A button with no texts at all is left out but keeps its place in the run. The
    // button style fixes the size, so x1 and y1 carry the width and height.
    if (!text.empty())
      rip::RipButton(x, y, width, height, int16_t(item->hotkey), item->flags, 0, text);
    delete item;
    if (vertical)
      y = int16_t(y + height + gap);
    else
      x = int16_t(x + width + gap);
  }
}

void ButtonSet::Done(bool freeStorage) {
  FreeItems();
  if (freeStorage) delete this;
}

}  // namespace ui
