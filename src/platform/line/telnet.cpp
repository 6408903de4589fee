#include "platform/line/telnet.h"

#include <libtelnet.h>

#include <utility>

namespace platform {

namespace {

// The options the door does (it echoes, suppresses go-ahead, sends binary) and those it
// lets the caller do (suppress go-ahead, send binary).
bool DoorDoes(uint8_t option) {
  return option == TELNET_TELOPT_ECHO || option == TELNET_TELOPT_SGA ||
         option == TELNET_TELOPT_BINARY;
}
bool CallerMayDo(uint8_t option) {
  return option == TELNET_TELOPT_SGA || option == TELNET_TELOPT_BINARY;
}

}  // namespace

Telnet::Telnet() { Reset(); }

Telnet::~Telnet() {
  if (telnet_) telnet_free(telnet_);
}

void Telnet::Reset() {
  if (telnet_) telnet_free(telnet_);
  // Proxy mode: libtelnet hands every negotiation over and answers none itself. What the
  // two ends agreed stays agreed across a start-over.
  telnet_ = telnet_init(nullptr, &Telnet::OnEvent, TELNET_FLAG_PROXY, this);
  broken_ = false;
  stream_ = Wire::kData;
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
    case TELNET_EV_WILL:
    case TELNET_EV_WONT:
    case TELNET_EV_DO:
    case TELNET_EV_DONT:
      t->Negotiate(ev->type == TELNET_EV_WILL || ev->type == TELNET_EV_WONT,
                   ev->type == TELNET_EV_WILL || ev->type == TELNET_EV_DO, ev->neg.telopt);
      break;
    case TELNET_EV_ERROR:
      // A stream libtelnet cannot follow: start over, rather than take the rest as the
      // caller's keys.
      t->broken_ = true;
      break;
    default:
      break;  // everything else is dropped
  }
}

void Telnet::Negotiate(bool callersSide, bool on, uint8_t option) {
  Option& o = callersSide ? callers_[option] : ours_[option];
  uint8_t agree = callersSide ? TELNET_DO : TELNET_WILL;
  uint8_t decline = callersSide ? TELNET_DONT : TELNET_WONT;
  if (on) {
    switch (o.state) {
      case OptionState::kOn:
        return;  // already on: an answer would start the two ends looping
      case OptionState::kOffered:
        o.state = OptionState::kOn;  // the answer to the door's offer
        return;
      case OptionState::kOff:
        if (callersSide ? CallerMayDo(option) : DoorDoes(option)) {
          o.state = OptionState::kOn;
          Offer(agree, option);
        } else if (!o.refused) {
          o.refused = true;
          Offer(decline, option);
        }
        return;
    }
  }
  switch (o.state) {
    case OptionState::kOn:
      o.state = OptionState::kOff;
      Offer(decline, option);  // the change, acknowledged
      return;
    case OptionState::kOffered:
      o.state = OptionState::kOff;  // the door's offer turned down
      return;
    case OptionState::kOff:
      return;  // already off
  }
}

void Telnet::Offer(uint8_t command, uint8_t option) {
  telnet_negotiate(telnet_, command, option);  // in proxy mode, sent as it stands
}

void Telnet::Start(std::string& wire) {
  wire_ = &wire;
  const std::pair<uint8_t, uint8_t> offers[] = {
      {TELNET_WILL, TELNET_TELOPT_ECHO}, {TELNET_WILL, TELNET_TELOPT_SGA},
      {TELNET_DO, TELNET_TELOPT_SGA},    {TELNET_WILL, TELNET_TELOPT_BINARY},
      {TELNET_DO, TELNET_TELOPT_BINARY},
  };
  for (auto [command, option] : offers) {
    (command == TELNET_WILL ? ours_ : callers_)[option].state = OptionState::kOffered;
    Offer(command, option);
  }
  wire_ = nullptr;
}

void Telnet::Receive(const uint8_t* bytes, size_t n, std::string& data, std::string& wire) {
  data_ = &data;
  wire_ = &wire;
  for (size_t i = 0; i < n; ++i) Take(bytes[i]);
  data_ = wire_ = nullptr;
}

void Telnet::Take(uint8_t byte) {
  switch (stream_) {
    case Wire::kData:
      if (byte == TELNET_IAC) {
        stream_ = Wire::kIac;  // handed on with the byte after it, unless that starts a subnegotiation
        return;
      }
      Parse(byte);
      return;
    case Wire::kIac:
      if (byte == TELNET_SB) {
        stream_ = Wire::kSub;
        return;
      }
      stream_ = byte >= TELNET_WILL && byte <= TELNET_DONT ? Wire::kOption : Wire::kData;
      Parse(TELNET_IAC);
      Parse(byte);
      return;
    case Wire::kOption:
      stream_ = Wire::kData;
      Parse(byte);
      return;
    case Wire::kSub:
      if (byte == TELNET_IAC) stream_ = Wire::kSubIac;
      return;
    case Wire::kSubIac:
      if (byte == TELNET_SE) {
        stream_ = Wire::kData;
      } else if (byte == TELNET_IAC) {
        stream_ = Wire::kSub;  // a doubled FFh inside it
      } else {
        // Any other command ends the subnegotiation, and counts.
        stream_ = Wire::kIac;
        Take(byte);
      }
      return;
  }
}

void Telnet::Parse(uint8_t byte) {
  // A byte at a time, so that a start-over comes right after the byte that called for
  // it, wherever the stream was cut into reads: the bytes after it then mean the same
  // in one read as in many.
  telnet_recv(telnet_, reinterpret_cast<const char*>(&byte), 1);
  if (broken_) Reset();
}

void Telnet::Send(const uint8_t* bytes, size_t n, std::string& wire) {
  wire_ = &wire;
  telnet_send(telnet_, reinterpret_cast<const char*>(bytes), n);
  wire_ = nullptr;
}

}  // namespace platform
