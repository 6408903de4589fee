#include "platform/line/telnet.h"

#include <libtelnet.h>

namespace platform {

namespace {

// What the door does (us) and wants the caller to do (him).
const telnet_telopt_t kOptions[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {-1, 0, 0},
};

}  // namespace

Telnet::Telnet() { Reset(); }

Telnet::~Telnet() {
  if (telnet_) telnet_free(telnet_);
}

void Telnet::Reset() {
  if (telnet_) telnet_free(telnet_);
  telnet_ = telnet_init(kOptions, &Telnet::OnEvent, 0, this);
  broken_ = false;
}

void Telnet::OnEvent(telnet_t*, ::telnet_event_t* ev, void* self) {
  auto* t = static_cast<Telnet*>(self);
  switch (ev->type) {
    case TELNET_EV_DATA:
      if (!t->data_) break;
      for (size_t i = 0; i < ev->data.size; ++i) {
        char c = ev->data.buffer[i];
        bool afterCr = t->lastWasCr_;
        t->lastWasCr_ = c == '\r';
        if (afterCr && (c == '\0' || c == '\n')) continue;
        t->data_->push_back(c);
      }
      break;
    case TELNET_EV_SEND:
      if (t->wire_) t->wire_->append(ev->data.buffer, ev->data.size);
      break;
    case TELNET_EV_ERROR:
      // A stream libtelnet cannot follow (an oversized subnegotiation, say): start
      // over, rather than take the rest as the caller's keys.
      t->broken_ = true;
      break;
    case TELNET_EV_COMPRESS:
      // A caller's COMPRESS2 marker would have libtelnet inflate all that follows. The
      // door offers no compression, and a caller has none to start on its own input:
      // start over, so what follows is read as it comes.
      if (ev->compress.state == 1) t->broken_ = true;
      break;
    default:
      break;  // negotiation is answered by libtelnet; everything else is dropped
  }
}

void Telnet::Start(std::string& wire) {
  wire_ = &wire;
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_ECHO);
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_SGA);
  telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_SGA);
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_BINARY);
  telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_BINARY);
  wire_ = nullptr;
}

void Telnet::Receive(const uint8_t* bytes, size_t n, std::string& data, std::string& wire) {
  data_ = &data;
  wire_ = &wire;
  // A byte at a time, so that a start-over comes right after the byte that called for
  // it, wherever the stream was cut into reads: the bytes after it then mean the same
  // in one read as in many.
  for (size_t i = 0; i < n; ++i) {
    telnet_recv(telnet_, reinterpret_cast<const char*>(bytes + i), 1);
    if (broken_) Reset();
  }
  data_ = wire_ = nullptr;
}

void Telnet::Send(const uint8_t* bytes, size_t n, std::string& wire) {
  wire_ = &wire;
  telnet_send(telnet_, reinterpret_cast<const char*>(bytes), n);
  wire_ = nullptr;
}

}  // namespace platform
