// glintfield --scores [FILE] [--format text|ansi|json]: the three high-score lists of
// TOKMA.HSC (the one beside the program when no FILE is given) for a BBS's bulletins and
// web pages. The file is read as the door reads it, under a shared lock, and never
// written; a missing, locked or invalid file is one line on standard error and exit
// code 1. A file the door would take for none (shorter than its header: an unfinished
// creation) shows lists with no scores, and one of ours cut short its whole slots, as
// the door keeps them; a line on standard error says so, and the exit code is 0.
//
// Formats: text (aligned columns, UTF-8), ansi (a colour screen in code page 437, as a
// BBS shows a bulletin), json (for a web page; UTF-8). Names are as stored, control
// characters cleaned; dates and times are as the file holds them.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "files/record_file.h"
#include "game/high_scores.h"

namespace game {

enum class ScoresFormat : uint8_t { kText, kAnsi, kJson };

// One list as the file holds it: the used slots, each with its position (1 to 10).
struct ScoreList {
  uint8_t level = 0;
  std::vector<std::pair<uint8_t, files::Slot>> entries;
};
using ScoreLists = std::array<ScoreList, kHighScoreLists>;

// The program's parameters ask for the report: the first one is --scores.
bool IsScoresCommand(const std::vector<std::string>& args);

// Runs the report on the machine: the report in out, a failure or a note as one line in
// err; the exit code (1 for a file that is missing, cannot be opened, stays locked or
// is not a high-score file, and for parameters it does not know).
int RunScoresCommand(const std::vector<std::string>& args, std::string& out, std::string& err);

// The program's --scores: RunScoresCommand onto standard output and standard error.
int PrintScores(const std::vector<std::string>& args);

// The report of the lists; file is the file's name as the report gives it.
std::string FormatScores(const ScoreLists& lists, ScoresFormat format, const std::string& file);

}  // namespace game
