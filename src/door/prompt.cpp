#include "door/prompt.h"

namespace door {

ButtonColors buttonColors;
ButtonColors promptColors{2, 0, 14, 0};
WindowColors dialogColors{0, 7, 15, 7};

char Prompt(ui::ButtonSet*, std::string_view allowedKeys, std::string_view, std::string_view) {
  return allowedKeys.empty() ? 0 : allowedKeys.back();
}
void DrawTextButton(int16_t, int16_t, uint8_t, uint16_t, char, std::string_view) {}
void BeginScreenUpdate() {}
void EndScreenUpdate() {}
void StartPrompt() {}

}  // namespace door
