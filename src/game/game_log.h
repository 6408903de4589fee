// The games of a call in the door's log (door/call_log.h): each grid's level and how it
// ended (won, and the place it took; lost; aborted), and the end of the call with its
// exit code and cause.
#pragma once
#include <cstdint>
#include <string_view>

namespace game {

// "game: Novice, won in 35 seconds, placed 3rd" (or "not placed"; and why, when the
// list this machine read was stale).
void LogWin(int32_t seconds, uint8_t place);
// "high-score file: " and the line (a failure, a file made whole, a stale list seen).
void LogScoreFileLine(std::string_view line);
// "game: Novice, lost".
void LogLoss();
// "game: Novice, aborted" for the grid on the board, unless it is over (or there is
// none). Called before a new grid replaces it and at the end of the call.
void LogAbortIfPlaying();
// The end of the call: the grid still on the board, then the exit code and what ended
// it. returned: the program came to its end, rather than being ended (Terminate).
void LogCallEnd(int exitCode, bool returned);

}  // namespace game
