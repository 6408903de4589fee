// A line over a host descriptor (a socket, a pipe, a tty): a receive buffer filled from
// the descriptor and a bounded send buffer emptied into it, telnet when asked, and the
// carrier from the connection itself (an end of file, a reset or a hang-up drops it at
// once). System calls are made right after the machine's idle waits and otherwise at
// most every half millisecond, so that a door busy drawing spends its time drawing.
//
// The kinds of line (listen, connect, fd, stdio, device, pty) are made by OpenLine
// (line_spec.h); each sets up its descriptors and says whether the line owns them. A
// line never closes, shuts down or hangs up a descriptor it did not open.
#pragma once
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/line/line.h"
#include "platform/bios/cp437.h"
#include "platform/line/telnet.h"
#include "platform/core/machine.h"

namespace platform {

struct LineOptions {
  bool telnet = false;
  // The caller's terminal speaks UTF-8: the PC's characters go out as their Unicode
  // glyphs and come in as the PC's bytes (those of the upper half; others are dropped).
  bool utf8 = false;
};

class FdLine : public Line {
 public:
  // readFd and writeFd may be the same descriptor. With ownsFds the line closes them
  // when it is done; otherwise it leaves them as they were.
  FdLine(int readFd, int writeFd, bool ownsFds, LineOptions options, std::string description);
  ~FdLine() override;

  void Poll() override;
  size_t Available() override { return in_.size() - inPos_; }
  size_t Read(uint8_t* out, size_t n) override;
  size_t Room() override;
  size_t Write(const uint8_t* data, size_t n) override;
  bool OutputPending() override { return !out_.empty(); }
  bool Carrier() override { return connected_ && !closed_; }
  bool ClearToSend() override { return Carrier(); }
  std::string Describe() const override { return description_; }

  // Sends what is still buffered, waiting up to five seconds for the far end to take
  // it, then lets go of the descriptors (closing them only when the line owns them).
  void Finish() override { FinishWithin(5000); }
  void FinishWithin(int timeoutMs);

  // The machine's idle wait watches the descriptors (for output only while some waits).
  void Watch(Machine& m);

  // The memory the line's buffers hold: what it received and the door has not read, and
  // what waits for the far end (the door's bytes and telnet's answers).
  size_t HeldBytes() const { return in_.capacity() + out_.capacity(); }

 protected:
  // For the kinds whose connection comes later (a pty's far end not opened yet).
  void SetConnected(bool connected) { connected_ = connected; }
  // A kind may know the carrier better than the stream does (a tty's DCD line); it is
  // asked at each system-call pass.
  virtual bool StillConnected() { return true; }
  int readFd() const { return readFd_; }
  int writeFd() const { return writeFd_; }

 private:
  void ReadIn();
  void WriteOut();
  void Received(const uint8_t* bytes, size_t n);  // the caller's data, into in_
  void NoteUnsent();
  void Drop();  // the far end is gone: no carrier, nothing more to send

  int readFd_, writeFd_;
  bool ownsFds_;
  bool socket_;  // send/recv with MSG_DONTWAIT; else the descriptors are non-blocking
  std::unique_ptr<Telnet> telnet_;
  bool utf8_;
  Utf8Decoder utf8In_;
  std::string description_;
  std::string in_;  // received data; in_[inPos_..] waits to be read
  size_t inPos_ = 0;
  std::string out_;  // wire bytes for the far end
  // Bytes of a TCP connection's that the system holds unsent (the far end lets none in,
  // or the network is slow): they count against the line's room, so that what a caller
  // who stops reading leaves behind waits where the door sees it, not in a send buffer
  // the system grows to megabytes.
  size_t unsent_ = 0;
  bool connected_ = true;
  bool closed_ = false;
  bool finished_ = false;
  std::chrono::steady_clock::time_point lastIo_{};
  Registration readWatch_, writeWatch_;
};

}  // namespace platform
