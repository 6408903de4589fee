// The telnet layer of a TCP line: what a caller's telnet client sends, as the door's
// Telnet takes it apart into the caller's data and the answers to its negotiation.
//
// Input: byte 0 picks where the stream is cut into reads (a cut after byte i when
// (i * 37 + byte 0) % 7 is 0), the rest is the stream from the caller.
//
// Checked: the data and the answers are the same whether the stream comes in one read,
// one byte a read, or cut as byte 0 says; a stream without IAC (FFh) is all data, with
// only the NUL or LF after a CR taken out; the answers are never more bytes than the
// stream (one answer at most for each request); the door's own data sent through Telnet
// and read back by a fresh Telnet is that data again (IAC doubled and undone).
#include <string>

#include "fuzz_support.h"
#include "platform/line/telnet.h"

namespace {

struct Result {
  std::string data, wire;
};

template <typename CutAfter>
Result Receive(const uint8_t* bytes, size_t n, CutAfter cutAfter) {
  platform::Telnet telnet;
  Result r;
  fuzz::InReads(bytes, n, cutAfter,
                [&](const uint8_t* read, size_t k) { telnet.Receive(read, k, r.data, r.wire); });
  return r;
}

// The caller's Enter, CR NUL or CR LF, is handed on as CR.
std::string WithoutEnterPartners(const uint8_t* bytes, size_t n) {
  std::string out;
  bool afterCr = false;
  for (size_t i = 0; i < n; ++i) {
    char c = char(bytes[i]);
    bool partner = afterCr && (c == '\0' || c == '\n');
    afterCr = c == '\r';
    if (!partner) out.push_back(c);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  uint8_t cutSeed = data[0];
  const uint8_t* stream = data + 1;
  size_t n = size - 1;

  Result whole = Receive(stream, n, [](size_t) { return false; });
  Result single = Receive(stream, n, [](size_t) { return true; });
  Result cut = Receive(stream, n, [&](size_t i) { return (i * 37 + cutSeed) % 7 == 0; });
  fuzz::Check(single.data == whole.data, "data read a byte at a time differs from one read");
  fuzz::Check(single.wire == whole.wire, "answers to a byte at a time differ from one read");
  fuzz::Check(cut.data == whole.data, "data read in pieces differs from one read");
  fuzz::Check(cut.wire == whole.wire, "answers to pieces differ from one read");

  fuzz::Check(whole.wire.size() <= n, "more answers than requests");

  bool plain = true;
  bool hasCr = false;
  for (size_t i = 0; i < n; ++i) {
    plain = plain && stream[i] != 0xFF;
    hasCr = hasCr || stream[i] == '\r';
  }
  if (plain)
    fuzz::Check(whole.data == WithoutEnterPartners(stream, n), "a stream without IAC lost or gained data");

  // The door's data on its way out, read back as a caller's telnet would send it.
  if (!hasCr) {
    platform::Telnet out;
    std::string wire;
    out.Send(stream, n, wire);
    platform::Telnet back;
    Result r;
    back.Receive(reinterpret_cast<const uint8_t*>(wire.data()), wire.size(), r.data, r.wire);
    fuzz::Check(r.data == std::string(reinterpret_cast<const char*>(stream), n),
                "the door's data does not survive telnet");
  }
  return 0;
}
