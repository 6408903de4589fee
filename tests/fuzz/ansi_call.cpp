// A whole call of a caller whose terminal does not speak RIPscrip: the door runs in this
// process on the virtual clock with its own UART driver on COM1, the terminal leaves the
// query unanswered, and the door's console hooks mirror the screen and take the
// caller's keys. What the caller types comes from the input, step by step at the door's
// key waits (fuzz_support.h, CallerScript: 00h a pause, 01h-7Fh that many bytes as
// they are, 80h-BFh the cursor keys and Enter or Space of one move toward a win,
// C0h-FFh such moves until the grid is over). This reaches the keyboard hook's
// decoding (ESC sequences, 00h lead-ins, DEL, the queue of a broken sequence) in every
// prompt, dialog and list, and the ANSI mirror of all of them.
//
// Checked: as for a RIPscrip caller (rip_call.cpp).
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::DoorCall call(fuzz::Terminal::kAnsi, {data, size});
  call.Run(fuzz::SampleScoreFile(), {"glintfield", "-c1", "-s38400", "-t60", "Ansi", "Caller"});
  return 0;
}
