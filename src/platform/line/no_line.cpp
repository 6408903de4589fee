// none: a port with nothing plugged in. No carrier; nothing arrives; what is sent goes
// nowhere.
#include "platform/line/line_spec.h"

namespace platform {

namespace {

class NoLine : public Line {
 public:
  void Poll() override {}
  size_t Available() override { return 0; }
  size_t Read(uint8_t*, size_t) override { return 0; }
  size_t Room() override { return 1 << 16; }
  size_t Write(const uint8_t*, size_t n) override { return n; }
  bool OutputPending() override { return false; }
  bool Carrier() override { return false; }
  bool ClearToSend() override { return false; }
  std::string Describe() const override { return "nothing"; }
};

}  // namespace

std::unique_ptr<Line> OpenNoLine() { return std::make_unique<NoLine>(); }

}  // namespace platform
