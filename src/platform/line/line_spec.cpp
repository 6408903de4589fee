/*
 * Turns one line setting into an open line. The text is cut at its commas: the first part gives
 * the kind and, after its first colon, the place, and the rest are options applied left to right.
 * Only when the options hold together is the kind's own opener called, so a bad option opens
 * nothing. A failure comes back as nullptr with the reason in error.
 */
#include "platform/line/line_spec.h"

#include <vector>

#include "platform/line/fd_line.h"
#include "platform/line/rlogin.h"

namespace platform {

namespace {

// Returns at least one part, even for empty text, so callers may take element 0 unchecked. Without
// a further comma, the huge count makes substr run to the end.
std::vector<std::string> SplitCommas(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t comma = text.find(',', start);
    parts.push_back(text.substr(start, comma - start));
    if (comma == std::string::npos) return parts;
    start = comma + 1;
  }
}

}  // namespace

bool SplitHostPort(const std::string& text, const std::string& defaultHost, std::string& host,
                   std::string& port) {
  if (!text.empty() && text[0] == '[') {  // an IPv6 address
    size_t close = text.find(']');
    if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':')
      return false;
    host = text.substr(1, close - 1);
    port = text.substr(close + 2);
  } else {
    // The last colon divides, so "::1:80" gives host "::1" and port "80". The default host serves
    // only text without a colon; ":80" leaves the host empty and fails below.
    size_t colon = text.rfind(':');
    host = colon == std::string::npos ? defaultHost : text.substr(0, colon);
    port = colon == std::string::npos ? text : text.substr(colon + 1);
  }
  if (host.empty() || port.empty()) return false;
  for (char c : port)
    if (c < '0' || c > '9') return false;
  // The length test comes first, so stoul cannot overflow.
  return port.size() <= 5 && std::stoul(port) <= 65535;
}

bool IsStdioLine(const std::string& spec) { return SplitCommas(spec)[0] == "stdio"; }

std::unique_ptr<Line> OpenLine(Machine& m, const std::string& spec, std::string& error) {
  std::vector<std::string> parts = SplitCommas(spec);
  const std::string& head = parts[0];
  size_t colon = head.find(':');
  // Without a colon, substr takes the whole head.
  std::string kind = head.substr(0, colon);
  std::string where = colon == std::string::npos ? "" : head.substr(colon + 1);
  bool hasWhere = colon != std::string::npos;

  LineOptions options;
  options.telnet = kind == "listen" || kind == "connect";
  // Telnet may be on merely by default, so an explicit request is remembered apart:
  // "listen:2323,rlogin" passes, while adding ",telnet" is refused.
  bool telnetAsked = false, rlogin = false;
  for (size_t i = 1; i < parts.size(); ++i) {
    if (parts[i] == "telnet") {
      options.telnet = telnetAsked = true;
    } else if (parts[i] == "raw") {
      options.telnet = false;
    } else if (parts[i] == "utf8") {
      options.utf8 = true;
    } else if (parts[i] == "rlogin") {
      rlogin = true;
    } else {
      error = "unknown line option \"" + parts[i] + "\" (telnet, raw, rlogin or utf8)";
      return nullptr;
    }
  }
  if (rlogin) {
    // After its opening an rlogin stream is plain eight bits: no telnet on it.
    if (telnetAsked) {
      error = "\"" + spec + "\": rlogin and telnet do not go together on one line";
      return nullptr;
    }
    if (kind != "listen" && kind != "stdio" && kind != "fd") {
      error = "\"" + spec + "\": rlogin is for listen:, stdio and fd:N lines";
      return nullptr;
    }
    options.telnet = false;
  }

  std::unique_ptr<Line> line;
  if (kind == "listen" && hasWhere) {
    line = OpenListenLine(m, where, options, error);
  } else if (kind == "connect" && hasWhere) {
    line = OpenConnectLine(where, options, error);
  } else if (kind == "fd" && hasWhere) {
    line = OpenInheritedLine(where, options, error);
  } else if (kind == "stdio" && !hasWhere) {
    line = OpenStdioLine(options, error);
  } else if (kind == "device" && hasWhere && !where.empty()) {
    line = OpenDeviceLine(where, options, error);
  } else if (kind == "pty" && !hasWhere) {
    line = OpenPtyLine(m, options, error);
  } else if (kind == "none" && !hasWhere) {
    line = OpenNoLine();
  } else {
    error = "\"" + spec +
            "\" is not a line: use listen:[ADDR:]PORT, connect:HOST:PORT, fd:N, stdio, "
            "device:PATH, pty or none";
    return nullptr;
  }
  // The cast must come before the rlogin wrapper hides the descriptor line; a null line casts to
  // null.
  if (auto* fd = dynamic_cast<FdLine*>(line.get())) fd->Watch(m);
  if (line && rlogin) line = std::make_unique<RloginLine>(std::move(line));
  return line;
}

}  // namespace platform
