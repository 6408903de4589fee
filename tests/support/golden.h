// Golden files: a test's whole output compared byte for byte with a file kept under
// tests/golden/. Run the tests with GLINT_UPDATE_GOLDEN=1 to write the files afresh
// from what the code produces now (then read the difference in git before committing).
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>

#ifndef GLINT_SOURCE_DIR
#error "golden.h needs GLINT_SOURCE_DIR (set for every test program by CMakeLists.txt)"
#endif

namespace testsupport {

inline std::string GoldenPath(std::string_view name) {
  return std::string(GLINT_SOURCE_DIR) + "/tests/golden/" + std::string(name);
}

inline bool UpdatingGolden() {
  const char* v = std::getenv("GLINT_UPDATE_GOLDEN");
  return v && std::string_view(v) == "1";
}

// Control characters and bytes above 7Eh as \xNN, so that a failure can be read.
inline std::string Visible(std::string_view bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c == '\n') {
      out += "\\n\n";
    } else if (c < 0x20 || c > 0x7E) {
      static const char* hex = "0123456789ABCDEF";
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += char(c);
    }
  }
  return out;
}

// Compares actual with the golden file name (or rewrites the file when updating).
inline void ExpectGolden(std::string_view name, const std::string& actual) {
  std::string path = GoldenPath(name);
  if (UpdatingGolden()) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(actual.data(), std::streamsize(actual.size()));
    ASSERT_TRUE(out.good()) << "cannot write " << path;
    std::cout << "[ golden ] wrote " << path << " (" << actual.size() << " bytes)\n";
    return;
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in.good()) << "no golden file " << path
                         << " (run with GLINT_UPDATE_GOLDEN=1 to create it)";
  std::string expected((std::istreambuf_iterator<char>(in)),
                       std::istreambuf_iterator<char>());
  if (expected == actual) return;
  size_t at = 0;
  while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) ++at;
  ADD_FAILURE() << "output differs from " << path << " at byte " << at << " (expected "
                << expected.size() << " bytes, got " << actual.size() << ")\n"
                << "--- expected from there:\n"
                << Visible(std::string_view(expected).substr(at, 160)) << "\n"
                << "--- got from there:\n"
                << Visible(std::string_view(actual).substr(at, 160));
}

}  // namespace testsupport
