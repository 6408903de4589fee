// Telnet for a line that carries a caller over TCP: the server's offers at the start
// (it echoes, suppresses go-ahead and speaks binary both ways), every command and
// subnegotiation the caller sends taken out of the stream, also when it is split across
// reads, IAC doubled on the way out, and the caller's Enter (CR NUL or CR LF) handed on
// as CR. The protocol itself is libtelnet's.
#pragma once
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
  // negotiation to wire.
  void Receive(const uint8_t* bytes, size_t n, std::string& data, std::string& wire);
  // The door's data, appended to wire as telnet sends it.
  void Send(const uint8_t* bytes, size_t n, std::string& wire);

 private:
  static void OnEvent(telnet_t* t, ::telnet_event_t* ev, void* self);
  void Reset();

  telnet_t* telnet_ = nullptr;
  std::string* data_ = nullptr;  // where the current call's data and wire bytes go
  std::string* wire_ = nullptr;
  bool lastWasCr_ = false;  // a NUL or LF right after the caller's CR is part of it
  bool broken_ = false;     // the parser gave up on a malformed stream, or was told to inflate
};

}  // namespace platform
