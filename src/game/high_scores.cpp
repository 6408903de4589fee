#include "game/high_scores.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "door/call_log.h"
#include "door/door.h"
#include "door/key_input.h"
#include "files/file_messages.h"
#include "files_display/ranked_list.h"
#include "game/game_log.h"
#include "game/minefield.h"
#include "platform/bios/console.h"
#include "platform/core/machine.h"
#include "platform/dos/dos.h"
#include "rip/rip_writer.h"
#include "ui/dialog_window.h"

namespace game {

files::RecordFile highScoreFile;
// RunCall fills this once the door is open, and only under a resident host; it must come after
// StartHighScores, which clears it.
HostDateStyle hostDateStyle;

namespace {

// Byte offsets in a slot, whose byte 0 is the used mark. The name is a length byte with its
// characters from byte 2, so they must end before the hour at 27; the seconds take bytes 32 to 35.
constexpr int kNameField = 1;
constexpr int kHourField = 27;
constexpr int kMinuteField = 28;
constexpr int kYearField = 29;
constexpr int kMonthField = 30;
constexpr int kDayField = 31;
constexpr int kSecondsField = 32;

const char* const kLevelNames[] = {"Novice", "Intermediate", "Expert"};

int32_t SecondsOf(const files::Slot& slot) {
  // Low byte first: 300 seconds is stored as 44, 1, 0, 0, read as 44 + 1 * 256. Widening before
  // the shift keeps the top byte out of the sign bit of an int.
  uint32_t v = uint32_t(slot[kSecondsField]) | (uint32_t(slot[kSecondsField + 1]) << 8) |
               (uint32_t(slot[kSecondsField + 2]) << 16) |
               (uint32_t(slot[kSecondsField + 3]) << 24);
  return int32_t(v);
}

// Right-aligned in width characters.
std::string RightAligned(long value, int width) {
  char text[24];
  // The width is a minimum: a longer number widens the row instead of losing digits.
  std::snprintf(text, sizeof text, "%*ld", width, value);
  return text;
}

std::string TwoDigits(int value) {
  char text[24];
  std::snprintf(text, sizeof text, "%02d", value);
  return text;
}

// Under the host BBS its configuration chooses how dates and times are written.
bool DayFirstDates() { return door::doorParams.hostResident && hostDateStyle.dayFirst; }
bool TwentyFourHourTimes() { return door::doorParams.hostResident && hostDateStyle.twentyFourHour; }

// The lines about the high-score file (or the file it is being created under).
bool OfTheScoreFile(std::string_view dosPath) {
  return !dosPath.empty() &&
         (dosPath == highScoreFile.path || dosPath == highScoreFile.creatingPath);
}

// "TOKMA.HSC": the file's name without the directories it lies in.
std::string_view FileName(std::string_view dosPath) {
  size_t slash = dosPath.rfind('\\');
  return slash == std::string_view::npos ? dosPath : dosPath.substr(slash + 1);
}

// The line as the sysop's log takes it: the DOS path, then the host path it names.
std::string SysopLine(std::string_view text, std::string_view dosPath) {
  std::string host = platform::HostPathFor(std::string(dosPath));
  return door::HostPathText(std::string(text) + std::string(dosPath)) + " (" +
         (host.empty() ? std::string("no host path") : door::HostPathText(host)) + ")";
}

// What a caller is shown when the high-score file ends the call: an ANSI caller as a
// line of the local screen, a RIPscrip caller in a dialog.
void TellCaller(std::string_view failure) {
  if (door::doorParams.ripMode) {
    ui::DialogWindow window;
    ui::ShowStandardDialog(window, "", failure, kScoreFileTrouble);
    rip::RipFlush();
  } else {
    platform::console::WriteLn(kScoreFileTrouble);
  }
  door::RemoteDrainOutput();
}

// The route of the file units' lines about the high-score file. The sysop's log gets
// every line whole, with its paths. On the local screen, which an ANSI caller sees a
// copy of, a caller's call shows the file's name only; the line with the paths then
// goes to standard error. A failure that ends a caller's call tells the caller that
// something went wrong with the high scores and that the sysop has been told. Lines for
// the sysop only never reach a screen.
bool RouteScoreFileLine(files::LineKind kind, std::string_view text, std::string_view dosPath) {
  if (!OfTheScoreFile(dosPath)) return false;
  std::string sysopLine = SysopLine(text, dosPath);
  LogScoreFileLine(sysopLine);
  const door::DoorParams& p = door::doorParams;
  if (kind == files::LineKind::kForSysop) {
    files::WriteForSysop(sysopLine + "\n");
    return true;
  }
  if (p.remote && !p.ripMode) {
    platform::console::WriteLn(std::string(text) + std::string(FileName(dosPath)));
    files::WriteForSysop(sysopLine + "\n");
  } else {
    platform::console::ReportLine(text, dosPath);
  }
  if (kind == files::LineKind::kEnding && p.remote)
    TellCaller(std::string(text) + std::string(FileName(dosPath)));
  return true;
}

}  // namespace

void StartHighScores() {
  highScoreFile = files::RecordFile{};
  hostDateStyle = HostDateStyle{};
  files::SetLineRoute(RouteScoreFileLine);
}

files::Slot EncodeHighScore(const HighScoreEntry& entry) {
  files::Slot slot{};
  slot[0] = entry.used;
  // The cap keeps the copy below from running into the hour field.
  uint8_t length = std::min(entry.nameLength, kMaxScoreName);
  slot[kNameField] = length;
  std::memcpy(&slot[kNameField + 1], entry.name.data(), length);
  slot[kHourField] = entry.hour;
  slot[kMinuteField] = entry.minute;
  slot[kYearField] = entry.year;
  slot[kMonthField] = entry.month;
  slot[kDayField] = entry.day;
  uint32_t seconds = uint32_t(entry.seconds);
  for (int i = 0; i < 4; ++i) slot[kSecondsField + i] = uint8_t(seconds >> (8 * i));
  return slot;
}

HighScoreEntry DecodeHighScore(const files::Slot& slot) {
  HighScoreEntry entry;
  entry.used = slot[0];
  // A length beyond the field (a damaged file) shows the whole field and no more.
  entry.nameLength = std::min(slot[kNameField], kMaxScoreName);
  std::memcpy(entry.name.data(), &slot[kNameField + 1], kMaxScoreName);
  // Another node, an older version or a damaged file may have stored raw bytes.
  std::string name =
      door::PrintableName(std::string_view(entry.name.data(), entry.nameLength));
  std::memcpy(entry.name.data(), name.data(), name.size());
  entry.hour = slot[kHourField];
  entry.minute = slot[kMinuteField];
  entry.year = slot[kYearField];
  entry.month = slot[kMonthField];
  entry.day = slot[kDayField];
  entry.seconds = SecondsOf(slot);
  return entry;
}

void NewHighScoreEntry(HighScoreEntry& entry) {
  entry = HighScoreEntry{};
  const std::string& name = door::doorParams.userName;
  entry.nameLength = uint8_t(std::min(name.size(), size_t(kMaxScoreName)));
  std::memcpy(entry.name.data(), name.data(), entry.nameLength);
  platform::Regs r;
  r.ah(0x2A);  // AH=2Ah get date: CX year, DH month, DL day
  platform::machine().Int(0x21, r);
  // Two digits are kept, so 2005 is stored as 5 and shown as 05.
  entry.year = uint8_t(r.cx % 100);
  entry.month = r.dh();
  entry.day = r.dl();
  r = {};
  r.ah(0x2C);  // AH=2Ch get time: CH hour, CL minute
  platform::machine().Int(0x21, r);
  entry.hour = r.ch();
  entry.minute = r.cl();
}

bool FewerSeconds(const files::Slot& entry, const files::Slot& stored) {
  // Strictly fewer: of two equal times neither counts as better.
  return SecondsOf(entry) < SecondsOf(stored);
}

uint8_t InsertHighScore(const HighScoreEntry& entry, uint8_t level) {
  // CelebrateWin takes 0 as not placed and shows the list from place 1 on.
  return files::InsertRanked(highScoreFile, EncodeHighScore(entry), level, FewerSeconds);
}

std::string FormatDate(uint8_t year, uint8_t month, uint8_t day) {
  std::string y = TwoDigits(year % 100);
  if (DayFirstDates()) return RightAligned(day, 2) + "/" + TwoDigits(month) + "/" + y;
  return RightAligned(month, 2) + "-" + TwoDigits(day) + "-" + y;
}

std::string FormatTime(uint8_t hour, uint8_t minute) {
  if (TwentyFourHourTimes()) return RightAligned(hour, 2) + ":" + TwoDigits(minute);
  // Hour 0 shows as 12 am, 12 as 12 pm and 13 as 1 pm.
  int shown = hour == 0 ? 12 : hour > 12 ? hour - 12 : hour;
  return RightAligned(shown, 2) + ":" + TwoDigits(minute) + (hour < 12 ? " am" : " pm");
}

std::string HighScoreRow(const files::Slot& slot) {
  HighScoreEntry e = DecodeHighScore(slot);
  std::string name(e.name.data(), e.nameLength);
  name.resize(kMaxScoreName, ' ');
  std::string time = FormatTime(e.hour, e.minute);
  // A 24-hour time has 5 characters, a 12-hour one 8; padding keeps the seconds in the same
  // column.
  if (time.size() < 8) time.resize(8, ' ');
  return name + " " + FormatDate(e.year, e.month, e.day) + ", " + time + "   " +
         RightAligned(e.seconds, 4);
}

void ShowHighScores() { ShowHighScoresFor(minefield.skillLevel); }

std::string HighScoreTitle(uint8_t level) {
  if (level < 1 || level > kHighScoreLists) return {};
  return std::string(kLevelNames[level - 1]) + " High Scores";
}

void ShowHighScoresFor(uint8_t level) {
  if (level < 1 || level > kHighScoreLists) return;
  files::ShowRankedList(highScoreFile, level, HighScoreTitle(level), kHighScoreHeading,
                        HighScoreRow);
}

}  // namespace game
