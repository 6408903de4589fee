// rlogin on a caller's line, the way door networks bring their callers to a door
// server. The member BBS's client opens with a NUL, the client user name, a NUL, the
// server user name (the caller, "[TAG]name"), a NUL, the terminal type and speed
// ("ansi-bbs/38400", or "xtrn=CODE"), and a NUL; the server answers with one NUL, and
// from then on the stream is plain eight bits both ways. (A server may ask for the
// window size with urgent data; this one never asks, so none comes in-band.)
//
// The line reads the opening and holds the caller's bytes behind it, however the client
// cut the opening into pieces and whatever it sent right after it. What the opening
// says, and whether the caller comes in, is for the program to decide: Accept sends the
// NUL and lets the caller's bytes through; Refuse answers as an rlogin server refuses
// (byte 1 and a line of text). Until then the line takes nothing to send.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/line/line.h"

namespace platform {

// The opening, read byte by byte as it arrives. Each of its three texts is at most
// kMaxRloginField bytes; an opening that is not one is kBad with the reason.
struct RloginOpening {
  static constexpr size_t kMaxRloginField = 255;
  enum class State : uint8_t { kReading, kComplete, kBad };

  State state = State::kReading;
  std::string clientUser, serverUser, terminal;
  std::string problem;  // what was wrong, when kBad

  // Takes bytes of the stream; returns how many of them belong to the opening (those
  // after its last NUL are the caller's own).
  size_t Take(const uint8_t* bytes, size_t n);

 private:
  int field_ = 0;  // 0 the leading NUL, 1 client user, 2 server user, 3 terminal
};

class RloginLine : public Line {
 public:
  explicit RloginLine(std::unique_ptr<Line> inner) : inner_(std::move(inner)) {}

  const RloginOpening& Opening() const { return opening_; }
  // The caller comes in: the answer goes out and the caller's bytes come through.
  void Accept();
  // The caller is turned away with a line of text (the connection ends with the run).
  void Refuse(std::string_view reason);
  // The line the opening came over (a listener's, a handed-over descriptor's).
  Line& Inner() { return *inner_; }

  void Poll() override;
  size_t Available() override;
  size_t Read(uint8_t* out, size_t n) override;
  size_t Room() override { return accepted_ ? inner_->Room() : 0; }
  size_t Write(const uint8_t* data, size_t n) override;
  bool OutputPending() override { return inner_->OutputPending(); }
  bool Carrier() override { return inner_->Carrier(); }
  bool ClearToSend() override { return inner_->ClearToSend(); }
  bool DataSetReady() override { return inner_->DataSetReady(); }
  void SetDtr(bool on) override { inner_->SetDtr(on); }
  void SetRts(bool on) override { inner_->SetRts(on); }
  void SetSpeed(uint32_t bitsPerSecond) override { inner_->SetSpeed(bitsPerSecond); }
  void Answer() override { inner_->Answer(); }
  void Finish() override { inner_->Finish(); }
  std::string Describe() const override { return inner_->Describe(); }

 private:
  void SendRaw(std::string_view bytes);

  std::unique_ptr<Line> inner_;
  RloginOpening opening_;
  bool accepted_ = false;
  bool answered_ = false;  // accepted or refused: one answer only
  std::string held_;       // the caller's bytes that came with the opening
  size_t heldPos_ = 0;
};

}  // namespace platform
