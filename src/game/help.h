// The help screen: the rules of the game as a fixed text, shown in a RIPscrip dialog to
// a caller with RIPscrip and always in a framed window on the local screen (which an
// ANSI caller sees too), until any key.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

namespace game {

inline constexpr uint8_t kHelpLineCount = 21;
inline constexpr uint8_t kHelpWidth = 69;  // the widest line
extern const std::array<std::string_view, kHelpLineCount> helpLines;

// The caller's dialog says one thing more, after the lines on marking (line 8): what
// Space does in a terminal that sends it as a plain key.
inline constexpr uint8_t kRipHelpLineCount = kHelpLineCount + 1;
inline constexpr uint8_t kClickMarksHelpLine = 8;  // its index in ripHelpLines
extern const std::array<std::string_view, kRipHelpLineCount> ripHelpLines;

// The local viewer window's colours, in this order.
struct ViewerColors {
  uint8_t innerBackground = 3;
  uint8_t inner = 0;
  uint8_t frameBackground = 3;
  uint8_t frame = 15;
};
extern ViewerColors viewerColors;

// Sets viewerColors to their starting values.
void StartHelp();

// The help text in the viewer, titled "Corvane Glintfield Help".
void ShowHelp();
// Shows count lines (width: the widest, in characters) under title on both screens and
// returns after one key, which is discarded. ripLines, when given, are the ripCount
// lines of the caller's dialog instead (no wider).
void ShowTextLines(const std::string_view* lines, uint8_t count, uint8_t width,
                   std::string_view title, const std::string_view* ripLines = nullptr,
                   uint8_t ripCount = 0);

}  // namespace game
