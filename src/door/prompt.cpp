#include "door/prompt.h"

#include <algorithm>
#include <memory>
#include <string>

#include "door/door.h"
#include "door/key_input.h"
#include "host/host_interface.h"
#include "platform/bios/console.h"
#include "rip/rip_writer.h"
#include "ui/button_set.h"
#include "ui/dialog_window.h"
#include "ui/local_mouse.h"
#include "ui/text_window.h"

namespace door {

namespace console = platform::console;

ButtonColors buttonColors;
ButtonColors promptColors;
WindowColors dialogColors;

namespace {

constexpr ButtonColors kStartPromptColors{2, 0, 14, 0};
constexpr WindowColors kDialogColors{0, 7, 15, 7};

constexpr uint8_t kLowerHalfBlock = 220;
constexpr uint8_t kUpperHalfBlock = 223;
constexpr uint8_t kDoubleLines = 2;
constexpr uint8_t kTitleCentred = 1;
constexpr uint8_t kPromptHeight = 7;

// Saved copies of rows 1 to 24 while a screen update is under way.
ui::ItemList screenUpdateStack;

uint8_t UpperCase(uint8_t c) { return c >= 'a' && c <= 'z' ? uint8_t(c - 'a' + 'A') : c; }

void WriteRepeated(uint8_t c, int count) {
  for (int i = 0; i < count; ++i) console::WriteChar(c);
}

// Whether an ANSI caller sees the local screen through the console mirror.
bool MirroredCaller() { return doorParams.remote && !doorParams.ripMode; }

// Takes the local console out of the mirror to the caller, or puts it back.
void SwapMirror() {
  if (doorParams.hostResident) {
    host::SwapHostConsoleHooks();
  } else {
    SwapConsoleHooks();
  }
}

// Moves the caller's buttons into the working set and back behind themselves, so that
// the caller's set keeps its order and the working set holds copies.
void CopyButtons(ui::ButtonSet& from, ui::ButtonSet& to) {
  for (uint16_t n = from.Count(); n > 0; --n) {
    auto* item = static_cast<ui::ButtonItem*>(from.Pop());
    from.Append(item);
    to.AddButton(item->hotkey, item->flags, item->icon, item->label, item->hostCommand);
  }
}

}  // namespace

char Prompt(ui::ButtonSet* buttons, std::string_view allowedKeys, std::string_view title,
            std::string_view question) {
  // The prompt's own hot regions while it runs. A carrier loss ends the program from
  // inside GetKey: the caller's list comes back then too, and the prompt's is freed.
  auto regions = std::make_unique<ui::HotRegionList>();
  ui::ClearHotRegions(*regions);
  struct RegionsInPlace {
    ui::HotRegionList* previous = activeHotRegions;
    ~RegionsInPlace() { activeHotRegions = previous; }
  } inPlace;
  activeHotRegions = regions.get();

  ui::ButtonSet working;
  if (buttons) CopyButtons(*buttons, working);

  ui::DialogWindow dialog;
  if (doorParams.ripMode) {
    if (buttons) {
      ui::ShowButtonDialog(dialog, *buttons, title, question);
    } else {
      ui::ShowStandardDialog(dialog, allowedKeys, title, question);
    }
  }

  BeginScreenUpdate();
  buttonColors = promptColors;
  if (!buttons) working.AddStandardButtons(allowedKeys);

  // Byte arithmetic throughout, as the window's sizes are bytes.
  uint8_t count = uint8_t(working.Count());
  uint8_t buttonWidth = uint8_t(std::max<uint8_t>(working.maxLabelLength, 5) + 2);
  uint8_t rowWidth = uint8_t((count - 1) * 3 + count * buttonWidth);
  uint8_t questionLength = uint8_t(question.size());
  uint8_t windowWidth = std::max(uint8_t(rowWidth + 6), uint8_t(questionLength + 6));

  ToggleHostConsoleHooks();
  ui::TextWindow window;
  window.Init(-1, -1, windowWidth, kPromptHeight, title, kTitleCentred, dialogColors.Packed(),
              kDoubleLines, kDoubleLines, true);
  console::GotoXY((windowWidth - questionLength) / 2, 2);
  console::Write(question);
  ToggleHostConsoleHooks();

  int column = (windowWidth - rowWidth) / 2;
  while (!working.IsEmpty()) {
    auto* item = static_cast<ui::ButtonItem*>(working.Pop());
    DrawTextButton(int16_t(column), 4, buttonWidth, item->hotkey, char(item->hotkey),
                   item->label);
    delete item;
    column += buttonWidth + 3;
  }
  console::SetWindow(1, 1, 80, 24);
  EndScreenUpdate();

  // Keys that are not allowed are ignored without a signal. (With no allowed keys at
  // all the first key answers, rather than waiting for ever.)
  char answer = 0;
  for (;;) {
    answer = char(UpperCase(GetKey()));
    if (allowedKeys.empty()) break;
    if (answer == char(kKeyEsc)) answer = allowedKeys.back();
    if (allowedKeys.find('O') != std::string_view::npos) answer = 'O';
    if (answer != 0 && allowedKeys.find(answer) != std::string_view::npos) break;
  }

  if (doorParams.ripMode) dialog.Done(false);

  BeginScreenUpdate();
  ToggleHostConsoleHooks();
  window.Done(false);
  ToggleHostConsoleHooks();
  EndScreenUpdate();

  if (buttons) buttons->Done(false);
  working.Done(false);
  return answer;
}

void DrawTextButton(int16_t x, int16_t y, uint8_t width, uint16_t key, char letter,
                    std::string_view label) {
  uint8_t savedAttr = console::TextAttr();
  console::TextColor(buttonColors.text);
  console::TextBackground(buttonColors.background);
  ToggleHostConsoleHooks();

  int length = int(label.size());
  int pad = (width - length) / 2;
  console::GotoXY(x, y);
  if (activeHotRegions) ui::BeginHotRegion(*activeHotRegions, key, std::string(1, letter));
  WriteRepeated(' ', pad);
  bool highlighted = false;
  for (char c : label) {
    bool isHotkey = !highlighted && UpperCase(uint8_t(c)) == key;
    highlighted = highlighted || isHotkey;
    console::TextColor(isHotkey ? buttonColors.hotkey : buttonColors.text);
    console::WriteChar(uint8_t(c));
  }
  console::TextColor(buttonColors.text);
  WriteRepeated(' ', width - length - pad);
  // The region reaches the cell right of the button: its shadow answers a click too.
  if (activeHotRegions) ui::EndHotRegion(*activeHotRegions);

  // The shadow keeps the background it falls on.
  uint8_t under = console::ReadCell().attr;
  console::SetTextAttr(uint8_t((under & 0xF0) | (buttonColors.shadow & 0x0F)));
  console::WriteChar(kLowerHalfBlock);
  console::GotoXY(x + 1, y + 1);
  WriteRepeated(kUpperHalfBlock, width);

  ToggleHostConsoleHooks();
  console::SetTextAttr(savedAttr);
}

void BeginScreenUpdate() {
  if (!MirroredCaller()) return;
  SwapMirror();
  ui::SaveScreenRect(1, 1, 24, 80, screenUpdateStack);
}

void EndScreenUpdate() {
  if (!MirroredCaller()) return;
  ui::SaveScreenRect(1, 1, 24, 80, screenUpdateStack);
  SwapMirror();
  ui::RedrawChangedCells(screenUpdateStack);
}

void StartPrompt() {
  buttonColors = ButtonColors{};
  promptColors = kStartPromptColors;
  dialogColors = kDialogColors;
  ui::FreeScreenSaves(screenUpdateStack);
}

}  // namespace door
