// The high-score table: the ten fastest wins of each skill level in "TOKMA.HSC" beside
// the program, shared by every node of the BBS.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "files/record_file.h"

namespace game {

inline constexpr const char* kHighScoreFileName = "TOKMA.HSC";
inline constexpr uint8_t kHighScoreLists = 3;  // list n is skill level n
inline constexpr uint8_t kMaxScoreName = 25;

// One slot of the file. On disk (little-endian): 0 used marker, 1 name length,
// 2-26 name, 27 hour, 28 minute, 29 year mod 100, 30 month, 31 day, 32-35 seconds
// (signed), 36-127 zero.
struct HighScoreEntry {
  uint8_t used = 0;  // 0; an empty slot holds 255
  uint8_t nameLength = 0;
  std::array<char, kMaxScoreName> name{};
  uint8_t hour = 0;
  uint8_t minute = 0;
  uint8_t year = 0;  // modulo 100
  uint8_t month = 0;
  uint8_t day = 0;
  int32_t seconds = 0;
};

// The high-score file, opened by the first NewGame and closed by CloseGame.
extern files::RecordFile highScoreFile;

// What a caller reads when the high-score file fails (the sysop's log has the line
// with its paths).
inline constexpr const char* kScoreFileTrouble =
    "Something went wrong with the high scores. The sysop has been told.";

// How the host BBS's configuration writes dates and times (its CONFIG.CV2 bytes 811
// and 812). The rows follow it only while the door runs under the host (hostResident);
// whoever reads the host's configuration fills it in.
struct HostDateStyle {
  bool dayFirst = false;
  bool twentyFourHour = false;
};
extern HostDateStyle hostDateStyle;

// Sets this unit's record to the starting state (the file not open, no insert yet,
// the plain date style), and gives the file units' lines about the high-score file
// their route: the call log gets each whole, a caller never reads a host path.
void StartHighScores();

files::Slot EncodeHighScore(const HighScoreEntry& entry);
HighScoreEntry DecodeHighScore(const files::Slot& slot);

// Zero, then the caller's name (cut to 25), today's date and the time of day.
void NewHighScoreEntry(HighScoreEntry& entry);
// The ordering of every list: strictly fewer seconds goes first.
bool FewerSeconds(const files::Slot& entry, const files::Slot& stored);
// InsertRanked of the entry into the list of its level; the position, 0 when none.
uint8_t InsertHighScore(const HighScoreEntry& entry, uint8_t level);

// "Novice High Scores" and the like; the heading above the rows.
std::string HighScoreTitle(uint8_t level);
inline constexpr const char* kHighScoreHeading =
    "Name                                           Time";

std::string FormatDate(uint8_t year, uint8_t month, uint8_t day);
std::string FormatTime(uint8_t hour, uint8_t minute);
// The row of one stored slot: name, date, time, seconds (51 characters normally).
std::string HighScoreRow(const files::Slot& slot);

// The list of the current skill level; ShowHighScoresFor shows a given level's.
void ShowHighScores();
void ShowHighScoresFor(uint8_t level);

}  // namespace game
