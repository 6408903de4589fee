// Blocks of machine memory that the program's C++ code keeps for handing data to the
// machine's services by far pointer (a path to DOS, characters to the port service).
// A reset empties the machine's data arena; a buffer notices and takes a fresh block.
#pragma once
#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/core/memory.h"

namespace platform {

class MachineBuffer {
 public:
  explicit MachineBuffer(uint32_t bytes) : bytes_(bytes) {}
  // The block, taken from the arena at the first call after each reset.
  FarPtr Get();
  uint32_t size() const { return bytes_; }

 private:
  uint32_t bytes_;
  FarPtr block_;
  uint32_t generation_ = 0;
};

// Copies bytes to machine memory at a far pointer (the offset wraps within its segment).
void CopyToMachine(FarPtr at, std::string_view bytes);

// Hands C++ text to a service that reads machine memory: in pieces of at most 1024
// bytes, each copied to one scratch block and passed to write (count and pointer).
void WriteThroughScratch(std::string_view chars,
                         const std::function<void(FarPtr, uint16_t)>& write);

}  // namespace platform
