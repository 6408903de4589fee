// What a RIPscrip caller reads of the board from the door's commands: the board's place
// (its mouse field) and what a click on it and Space over it send (the field's and the
// hotkey button's host commands), each square as it is drawn (a button of a square's
// style, labelled with the square's character) or pasted (an image grabbed from other
// squares), and the status line's news. Fed the door's bytes as they arrive.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "caller/solver.h"

namespace caller {

struct Level {
  int width, height, mines, cellWidth, cellHeight;
};
inline constexpr Level kLevels[4] = {
    {0, 0, 0, 0, 0}, {8, 8, 10, 25, 15}, {16, 16, 40, 25, 15}, {32, 16, 99, 14, 12}};

class RipScreen {
 public:
  void StartLevel(int level) {
    level_ = kLevels[level];
    board.Reset(level_.width, level_.height, level_.mines);
    boardKnown = false;
  }

  void Feed(std::string_view bytes) {
    for (char c : bytes) Byte(c);
  }

  Board board;
  bool boardKnown = false;  // the board's mouse field has been drawn
  int left = 0, top = 0;    // the board's first pixel
  std::string lastStatus;   // the text of the last status button
  // Host commands as the door wrote them (text variables such as $X$ unexpanded): the
  // board's mouse field's, and the one of the button whose hotkey is Space.
  std::string clickCommand, spaceCommand;

 private:
  void Byte(char c) {
    if (!inLine_) {
      if (c == '\x01') {  // a RIPscrip line starts
        inLine_ = true;
        line_.clear();
      }
      return;
    }
    if (c != '\n') {
      line_ += c;
      return;
    }
    // A line ends in CR LF, or in CR CR LF when a BBS on the way has made the door's
    // LF a CR LF of its own.
    while (!line_.empty() && line_.back() == '\r') line_.pop_back();
    if (!line_.empty() && line_.back() == '\\' && !EscapedBackslashAtEnd()) {
      line_.pop_back();  // the command goes on on the next physical line
      return;
    }
    Line(line_);
    inLine_ = false;
  }
  bool EscapedBackslashAtEnd() const {
    size_t n = 0;
    for (size_t i = line_.size(); i > 0 && line_[i - 1] == '\\'; --i) ++n;
    return n % 2 == 0;
  }

  // Splits a line into commands at each "|" that is not escaped.
  void Line(const std::string& line) {
    std::string command;
    bool escaped = false;
    for (char c : line) {
      if (!escaped && c == '|') {
        if (!command.empty()) Command(command);
        command.clear();
        continue;
      }
      escaped = !escaped && c == '\\';
      command += c;
    }
    if (!command.empty()) Command(command);
  }

  static int Mega(std::string_view s, size_t at, size_t width) {
    int v = 0;
    for (size_t i = at; i < at + width && i < s.size(); ++i) {
      char c = s[i];
      v = v * 36 + (c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'Z' ? c - 'A' + 10 : 0);
    }
    return v;
  }

  void Command(std::string_view c) {
    if (c.size() < 2 || c[0] != '1') return;
    std::string_view args = c.substr(2);
    switch (c[1]) {
      case 'M':  // the board's mouse field reports ^K and the position
        if (args.size() > 17 && args[17] == '\x0B') {
          left = Mega(args, 2, 2);
          top = Mega(args, 4, 2);
          clickCommand = Unescaped(args.substr(17));
          if (!boardKnown) board.Reset(level_.width, level_.height, level_.mines);
          boardKnown = true;
        }
        break;
      case 'B':  // a button style: a square's is about the size of a square
        styleWidth_ = Mega(args, 0, 2);
        styleHeight_ = Mega(args, 2, 2);
        break;
      case 'U':
        if (Mega(args, 8, 2) == ' ' && args.size() > 12) {
          std::string_view text = args.substr(12);
          size_t second = text.find("<>", text.find("<>") + 2);
          if (text.find("<>") != text.npos && second != text.npos)
            spaceCommand = Unescaped(text.substr(second + 2));
        }
        Button(Mega(args, 0, 2), Mega(args, 2, 2), Mega(args, 4, 2), Mega(args, 6, 2),
               args.size() > 12 ? args.substr(12) : std::string_view());
        break;
      case 'C':  // grab: the squares under the rectangle
        Grab(Mega(args, 0, 2), Mega(args, 2, 2), Mega(args, 4, 2), Mega(args, 6, 2));
        break;
      case 'P':
        Paste(Mega(args, 0, 2), Mega(args, 2, 2));
        break;
      default:
        break;
    }
  }

  // A text as the terminal reads it: a backslash shows the character after it.
  static std::string Unescaped(std::string_view text) {
    std::string out;
    bool escaped = false;
    for (char ch : text) {
      if (!escaped && ch == '\\') {
        escaped = true;
        continue;
      }
      escaped = false;
      out += ch;
    }
    return out;
  }

  int Column(int x) const { return (x - left + 1) / level_.cellWidth; }
  int Row(int y) const { return (y - top + 1) / level_.cellHeight; }
  bool OnBoard(int x, int y) const {
    return boardKnown && x >= left - 1 && y >= top - 1 && board.On(Column(x), Row(y));
  }

  void Button(int x, int y, int x1, int y1, std::string_view text) {
    if (text.substr(0, 2) == "<>" && text.find("<>", 2) == std::string_view::npos) {
      std::string label = Unescaped(text.substr(2));
      if (!OnBoard(x, y) || label.size() > 1) lastStatus = label;
    }
    if (!boardKnown || x1 != 0 || y1 != 0 || !OnBoard(x, y)) return;
    int k = level_.cellWidth - styleWidth_;
    if ((k != 0 && k != 2 && k != 4) || level_.cellHeight - styleHeight_ != k) return;
    Square s;
    if (text.empty()) {
      s = Square::kCovered;
    } else if (text.size() == 3 && text.substr(0, 2) == "<>") {
      char ch = text[2];
      if (ch >= '1' && ch <= '8') {
        s = Square(ch - '0');
      } else if (ch == ' ') {
        s = Square(0);
      } else if (ch == '\x04') {
        s = Square::kMarked;
      } else {
        s = Square::kMine;
      }
    } else {
      return;
    }
    board.At(Column(x), Row(y)) = s;
  }

  void Grab(int x0, int y0, int x1, int y1) {
    clip_.clear();
    clipWidth_ = clipHeight_ = 0;
    if (!OnBoard(x0, y0)) return;
    int c0 = Column(x0), r0 = Row(y0);
    int c1 = std::min(Column(x1), board.width - 1), r1 = std::min(Row(y1), board.height - 1);
    clipWidth_ = c1 - c0 + 1;
    clipHeight_ = r1 - r0 + 1;
    for (int r = r0; r <= r1; ++r)
      for (int c = c0; c <= c1; ++c) clip_.push_back(board.At(c, r));
  }

  void Paste(int x, int y) {
    if (!OnBoard(x, y) || clip_.empty()) return;
    int c0 = Column(x), r0 = Row(y);
    for (int r = 0; r < clipHeight_; ++r)
      for (int c = 0; c < clipWidth_; ++c)
        if (board.On(c0 + c, r0 + r)) board.At(c0 + c, r0 + r) = clip_[size_t(r * clipWidth_ + c)];
  }

  Level level_ = kLevels[1];
  bool inLine_ = false;
  std::string line_;
  int styleWidth_ = 0, styleHeight_ = 0;
  std::vector<Square> clip_;
  int clipWidth_ = 0, clipHeight_ = 0;
};

}  // namespace caller
