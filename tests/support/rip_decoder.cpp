/*
 * Captures what the RIPscrip writer sends and decodes it into commands that tests can compare.
 * RipLines joins the pieces of the stream into whole lines, and DecodeRip cuts those lines into
 * commands by the field widths in a table. The name list, the count and the text form all build on
 * DecodeRip. Malformed input is reported as a test failure while decoding goes on where it can, so
 * one test may report several faults in a stream.
 */
#include "support/rip_decoder.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <utility>

#include "rip/rip_writer.h"

namespace testsupport {

// saved_ takes the current routine before the body replaces it. The new routine holds this, so the
// object must stay where it is while it captures.
RipCapture::RipCapture() : saved_(rip::ripWriter.output) {
  rip::RipSetOutput([this](uint16_t count, const char* chars) {
    calls.emplace_back(chars, count);
    out.append(chars, count);
  });
}

// Captures that overlap must end in the reverse order of their start, or an old routine is put
// back too early.
RipCapture::~RipCapture() {
  rip::RipSetOutput(std::move(saved_));
}

std::string RipCapture::Take() {
  std::string s = std::move(out);
  // A moved-from string has no promised content, so out is emptied explicitly, and calls is
  // dropped with it.
  Clear();
  return s;
}

void RipCapture::Clear() {
  out.clear();
  calls.clear();
}

namespace {

// How to cut one command: the number of digits in each argument, and whether a text follows them.
struct CommandSpec {
  const char* name;
  std::vector<int> widths;
  bool hasText;
};

// Keyed by level and character together, since a character can differ by level: 'B' is RIP_BAR at
// level 0 and RIP_BUTTON_STYLE at level 1.
const std::map<std::pair<int, char>, CommandSpec>& Table() {
  static const std::map<std::pair<int, char>, CommandSpec> table = {
      {{0, 'w'}, {"RIP_TEXT_WINDOW", {2, 2, 2, 2, 1, 1}, false}},
      {{0, 'v'}, {"RIP_VIEWPORT", {2, 2, 2, 2}, false}},
      {{0, '*'}, {"RIP_RESET_WINDOWS", {}, false}},
      {{0, 'c'}, {"RIP_COLOR", {2}, false}},
      {{0, 'W'}, {"RIP_WRITE_MODE", {2}, false}},
      {{0, '@'}, {"RIP_TEXT_XY", {2, 2}, true}},
      {{0, 'Y'}, {"RIP_FONT_STYLE", {2, 2, 2, 2}, false}},
      {{0, 'L'}, {"RIP_LINE", {2, 2, 2, 2}, false}},
      {{0, 'B'}, {"RIP_BAR", {2, 2, 2, 2}, false}},
      {{0, 'Z'}, {"RIP_BEZIER", {2, 2, 2, 2, 2, 2, 2, 2, 2}, false}},
      {{0, 'F'}, {"RIP_FILL", {2, 2, 2}, false}},
      {{0, '='}, {"RIP_LINE_STYLE", {2, 4, 2}, false}},
      {{0, 'S'}, {"RIP_FILL_STYLE", {2, 2}, false}},
      {{0, 's'}, {"RIP_FILL_PATTERN", {2, 2, 2, 2, 2, 2, 2, 2, 2}, false}},
      {{0, '#'}, {"RIP_NO_MORE", {}, false}},
      {{1, 'M'}, {"RIP_MOUSE", {2, 2, 2, 2, 2, 1, 1, 5}, true}},
      {{1, 'K'}, {"RIP_KILL_MOUSE_FIELDS", {}, false}},
      {{1, 'T'}, {"RIP_BEGIN_TEXT", {2, 2, 2, 2, 2}, false}},
      {{1, 't'}, {"RIP_REGION_TEXT", {1}, true}},
      {{1, 'E'}, {"RIP_END_TEXT", {}, false}},
      {{1, 'C'}, {"RIP_GET_IMAGE", {2, 2, 2, 2, 1}, false}},
      {{1, 'P'}, {"RIP_PUT_IMAGE", {2, 2, 2, 1}, false}},
      {{1, 'I'}, {"RIP_LOAD_ICON", {2, 2, 2, 1, 2}, true}},
      {{1, 'B'},
       {"RIP_BUTTON_STYLE", {2, 2, 2, 4, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 6}, false}},
      {{1, 'U'}, {"RIP_BUTTON", {2, 2, 2, 2, 2, 1, 1}, true}},
      {{1, '\x1B'}, {"RIP_QUERY", {1, 3}, true}},
      {{1, 'G'}, {"RIP_COPY_REGION", {2, 2, 2, 2, 2, 2}, false}},
      {{1, 'F'}, {"RIP_FILE_QUERY", {2, 4}, true}},
  };
  return table;
}

// End of a text argument: the next "|" that no "\" escapes, or the end of the line.
size_t TextEnd(std::string_view line, size_t pos) {
  while (pos < line.size() && line[pos] != '|') pos += line[pos] == '\\' ? 2 : 1;
  // A "\" as the last character steps past the end: in "ab\" pos goes from 2 to 4, and 3 is
  // returned.
  return pos < line.size() ? pos : line.size();
}

}  // namespace

// "1C" gives 1 * 36 + 12 = 48. Lower-case letters are no digits here, and an empty field gives 0.
int32_t MegaNumValue(std::string_view digits) {
  int32_t v = 0;
  for (char c : digits) {
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'Z' ? c - 'A' + 10 : -1;
    if (d < 0) return -1;
    v = v * 36 + d;
  }
  return v;
}

std::vector<std::string> RipLines(std::string_view stream) {
  std::vector<std::string> lines;
  bool continues = false;
  while (!stream.empty()) {
    size_t end = stream.find("\r\n");
    if (end == std::string_view::npos) {
      ADD_FAILURE() << "RIPscrip piece without CR LF at the end of the stream";
      // The unfinished tail is dropped; the lines before it are still returned.
      break;
    }
    std::string_view piece = stream.substr(0, end);
    stream.remove_prefix(end + 2);
    if (continues) {
      lines.back() += piece;
    } else if (!piece.empty() && piece[0] == rip::RipLineStart) {
      lines.emplace_back(piece.substr(1));
    } else {
      ADD_FAILURE() << "RIPscrip line without its line start: " << piece;
      lines.emplace_back(piece);
    }
    // A piece cut from a longer line ends in "\" and the next one has no line start.
    continues = !lines.back().empty() && lines.back().back() == '\\' && !stream.empty() &&
                stream[0] != rip::RipLineStart;
    // Only a "\" that joined two pieces is removed: "|c0\" followed by "F" becomes "|c0F". One
    // before a new line start, or at the end of the stream, stays in the text.
    if (continues) lines.back().pop_back();
  }
  return lines;
}

std::vector<RipCommand> DecodeRip(std::string_view stream) {
  std::vector<RipCommand> commands;
  for (const std::string& line : RipLines(stream)) {
    size_t pos = 0;
    while (pos < line.size()) {
      if (line[pos] != '|') {
        ADD_FAILURE() << "RIPscrip command without \"|\" at " << pos << " of: " << line;
        // Goes on at the next "|", so one bad stretch does not lose the commands behind it.
        pos = TextEnd(line, pos);
        continue;
      }
      ++pos;
      RipCommand c;
      // Without a digit the level stays 0: "|B" is level 0, "|1B" level 1.
      if (pos < line.size() && line[pos] >= '1' && line[pos] <= '9') c.level = line[pos++] - '0';
      if (pos < line.size()) c.command = line[pos++];
      auto it = Table().find({c.level, c.command});
      // The widths are unknown, so everything up to the next "|" is kept as text under a name such
      // as "?0X".
      if (it == Table().end()) {
        size_t end = TextEnd(line, pos);
        c.name = "?" + std::to_string(c.level) + c.command;
        c.text = line.substr(pos, end - pos);
        pos = end;
      } else {
        c.name = it->second.name;
        for (int w : it->second.widths) {
          c.args.push_back(MegaNumValue(std::string_view(line).substr(pos, w)));
          pos += w;
        }
        // pos moves by the full width even when the last field is short, which shows the cut: in
        // "|c0" it reaches 4 in a line of 3. It is then set back to the end so that the text can
        // be taken from a valid place.
        if (pos > line.size()) {
          ADD_FAILURE() << c.name << " cut short in: " << line;
          pos = line.size();
        }
        if (it->second.hasText) {
          size_t end = TextEnd(line, pos);
          c.text = line.substr(pos, end - pos);
          pos = end;
        }
      }
      commands.push_back(std::move(c));
    }
  }
  return commands;
}

std::vector<std::string> RipNames(std::string_view stream) {
  std::vector<std::string> names;
  for (const RipCommand& c : DecodeRip(stream)) names.push_back(c.name);
  return names;
}

int CountRip(std::string_view stream, std::string_view name) {
  int n = 0;
  // The whole name must match, so RIP_BUTTON does not count RIP_BUTTON_STYLE.
  for (const RipCommand& c : DecodeRip(stream)) n += c.name == name;
  return n;
}

std::string Describe(const RipCommand& c) {
  std::string s = c.name + "(";
  for (size_t i = 0; i < c.args.size(); ++i) s += (i ? "," : "") + std::to_string(c.args[i]);
  auto it = Table().find({c.level, c.command});
  // A command that can carry text shows its quotes even when the text is empty; others have none,
  // as in RIP_COLOR(15).
  if (it == Table().end() || it->second.hasText) {
    if (!c.args.empty()) s += ",";
    s += "\"" + c.text + "\"";
  }
  return s + ")";
}

std::string DescribeRip(std::string_view stream) {
  std::string s;
  for (const RipCommand& c : DecodeRip(stream)) s += Describe(c) + "\n";
  return s;
}

}  // namespace testsupport
