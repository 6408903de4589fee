// The hotkey prompt (a question with a row of buttons, on the caller's RIPscrip screen
// and in a framed window on the local screen) and the local drawing helpers it shares:
// text-mode buttons that are also mouse hot regions, and screen updates that reach an
// ANSI caller as only the cells that changed.
#pragma once
#include <cstdint>
#include <string_view>

namespace ui {
class ButtonSet;
}  // namespace ui

namespace door {

// Text colours of a text-mode button.
struct ButtonColors {
  uint8_t background = 0;
  uint8_t text = 0;
  uint8_t hotkey = 0;
  uint8_t shadow = 0;
};

// Colours of a local text window, in the window's order.
struct WindowColors {
  uint8_t inner = 0;
  uint8_t innerBackground = 0;
  uint8_t frame = 0;
  uint8_t frameBackground = 0;
  // The four as one 32-bit value, inner colour in the lowest byte.
  uint32_t Packed() const {
    return uint32_t(inner) | uint32_t(innerBackground) << 8 | uint32_t(frame) << 16 |
           uint32_t(frameBackground) << 24;
  }
};

// What DrawTextButton uses; screens set it for their own buttons.
extern ButtonColors buttonColors;
// The prompt's button colours (copied into buttonColors while it draws).
extern ButtonColors promptColors;
// The prompt's and the About box's window: black on light grey, white frame.
extern WindowColors dialogColors;

// Asks question and returns one upper-case letter of allowedKeys. Esc (also an expired
// time limit or inactivity) answers with the last letter of allowedKeys; when
// allowedKeys holds 'O', any key answers 'O'. buttons may be nullptr (then the standard
// buttons for allowedKeys are shown); the prompt disposes of its buttons.
char Prompt(ui::ButtonSet* buttons, std::string_view allowedKeys, std::string_view title,
            std::string_view question);

// One button at window position (x, y), width cells wide, in buttonColors, with the
// first letter equal to key (upper-cased) in the hotkey colour and a shadow. It becomes
// a hot region of activeHotRegions (its shadow cell included) answering letter.
void DrawTextButton(int16_t x, int16_t y, uint8_t width, uint16_t key, char letter,
                    std::string_view label);

// Bracket a stretch of local drawing so that an ANSI caller receives only the cells it
// changed. In pairs, not nested; nothing happens locally or in RIPscrip mode.
void BeginScreenUpdate();
void EndScreenUpdate();

// Sets the colours to their starting values.
void StartPrompt();

}  // namespace door
