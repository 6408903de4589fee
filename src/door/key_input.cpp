#include "door/key_input.h"

namespace door {

bool keyFromMouse = false;
ui::HotRegionList* activeHotRegions = nullptr;
bool localMouseActive = false;
void (*swapConsoleHooks)() = nullptr;

KeyCode GetKey() { return kKeyEsc; }
uint8_t ReadOneKey() { return kKeyEsc; }
void CarrierWatch() {}
bool RemoteCharReady() { return false; }
uint8_t RemoteReadChar() { return 0; }
void RemoteSendChar(uint8_t) {}
void RemoteDrainOutput() {}
void Beep() {}
void EnableLocalMouse(bool) {}
void ToggleHostConsoleHooks() {}
void SwapConsoleHooks() {
  if (swapConsoleHooks) swapConsoleHooks();
}
void StartKeyInput() {}

}  // namespace door
