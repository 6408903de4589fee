#include "platform/line/answering_line.h"

#include <poll.h>

#include "platform/bios/console.h"
#include "platform/bios/keyboard_bios.h"

namespace platform {

AnsweringLine::AnsweringLine(Machine& m, std::string waitingOn)
    : m_(m), waitingOn_(std::move(waitingOn)) {}

void AnsweringLine::Answer() {
  if (answered_) return;
  answered_ = true;
  // On the sysop's screen, or in the BBS's log when nobody watches it.
  console::ReportLine("Waiting for a caller on " + waitingOn_);
  Registration wake;
  if (WakeFd() >= 0) wake = m_.WatchFd(WakeFd());
  std::string error;
  std::unique_ptr<FdLine> caller;
  while (!(caller = TryAnswer(error)) && error.empty()) {
    // Until the caller or the next tick; a signal's end or a Ctrl-Break ends the run
    // here, as at any other wait.
    m_.Idle();
    keyboard::CheckBreak();
    if (m_.clock.IsVirtual()) poll(nullptr, 0, 1);  // such a clock waits for nothing
  }
  if (!caller) {
    console::ReportLine(error);
    return;
  }
  console::ReportLine("Caller connected: " + caller->Describe());
  caller->Watch(m_);
  callerLine_ = m_.AttachCallerLine();  // a caller plays on when the sysop's keys run out
  line_ = std::move(caller);
}

void AnsweringLine::SetDtr(bool on) {
  if (on) Answer();
  if (line_) line_->SetDtr(on);
}

void AnsweringLine::Poll() {
  if (line_) line_->Poll();
}
size_t AnsweringLine::Available() { return line_ ? line_->Available() : 0; }
size_t AnsweringLine::Read(uint8_t* out, size_t n) { return line_ ? line_->Read(out, n) : 0; }
size_t AnsweringLine::Room() { return line_ ? line_->Room() : 1 << 16; }
size_t AnsweringLine::Write(const uint8_t* data, size_t n) {
  return line_ ? line_->Write(data, n) : n;  // nobody there yet: the bytes go nowhere
}
bool AnsweringLine::OutputPending() { return line_ && line_->OutputPending(); }
bool AnsweringLine::Carrier() { return line_ && line_->Carrier(); }
bool AnsweringLine::ClearToSend() { return line_ && line_->ClearToSend(); }
bool AnsweringLine::DataSetReady() { return line_ && line_->DataSetReady(); }
void AnsweringLine::SetRts(bool on) {
  if (line_) line_->SetRts(on);
}
void AnsweringLine::SetSpeed(uint32_t bitsPerSecond) {
  if (line_) line_->SetSpeed(bitsPerSecond);
}
void AnsweringLine::Finish() {
  if (line_) line_->Finish();
}
std::string AnsweringLine::Describe() const { return line_ ? line_->Describe() : waitingOn_; }

}  // namespace platform
