// Telnet for a line that carries a caller over TCP: the server's offers at the start
// (it echoes, suppresses go-ahead and speaks binary both ways), every command and
// subnegotiation the caller sends taken out of the stream, also when it is split across
// reads, IAC doubled on the way out, and the caller's Enter (CR NUL or CR LF) handed on
// as CR. libtelnet takes the stream apart; the options are negotiated here, so that
// no request costs more than one answer: a request for the state an option is already
// in gets none, a change is acknowledged once, and an option the door does not take is
// refused once. Subnegotiations are taken out here, whole, before libtelnet sees them:
// the door uses none, so none is held, however long.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

struct telnet_t;
union telnet_event_t;

namespace platform {

class Telnet {
 public:
  Telnet();
  ~Telnet();
  Telnet(const Telnet&) = delete;
  Telnet& operator=(const Telnet&) = delete;

  // The offers a server makes when the call starts, appended to wire.
  void Start(std::string& wire);
  // Bytes from the wire: the caller's data is appended to data, answers to the caller's
  // negotiation to wire (never more bytes than came in).
  void Receive(const uint8_t* bytes, size_t n, std::string& data, std::string& wire);
  // The door's data, appended to wire as telnet sends it.
  void Send(const uint8_t* bytes, size_t n, std::string& wire);

 private:
  // Where the caller's stream stands, as far as taking subnegotiations out needs.
  enum class Wire : uint8_t { kData, kIac, kOption, kSub, kSubIac };
  // One side of one option: the door's (what it does) or the caller's.
  enum class OptionState : uint8_t { kOff, kOn, kOffered };
  struct Option {
    OptionState state = OptionState::kOff;
    bool refused = false;  // a request for it was turned down once; later ones get no answer
  };

  static void OnEvent(telnet_t* t, ::telnet_event_t* ev, void* self);
  void Reset();
  void Take(uint8_t byte);  // one byte of the caller's stream
  void Parse(uint8_t byte);  // one byte for libtelnet
  // The caller's request for an option: on its side (WILL, WONT) or the door's (DO,
  // DONT), to turn it on (WILL, DO) or off.
  void Negotiate(bool callersSide, bool on, uint8_t option);
  void Offer(uint8_t command, uint8_t option);

  telnet_t* telnet_ = nullptr;
  std::string* data_ = nullptr;  // where the current call's data and wire bytes go
  std::string* wire_ = nullptr;
  bool lastWasCr_ = false;  // a NUL or LF right after the caller's CR is part of it
  bool broken_ = false;     // the parser gave up on the stream
  Wire stream_ = Wire::kData;
  std::array<Option, 256> ours_{};     // what the door does (the caller's DO and DONT)
  std::array<Option, 256> callers_{};  // what the caller does (its WILL and WONT)
};

}  // namespace platform
