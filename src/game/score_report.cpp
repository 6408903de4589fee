#include "game/score_report.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "door/call_log.h"
#include "files/shared_file.h"
#include "game/minefield.h"
#include "host/multitasker.h"
#include "platform/bios/console.h"
#include "platform/core/machine.h"
#include "platform/dos/dos.h"

namespace game {

namespace {

namespace fs = std::filesystem;

constexpr const char* kUsage =
    "glintfield: usage: glintfield --scores [FILE] [--format text|ansi|json]";

struct ScoresCall {
  std::string file;  // as given; empty: beside the program
  ScoresFormat format = ScoresFormat::kText;
};

// The match is exact, so "JSON" is refused; an unknown name leaves format as it was.
bool FormatNamed(std::string_view name, ScoresFormat& format) {
  if (name == "text") format = ScoresFormat::kText;
  else if (name == "ansi") format = ScoresFormat::kAnsi;
  else if (name == "json") format = ScoresFormat::kJson;
  else return false;
  return true;
}

// The parameters after --scores; false for one it does not know.
bool ParseScoresCall(const std::vector<std::string>& args, ScoresCall& call) {
  bool fileGiven = false;
  // Starts at 1 because args[0] is --scores itself. A repeated --format overrides the earlier one,
  // while a second file is refused.
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--format") {
      // The index moves on to the value first, so a --format at the end is refused before args is
      // read past its end.
      if (++i == args.size() || !FormatNamed(args[i], call.format)) return false;
    } else if (a.rfind("--format=", 0) == 0) {
      // "--format=" is 9 characters, so in "--format=json" the value starts at index 9.
      if (!FormatNamed(std::string_view(a).substr(9), call.format)) return false;
    } else if (a.empty() || a[0] == '-' || fileGiven) {
      // An empty parameter is refused too, since an empty call.file stands for the file beside the
      // program.
      return false;
    } else {
      call.file = a;
      fileGiven = true;
    }
  }
  return true;
}

// The file beside the program, as the door finds its own.
std::string BesideTheProgram() {
  std::error_code error;
  fs::path program = fs::read_symlink("/proc/self/exe", error);
  // If the link cannot be read, the bare file name remains, and RunScoresCommand resolves it
  // against the current directory.
  return (error ? fs::path(kHighScoreFileName) : program.parent_path() / kHighScoreFileName)
      .string();
}

// The lists of the file at the DOS path; the state OpenRecordFileToRead found, and the
// file's size. A file cut short shows what the door keeps of it when it makes it whole
// (its whole slots); one shorter than its header holds no scores, as the door takes it.
files::RecordFileState ReadLists(const std::string& dosPath, ScoreLists& lists, int32_t& size) {
  platform::console::Start();
  host::StartMultitasker();
  files::StartSharedFiles();
  files::fileOpenMode = files::kDenyNoneReadOnly;  // this program only reads
  files::RecordFile f;
  f.path = dosPath;
  f.listCount = kHighScoreLists;
  files::RecordFileState state = files::OpenRecordFileToRead(f);
  size = f.sizeFound;
  for (uint8_t level = 1; level <= kHighScoreLists; ++level) lists[level - 1].level = level;
  if (state != files::RecordFileState::kOpen && state != files::RecordFileState::kCutShort)
    return state;
  for (uint8_t level = 1; level <= kHighScoreLists; ++level) {
    for (uint8_t position = 1; position <= files::kSlotsPerList; ++position) {
      if (!files::SlotInFile(size, level, position)) continue;
      files::Slot slot;
      files::ReadSlot(f, level, position, slot);
      if (slot[0] == 0) lists[level - 1].entries.emplace_back(position, slot);
    }
  }
  files::CloseRecordFile(f);  // and with it the lock
  return state;
}

// --- the formats ---

std::string JsonString(std::string_view utf8) {
  std::string out = "\"";
  for (char ch : utf8) {
    // Where char is signed, a UTF-8 byte such as 0xC3 is negative and would pass for a control
    // character in the test against 0x20.
    uint8_t c = uint8_t(ch);
    if (ch == '"' || ch == '\\') {
      out += '\\';
      out += ch;
    } else if (c < 0x20 || c == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

// The name is bounded by nameLength, not by a terminating zero, and is converted for the host
// after decoding.
std::string NameOf(const files::Slot& slot) {
  HighScoreEntry e = DecodeHighScore(slot);
  return door::HostText(std::string_view(e.name.data(), e.nameLength));
}

// Pads to two digits, so " 1. " and "10. " both take four characters. That equals kIndent, which
// keeps the heading above its columns.
std::string Rank(uint8_t position) {
  char text[8];
  std::snprintf(text, sizeof text, "%2u. ", unsigned(position));
  return text;
}

const std::string kIndent(4, ' ');  // under the rank

std::string Text(const ScoreLists& lists) {
  std::string out;
  for (const ScoreList& list : lists) {
    // Puts a blank line between lists but none before the first.
    if (!out.empty()) out += "\n";
    out += HighScoreTitle(list.level) + "\n" + kIndent + kHighScoreHeading + "\n";
    if (list.entries.empty()) out += kIndent + "No scores yet.\n";
    for (const auto& [position, slot] : list.entries)
      out += Rank(position) + door::HostText(HighScoreRow(slot)) + "\n";
  }
  return out;
}

std::string Ansi(const ScoreLists& lists) {
  // A terminal needs the carriage return as well, or the next line would start under the end of
  // this one.
  constexpr std::string_view kReset = "\x1B[0m", kLineEnd = "\r\n";
  constexpr char kRule = char(0xCD);  // a double horizontal line
  // A bar of 78 columns: a line that filled the 80th would wrap on some terminals.
  std::string title = "Corvane Glintfield High Scores";
  // The title has 30 characters, so (78 - 30) / 2 gives 24 spaces on the left and 24 remain for
  // the right. With an odd remainder the right side gets the extra space.
  std::string left((78 - title.size()) / 2, ' ');
  std::string right(78 - left.size() - title.size(), ' ');
  std::string out = std::string(kReset) + "\x1B[2J\x1B[H";
  out += "\x1B[1;37;44m" + left + title + right + std::string(kReset) + std::string(kLineEnd);
  for (const ScoreList& list : lists) {
    out += std::string(kLineEnd) + "\x1B[1;33m" + kIndent + HighScoreTitle(list.level) +
           std::string(kReset) + std::string(kLineEnd);
    out += "\x1B[0;36m" + kIndent + kHighScoreHeading + std::string(kLineEnd);
    // One rule character for each character of the heading, so both lines have the same width.
    out += kIndent + std::string(std::string_view(kHighScoreHeading).size(), kRule) +
           std::string(kLineEnd);
    if (list.entries.empty())
      out += "\x1B[0;37m" + kIndent + "No scores yet." + std::string(kLineEnd);
    for (const auto& [position, slot] : list.entries) {
      // Code page 437 as the BBS sends it: only the controls are taken out.
      std::string row = door::WithoutControls(HighScoreRow(slot));
      // The row: the name (25 characters), the date and time, the seconds.
      size_t secondsAt = row.find_last_of(' ') + 1;
      // The colours are cut in by position: the name column is kMaxScoreName wide, and the seconds
      // start after the last space, however many digits they have.
      out += "\x1B[1;37m" + Rank(position) + "\x1B[1;36m" + row.substr(0, kMaxScoreName) +
             "\x1B[0;37m" + row.substr(kMaxScoreName, secondsAt - kMaxScoreName) +
             "\x1B[1;33m" + row.substr(secondsAt) + std::string(kLineEnd);
    }
  }
  return out + std::string(kReset) + std::string(kLineEnd);
}

// Commas go before an element, not after it. For lists this is decided by level > 1, so they must
// come in level order from 1; scores need a flag, because the first used slot may not be position
// 1.
std::string Json(const ScoreLists& lists, const std::string& file) {
  std::string out = "{\n  \"file\": " + JsonString(file) + ",\n  \"lists\": [";
  for (const ScoreList& list : lists) {
    out += std::string(list.level > 1 ? "," : "") + "\n    {\"level\": " +
           std::to_string(list.level) + ", \"levelName\": " +
           JsonString(SkillPresetOf(list.level).levelName) + ", \"scores\": [";
    bool first = true;
    for (const auto& [position, slot] : list.entries) {
      HighScoreEntry e = DecodeHighScore(slot);
      out += std::string(first ? "" : ",") + "\n      {\"rank\": " + std::to_string(position) +
             ", \"name\": " + JsonString(NameOf(slot)) +
             ", \"seconds\": " + std::to_string(e.seconds) +
             ", \"year\": " + std::to_string(e.year) + ", \"month\": " + std::to_string(e.month) +
             ", \"day\": " + std::to_string(e.day) + ", \"hour\": " + std::to_string(e.hour) +
             ", \"minute\": " + std::to_string(e.minute) + "}";
      first = false;
    }
    // An empty list closes on the same line, giving "scores": []}.
    out += list.entries.empty() ? "]}" : "\n    ]}";
  }
  return out + "\n  ]\n}\n";
}

}  // namespace

bool IsScoresCommand(const std::vector<std::string>& args) {
  return !args.empty() && args[0] == "--scores";
}

// Only the JSON report uses file.
std::string FormatScores(const ScoreLists& lists, ScoresFormat format, const std::string& file) {
  switch (format) {
    case ScoresFormat::kAnsi:
      return Ansi(lists);
    case ScoresFormat::kJson:
      return Json(lists, file);
    default:
      return Text(lists);
  }
}

int RunScoresCommand(const std::vector<std::string>& args, std::string& out, std::string& err) {
  ScoresCall call;
  if (!ParseScoresCall(args, call)) {
    err = std::string(kUsage) + "\n";
    return 1;
  }
  std::error_code error;
  fs::path host = fs::absolute(call.file.empty() ? BesideTheProgram() : call.file, error);
  std::string shown = door::HostPathText(host.string());
  auto fail = [&](const char* why) {
    err = "glintfield: " + shown + ": " + why + "\n";
    return 1;
  };
  // The file's directory as a drive of its own: its DOS path is then short whatever
  // the host path is, and DOS finds the name as the door would, whatever its case.
  // (The machine first: making it sets the drives up afresh.)
  platform::Machine& m = platform::machine();
  char drive = 0;
  for (char d = 'D'; d <= 'Z' && !drive; ++d)
    if (platform::DriveRoot(d).empty()) drive = d;
  if (error || !drive) return fail("cannot be opened");
  platform::SetDriveRoot(drive, host.parent_path().string());
  std::string dosPath = std::string(1, drive) + ":\\" + host.filename().string();

  ScoreLists lists;
  files::RecordFileState state = files::RecordFileState::kOpen;
  int32_t size = 0;
  int code = m.Run([&] { state = ReadLists(dosPath, lists, size); });
  platform::SetDriveRoot(drive, "");
  if (code != 0) return code;  // a read that failed: its line went to standard error
  auto note = [&](const std::string& what) {
    err = "glintfield: " + shown + ": " + what + "\n";
    out = FormatScores(lists, call.format, host.string());
    return 0;
  };
  switch (state) {
    case files::RecordFileState::kOpen:
      out = FormatScores(lists, call.format, host.string());
      return 0;
    case files::RecordFileState::kNoHeader:
      return note("no scores yet: " + std::to_string(size) +
                  " bytes, an unfinished creation, which the door replaces at its next game");
    case files::RecordFileState::kCutShort:
      return note("cut short at " + std::to_string(size) + " bytes; the door makes it whole " +
                  "at its next game, keeping the scores shown");
    case files::RecordFileState::kMissing:
      return fail(fs::exists(host, error) ? "cannot be opened" : "no such file");
    case files::RecordFileState::kUnreadable:
      return fail("cannot be opened");
    case files::RecordFileState::kLocked:
      return fail("locked by another node all the while; try again");
    default:
      return fail("not a high-score file (damaged, or another program's)");
  }
}

int PrintScores(const std::vector<std::string>& args) {
  std::string out, err;
  int code = RunScoresCommand(args, out, err);
  // The report is flushed before the error line is written, which keeps their order when both
  // streams go to the same place.
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
  std::fputs(err.c_str(), stderr);
  return code;
}

}  // namespace game
