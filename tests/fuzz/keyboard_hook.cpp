// The keyboard hook alone: the console hooks installed on a fresh machine, the caller on
// port 1 through a back-end in memory, and keys read through interrupt 16h (function 1,
// then function 0) until the caller's bytes are all read.
//
// Input: records of a delay byte D, a length byte N and N bytes: the N bytes arrive
// together D % 16 ticks after everything before them was read (0: at once; the hook
// waits 4 ticks for the byte after ESC or 00h and 8 for the rest of a sequence). Empty
// records are skipped.
//
// Checked: every byte is read in the end and each key read consumes some (no key read
// waits for ever, no byte is read twice); the queue of a broken sequence holds at most
// two characters, and while it holds any function 1 says a key waits; an extended key
// (AL 0) carries a scan code the hook knows; a queued key, or a plain one, that
// function 1 says waits is the key function 0 returns.
#include <deque>
#include <vector>

#include "comm/console_hooks.h"
#include "comm/keyboard_hook.h"
#include "comm/port_service.h"
#include "fuzz_support.h"
#include "host/multitasker.h"
#include "platform/bios/console.h"

namespace {

// The caller's side of port 1: chunks that arrive after their delay once the line ran dry.
class ChunkedCaller : public comm::PortBackEnd {
 public:
  struct Chunk {
    uint32_t delayTicks;
    std::vector<uint8_t> bytes;
  };
  std::deque<Chunk> chunks;
  std::deque<uint8_t> line;
  uint32_t dryAt = 0;  // the tick the line last ran dry
  size_t read = 0;

  uint8_t CharReady() override {
    Arrive();
    return line.empty() ? 0 : 1;
  }
  uint8_t ReadChar() override {
    Arrive();
    if (line.empty()) return 0;
    uint8_t c = line.front();
    line.pop_front();
    ++read;
    if (line.empty()) dryAt = platform::machine().Ticks();
    return c;
  }
  uint8_t PeekChar(uint16_t distance) override {
    Arrive();
    return distance < line.size() ? line[distance] : 0;
  }
  void PurgeInput() override { fuzz::Fail("the keyboard hook purged the caller's input"); }

  bool Finished() const { return line.empty() && chunks.empty(); }

 private:
  void Arrive() {
    while (line.empty() && !chunks.empty() &&
           platform::machine().Ticks() - dryAt >= chunks.front().delayTicks) {
      line.insert(line.end(), chunks.front().bytes.begin(), chunks.front().bytes.end());
      chunks.pop_front();
    }
  }
};

ChunkedCaller chunked;

uint8_t QueuedKeys() {
  const comm::KeyQueue& q = comm::remoteKeyboard.keyQueue;
  fuzz::Check(q.readIndex >= 1 && q.readIndex <= comm::KeyQueue::kSlots && q.writeIndex >= 1 &&
                  q.writeIndex <= comm::KeyQueue::kSlots,
              "key queue index out of 1 to 10");
  return uint8_t((q.writeIndex - q.readIndex + comm::KeyQueue::kSlots) % comm::KeyQueue::kSlots);
}

// The scan codes an extended key from the caller may carry: an ESC sequence's letter, a
// 00h lead-in's partner, Del, or none (a 00h whose partner was lost).
bool KnownExtendedScan(uint8_t scan) {
  for (uint8_t letter = 0; letter < 128; ++letter)
    if (scan != 0 && comm::EscapeToScan(letter) == scan) return true;
  return scan == 0 || (scan >= 0x3B && scan <= 0x40) || (scan >= 0x47 && scan <= 0x53) ||
         scan == 0x73 || scan == 0x74 || scan == 0x76 || scan == 0x84;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  chunked = ChunkedCaller{};
  size_t total = 0;
  for (size_t at = 0; at + 2 <= size;) {
    uint32_t delay = data[at] % 16;
    size_t n = std::min<size_t>(data[at + 1], size - at - 2);
    if (n > 0) chunked.chunks.push_back({delay, std::vector<uint8_t>(data + at + 2, data + at + 2 + n)});
    total += n;
    at += 2 + n;
  }

  platform::Machine& m = fuzz::FreshMachine();
  platform::console::Start();
  host::StartMultitasker();
  comm::InstallPortService();
  comm::StartConsoleHooks();
  comm::SetBackEnd(comm::InternalUart, &chunked);
  comm::OpenPort(1, 5, 0, 0);
  comm::InstallConsoleHooks();

  size_t reads = 0;
  while (!chunked.Finished() || QueuedKeys() > 0) {
    fuzz::Check(++reads <= 2 * total + 2, "more key reads than the caller's bytes can give");
    platform::Regs status;
    status.ah(0x01);
    m.Int(0x16, status);
    bool queued = QueuedKeys() > 0;
    fuzz::Check(!queued || !status.zero, "keys queued, and function 1 says none waits");
    bool plainWaiting = !status.zero && (queued || (status.al() != 0 && status.al() != 0x1B));
    uint16_t shown = status.ax;

    size_t before = chunked.read;
    uint8_t queuedBefore = QueuedKeys();
    uint32_t start = m.Ticks();
    platform::Regs key;
    key.ah(0x00);
    m.Int(0x16, key);
    fuzz::Check(m.Ticks() - start < 40, "a key read waited " + std::to_string(m.Ticks() - start) + " ticks");
    fuzz::Check(chunked.read > before || QueuedKeys() < queuedBefore, "a key read consumed nothing");
    fuzz::Check(QueuedKeys() <= 2, "the key queue holds " + std::to_string(QueuedKeys()) + " characters");
    if (key.al() == 0)
      fuzz::Check(KnownExtendedScan(key.ah()), "extended key with scan code " + std::to_string(key.ah()));
    if (plainWaiting)
      fuzz::Check(key.al() == (shown & 0xFF), "function 1 showed " + std::to_string(shown & 0xFF) +
                                                  ", function 0 gave " + std::to_string(key.al()));
    if (queued) fuzz::Check(key.ax == shown, "function 1 showed a queued key function 0 did not give");
  }
  fuzz::Check(chunked.read == total, "bytes left unread");

  comm::SetBackEnd(comm::InternalUart, nullptr);
  fuzz::StopMachine();
  return 0;
}
