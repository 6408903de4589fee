// A whole call of a caller whose terminal speaks RIPscrip: the door runs in this process
// on the virtual clock with its own UART driver on COM1, the terminal answers the query
// with version 1.54, and what the caller then sends comes from the input, step by step
// at the door's key waits (fuzz_support.h, CallerScript: 00h a pause, 01h-7Fh that many
// bytes as they are, 80h-BFh one click toward a win, C0h-FFh clicks until the grid is
// over). This reaches the board's click report ("^K0123:0456") and every prompt,
// dialog and list a caller can open.
//
// Checked: exit code 0 or 1; cursor, selection and squares valid at every wait; the
// vectors and the interrupt mask restored; nothing written past the 80 x 25 screen; the
// user name clean; TOKMA.HSC as before or changed by one ranked insert of this caller.
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::DoorCall call(fuzz::Terminal::kRip, {data, size});
  call.Run(fuzz::SampleScoreFile(), {"glintfield", "-c1", "-s38400", "-t60", "Rip", "Caller"});
  return 0;
}
