// The program: starts every unit lowest layer first, opens the door, asks for a skill
// level and runs the game loop until the caller quits or the time runs out.
#pragma once
#include <cstdint>

#include "door/key_input.h"

namespace game {

// The whole program; returns the exit code of a normal end (0). Other ends (carrier
// loss, fatal errors, Ctrl-Break) leave through the machine's Terminate.
int RunProgram(int argc, char** argv);

// Starts every unit, lowest layer first, with the program's parameters (argv[1] on);
// RunProgram's first step; tests run start-up on its own with it.
void StartUnits(int argc, char** argv);

// 1 Novice, 2 Intermediate, 3 Expert, 0 when the caller chose Cancel.
uint8_t SelectSkill();
// Waits for a move: Esc (27) when the caller quits or the time ran out; otherwise a
// square is selected (selectedX, selectedY, markAction) and the key means nothing more.
door::KeyCode GetMove();
// Closes the high-score file and shuts the door down.
void CloseGame();

}  // namespace game
