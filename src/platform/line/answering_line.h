// A line whose caller comes after the program has started (listen, pty). It is set up
// with the settings (the port bound, the pseudo-terminal made), so that one that cannot
// work is reported at once, but the machine waits for the caller only when a device
// takes the call (Answer: the door opens its port, or asks the host's service for the
// caller). A door that ends over its command line or its drop file has then kept no
// caller waiting. Until the caller is in, the line has no carrier and takes what is
// sent to nobody.
//
// The wait goes on at the machine's idle waits: the sysop's screen is drawn and the
// sysop's keys are read meanwhile, Ctrl-Break ends the run as at any wait, and so does
// a signal the machine acts on (the BBS's hang-up, a stop: exit code 1).
#pragma once
#include <memory>
#include <string>

#include "platform/line/fd_line.h"
#include "platform/core/machine.h"

namespace platform {

class AnsweringLine : public Line {
 public:
  AnsweringLine(Machine& m, std::string waitingOn);

  void Answer() override;
  void SetDtr(bool on) override;

  void Poll() override;
  size_t Available() override;
  size_t Read(uint8_t* out, size_t n) override;
  size_t Room() override;
  size_t Write(const uint8_t* data, size_t n) override;
  bool OutputPending() override;
  bool Carrier() override;
  bool ClearToSend() override;
  bool DataSetReady() override;
  void SetRts(bool on) override;
  void SetSpeed(uint32_t bitsPerSecond) override;
  void Finish() override;
  std::string Describe() const override;

 protected:
  // One look for the caller: the caller's line once it is in, else nullptr (with error
  // set when no caller can come any more).
  virtual std::unique_ptr<FdLine> TryAnswer(std::string& error) = 0;
  // A descriptor that becomes readable when the caller may be in, for the idle waits to
  // wake on; -1 to look once a tick.
  virtual int WakeFd() const { return -1; }

 private:
  Machine& m_;
  std::string waitingOn_;  // where the caller is awaited, for messages
  bool answered_ = false;
  std::unique_ptr<FdLine> line_;  // the caller's, once in
  Registration callerLine_;
};

}  // namespace platform
