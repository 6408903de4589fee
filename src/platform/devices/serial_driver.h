// What the resident serial drivers on interrupt 14h (the FOSSIL and the Digiboard
// driver) have in common: the one interrupt 14h handler that hands each call to the
// driver of the port in DX, and the driver's side of a port, a receive and a transmit
// buffer between the program and a Line.
//
// A driver's port works as its interrupt handler would on a PC: bytes move between the
// buffers and the line at the machine's safe points and at every call of the driver.
// Received bytes wait on the line while the receive buffer is full, so none is lost.
// Without a carrier what is queued goes out to nobody (the line drops it), so that no
// wait of the program or the driver outlasts the call.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>

#include "platform/core/machine.h"

namespace platform {

class Line;

// A driver that answers interrupt 14h for the port numbers bound to it.
class SerialDriver {
 public:
  virtual ~SerialDriver() = default;
  virtual void Interrupt14(Regs& r) = 0;
};

// Interrupt 14h of a machine, shared by the drivers loaded on it. A call for a port no
// driver has claimed goes on to what the vector held before (on this machine nothing:
// the registers come back as they went, which a program takes for "no driver").
class Interrupt14Ports {
 public:
  explicit Interrupt14Ports(Machine& m);
  Interrupt14Ports(const Interrupt14Ports&) = delete;
  Interrupt14Ports& operator=(const Interrupt14Ports&) = delete;

  // False when another driver has the port already.
  bool Bind(uint16_t port, SerialDriver* driver);
  SerialDriver* DriverOf(uint16_t port) const;
  // False once the machine was reset: the vector is gone.
  bool Hooked() const { return m_.Generation() == generation_; }

 private:
  void Dispatch(Regs& r);

  Machine& m_;
  uint32_t generation_;
  FarPtr previous_;
  std::map<uint16_t, SerialDriver*> drivers_;
  Registration hook_;
};

// One port of a resident driver: its two buffers, its signals and its flow control.
class BufferedPort {
 public:
  BufferedPort(Machine& m, Line* line, size_t receiveSize, size_t transmitSize);
  BufferedPort(const BufferedPort&) = delete;
  BufferedPort& operator=(const BufferedPort&) = delete;

  // The handler's work: the line polled, received bytes in, queued bytes out.
  void Service();

  // --- receiving ---
  size_t ReceiveSize() const { return receiveSize_; }
  size_t ReceiveCount() const { return rx_.size(); }
  bool Read(uint8_t& c);  // false when nothing waits
  bool Peek(uint8_t& c) const;
  void PurgeInput();
  // The character as the drivers answer it in AX (AH 0), or kNoCharacter when none
  // waits: taken, or looked at after the line is serviced and left waiting.
  static constexpr uint16_t kNoCharacter = 0xFFFF;
  uint16_t ReadOrNone();
  uint16_t PeekOrNone();

  // --- transmitting ---
  size_t TransmitSize() const { return transmitSize_; }
  size_t TransmitCount() const { return tx_.size(); }
  size_t TransmitRoom() const { return transmitSize_ - tx_.size(); }
  bool Queue(uint8_t c);  // false when the buffer is full
  void PurgeOutput();
  // Held output stays queued (a paused transmitter, an XOFF from the far end).
  void SetTransmitPaused(bool paused);

  // --- blocks in machine memory (the offset wraps within its segment) ---
  // Received characters, at most count, into memory at to; how many were read.
  uint16_t ReadBlock(FarPtr to, uint16_t count);
  // The count characters at from, as many as fit; how many were queued.
  uint16_t QueueBlock(FarPtr from, uint16_t count);

  // --- signals ---
  bool Carrier() const;
  bool ClearToSend() const;
  bool DataSetReady() const;
  void SetDtr(bool on);
  void SetRts(bool on);
  bool Dtr() const { return dtr_; }
  bool Rts() const { return rts_; }
  void SetSpeed(uint32_t bitsPerSecond);
  uint32_t Speed() const { return speed_; }

  // --- flow control ---
  // Output only while CTS (or DSR) is up.
  void SetCtsFlow(bool on) { ctsFlow_ = on; }
  void SetDsrFlow(bool on) { dsrFlow_ = on; }
  // RTS goes down once the receive buffer holds highWater bytes and up again once it
  // holds lowWater or fewer. Turning it on sets RTS by the buffer as it stands; turning
  // it off raises RTS.
  void SetRtsFlow(bool on);
  void SetWaterMarks(size_t lowWater, size_t highWater);
  size_t LowWater() const { return lowWater_; }
  size_t HighWater() const { return highWater_; }
  // The far end's XOFF (13h) holds the output until its XON (11h); neither reaches the
  // receive buffer.
  void SetObeyXonXoff(bool on);

  // The driver's own wait (a real one spins on its hardware): pauses of a millisecond,
  // each a safe point, while the condition holds and a carrier is there.
  template <typename Condition>
  void WaitWhile(Condition condition) {
    for (Service(); condition() && Carrier(); Service()) m_.Delay(kWaitMicroseconds);
  }

 private:
  static constexpr int64_t kWaitMicroseconds = 1000;

  void Transmit();
  void Receive();
  void FollowReceiveLevel();  // RTS by the receive buffer's level, with RTS flow on

  Machine& m_;
  Line* line_;
  size_t receiveSize_, transmitSize_;
  std::deque<uint8_t> rx_, tx_;
  bool dtr_ = false, rts_ = false;
  uint32_t speed_ = 0;
  bool ctsFlow_ = false, dsrFlow_ = false, rtsFlow_ = false, obeyXonXoff_ = false;
  bool paused_ = false, xoff_ = false;
  size_t lowWater_, highWater_;
  Registration pump_;
};

}  // namespace platform
