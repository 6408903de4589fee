// The cursor keys a terminal without RIPscrip types to walk the board's keyboard cursor
// from one square to another: the shorter way round on each axis (the cursor wraps at
// the board's edges), the columns first.
#pragma once
#include <string>

namespace caller {

inline constexpr const char* kArrowUp = "\x1b[A";
inline constexpr const char* kArrowDown = "\x1b[B";
inline constexpr const char* kArrowRight = "\x1b[C";
inline constexpr const char* kArrowLeft = "\x1b[D";

inline std::string ArrowKeys(int fromColumn, int fromRow, int toColumn, int toRow, int width,
                             int height) {
  std::string keys;
  auto walk = [&keys](int from, int to, int size, const char* back, const char* forth) {
    int ahead = ((to - from) % size + size) % size;
    if (ahead <= size - ahead) {
      for (int i = 0; i < ahead; ++i) keys += forth;
    } else {
      for (int i = 0; i < size - ahead; ++i) keys += back;
    }
  };
  walk(fromColumn, toColumn, width, kArrowLeft, kArrowRight);
  walk(fromRow, toRow, height, kArrowUp, kArrowDown);
  return keys;
}

// The first of those keys, or nothing when the cursor is on the square: for a caller
// who waits for the door's answer to each key.
inline std::string NextArrowKey(int fromColumn, int fromRow, int toColumn, int toRow, int width,
                                int height) {
  return ArrowKeys(fromColumn, fromRow, toColumn, toRow, width, height).substr(0, 3);
}

}  // namespace caller
