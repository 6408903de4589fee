#include "game/game_log.h"

#include <string>

#include "door/call_log.h"
#include "door/door.h"
#include "door/key_input.h"
#include "door/timers.h"
#include "game/high_scores.h"
#include "game/minefield.h"

namespace game {

namespace {

void LogGame(const std::string& result) {
  door::LogEvent("game: " + std::string(SkillPresetOf(minefield.skillLevel).levelName) + ", " +
                 result);
}

// 1st, 2nd, 3rd, 4th ... 10th.
std::string Ordinal(uint8_t n) {
  const char* suffix = n == 1 ? "st" : n == 2 ? "nd" : n == 3 ? "rd" : "th";
  return std::to_string(n) + suffix;
}

// Why a run that came to its end ended.
const char* ReturnCause() {
  if (door::timeLimit.Expired()) return "time limit reached";
  if (door::keyTimedOut) return "inactivity";
  return door::doorParams.remote ? "the caller quit" : "quit";
}

// Why a run that was ended (by Terminate) ended, when nobody noted it.
const char* TerminateCause(int exitCode) {
  switch (exitCode) {
    case 0:  // the high-score file could not be created, opened or locked
    case 2:  // a read or write of it failed
      return "high-score file failure";
    case 255:
      return "Ctrl-Break";
    case 1:
      if (!door::CallLogStarted()) return "start-up failure";
      if (door::doorParams.remote && !door::RemoteCarrierDetect())
        return "the caller's carrier was lost";
      return "stopped";
    default:
      return "stopped";
  }
}

}  // namespace

void LogWin(int32_t seconds, uint8_t place) {
  std::string where = place != 0 ? "placed " + Ordinal(place)
                      : highScoreFile.lastInsertStale
                          ? "not placed (the list read here was stale: nothing written)"
                          : "not placed";
  LogGame("won in " + std::to_string(seconds) + " seconds, " + where);
}

void LogScoreFileLine(std::string_view line) {
  door::LogEvent("high-score file: " + std::string(line));
}

void LogLoss() { LogGame("lost"); }

void LogAbortIfPlaying() {
  if (minefield.width != 0 && !minefield.gameOver) LogGame("aborted");
}

void LogCallEnd(int exitCode, bool returned) {
  LogAbortIfPlaying();
  std::string cause = door::NotedCallEnd();
  if (cause.empty()) cause = returned ? ReturnCause() : TerminateCause(exitCode);
  door::LogCallEnd(exitCode, cause);
}

}  // namespace game
