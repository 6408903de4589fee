#include "platform/line/rlogin.h"

#include <algorithm>

namespace platform {

size_t RloginOpening::Take(const uint8_t* bytes, size_t n) {
  static const char* const kFieldNames[] = {"", "client user name", "server user name",
                                            "terminal type"};
  for (size_t i = 0; i < n; ++i) {
    if (state != State::kReading) return i;
    uint8_t b = bytes[i];
    if (field_ == 0) {
      if (b != 0) {
        state = State::kBad;
        problem = "the connection does not open as rlogin does (no NUL first)";
        return i + 1;
      }
      field_ = 1;
      continue;
    }
    if (b == 0) {
      if (++field_ == 4) state = State::kComplete;
      continue;
    }
    std::string& text = field_ == 1 ? clientUser : field_ == 2 ? serverUser : terminal;
    if (text.size() == kMaxRloginField) {
      state = State::kBad;
      problem = std::string("the rlogin opening's ") + kFieldNames[field_] + " is longer than " +
                std::to_string(kMaxRloginField) + " bytes";
      return i + 1;
    }
    text += char(b);
  }
  return n;
}

void RloginLine::Poll() {
  inner_->Poll();
  // Only as much as the opening needs is read: what follows it waits in held_ (at most
  // one read's worth) or on the line.
  while (opening_.state == RloginOpening::State::kReading && inner_->Available() > 0) {
    uint8_t buf[512];
    size_t n = inner_->Read(buf, sizeof buf);
    if (n == 0) break;
    size_t used = opening_.Take(buf, n);
    if (opening_.state == RloginOpening::State::kComplete)
      held_.append(reinterpret_cast<const char*>(buf) + used, n - used);
  }
}

size_t RloginLine::Available() {
  if (!accepted_) return 0;
  return held_.size() - heldPos_ + inner_->Available();
}

size_t RloginLine::Read(uint8_t* out, size_t n) {
  if (!accepted_) return 0;
  size_t k = std::min(n, held_.size() - heldPos_);
  std::copy_n(held_.data() + heldPos_, k, out);
  heldPos_ += k;
  if (heldPos_ == held_.size()) {
    std::string().swap(held_);
    heldPos_ = 0;
  }
  return k + (k < n ? inner_->Read(out + k, n - k) : 0);
}

size_t RloginLine::Write(const uint8_t* data, size_t n) {
  if (!Carrier()) return n;  // nobody there: the bytes go nowhere
  return accepted_ ? inner_->Write(data, n) : 0;
}

void RloginLine::SendRaw(std::string_view bytes) {
  // The first bytes on a line that has sent nothing: its room takes them.
  inner_->Write(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

void RloginLine::Accept() {
  if (answered_ || opening_.state != RloginOpening::State::kComplete) return;
  answered_ = accepted_ = true;
  SendRaw(std::string_view("\0", 1));
}

void RloginLine::Refuse(std::string_view reason) {
  if (answered_) return;
  answered_ = true;
  std::string refusal = "\x01";  // as rlogin servers refuse: byte 1, then the reason
  refusal += reason;
  refusal += "\r\n";
  SendRaw(refusal);
}

}  // namespace platform
