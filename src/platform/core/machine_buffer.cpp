/*
 * Passes program text to services that read machine memory, copying it piece by piece into one
 * reused block.
 */
#include "platform/core/machine_buffer.h"

#include <algorithm>

#include "platform/core/machine.h"

namespace platform {

namespace {
constexpr uint16_t kScratchPiece = 1024;
}

FarPtr MachineBuffer::Get() {
  Machine& m = machine();
  // generation_ starts at 0, the machine's at 1, so the first call allocates too.
  if (generation_ != m.Generation()) {
    block_ = m.AllocData(bytes_);
    generation_ = m.Generation();
  }
  return block_;
}

void CopyToMachine(FarPtr at, std::string_view bytes) {
  Memory& mem = machine().mem;
  // What passes the end of the segment goes on at its start.
  while (!bytes.empty()) {
    // At offset FFF0h, 20h bytes split into 10h there and 10h at offset 0.
    std::size_t n = std::min<std::size_t>(bytes.size(), 0x10000 - at.off);
    mem.WriteBlock(at.Linear(), bytes.data(), uint32_t(n));
    bytes.remove_prefix(n);
    at.off = uint16_t(at.off + n);  // wraps to 0
  }
}

void WriteThroughScratch(std::string_view chars,
                         const std::function<void(FarPtr, uint16_t)>& write) {
  // Shared by all calls, so write must be done with the bytes before it returns.
  static MachineBuffer scratch(kScratchPiece);
  while (!chars.empty()) {
    std::string_view piece = chars.substr(0, kScratchPiece);
    FarPtr at = scratch.Get();
    CopyToMachine(at, piece);
    write(at, uint16_t(piece.size()));
    chars.remove_prefix(piece.size());
  }
}

}  // namespace platform
