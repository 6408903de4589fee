// The help screen. (First cut: the text and the viewer's colours; the viewer follows.)
#include "game/help.h"

namespace game {

const std::array<std::string_view, kHelpLineCount> helpLines = {};
ViewerColors viewerColors;

void StartHelp() { viewerColors = ViewerColors{}; }
void ShowHelp() { ShowTextLines(helpLines.data(), kHelpLineCount, kHelpWidth, "Corvane Glintfield Help"); }
void ShowTextLines(const std::string_view* lines, uint8_t count, uint8_t width,
                   std::string_view title) {}

}  // namespace game
