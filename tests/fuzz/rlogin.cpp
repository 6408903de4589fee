// An rlogin line's opening, as a member BBS's client (or anything else that connects)
// sends it, and the caller's name the door makes of it.
//
// Input: byte 0 picks where the stream is cut into reads (a cut after byte i when
// (i * 37 + byte 0) % 7 is 0), the rest is the stream from the client.
//
// Checked: the opening reads the same, with the same bytes left for the caller, whether
// the stream comes in one read, one byte a read, or cut as byte 0 says; no text of it is
// longer than its limit; a complete opening leaves exactly the bytes after its fourth
// NUL; the name made of it has no control character, no space at either end and at most
// 25 characters.
#include <string>

#include "door/rlogin_caller.h"
#include "fuzz_support.h"
#include "platform/line/rlogin.h"

namespace {

using platform::RloginOpening;

struct Result {
  RloginOpening opening;
  std::string rest;  // the caller's bytes after a complete opening
};

template <typename CutAfter>
Result Read(const uint8_t* bytes, size_t n, CutAfter cutAfter) {
  Result r;
  fuzz::InReads(bytes, n, cutAfter, [&](const uint8_t* read, size_t k) {
    size_t used = r.opening.Take(read, k);
    if (r.opening.state == RloginOpening::State::kComplete)
      r.rest.append(reinterpret_cast<const char*>(read) + used, k - used);
  });
  return r;
}

bool Same(const Result& a, const Result& b) {
  return a.opening.state == b.opening.state && a.opening.clientUser == b.opening.clientUser &&
         a.opening.serverUser == b.opening.serverUser && a.opening.terminal == b.opening.terminal &&
         a.opening.problem == b.opening.problem && a.rest == b.rest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  uint8_t cutSeed = data[0];
  const uint8_t* stream = data + 1;
  size_t n = size - 1;

  Result whole = Read(stream, n, [](size_t) { return false; });
  Result single = Read(stream, n, [](size_t) { return true; });
  Result cut = Read(stream, n, [&](size_t i) { return (i * 37 + cutSeed) % 7 == 0; });
  fuzz::Check(Same(single, whole), "an opening read a byte at a time differs from one read");
  fuzz::Check(Same(cut, whole), "an opening read in pieces differs from one read");

  const RloginOpening& o = whole.opening;
  for (const std::string* text : {&o.clientUser, &o.serverUser, &o.terminal})
    fuzz::Check(text->size() <= RloginOpening::kMaxRloginField, "a text of the opening is too long");
  if (o.state == RloginOpening::State::kComplete) {
    size_t nuls = 0, at = 0;
    while (at < n && nuls < 4) nuls += stream[at++] == 0;
    fuzz::Check(whole.rest == std::string(reinterpret_cast<const char*>(stream) + at, n - at),
                "the caller's bytes after the opening are not the stream's");
  }

  std::string name = door::RloginCallerName(o.serverUser, o.clientUser);
  fuzz::CheckUserName(name);
  fuzz::Check(name.empty() || (name.front() != ' ' && name.back() != ' '),
              "a space at an end of the caller's name");
  return 0;
}
