// The caller's player: the board as the caller sees it, and the next move by the usual
// minesweeper reasoning (a number whose mines are all marked clears around it; a number
// with as many covered neighbours as mines missing marks them; one number's neighbours
// inside another's settle the difference), guessing the least likely square when
// nothing is sure. Pure: it knows only what the door showed.
#pragma once
#include <cstdint>
#include <random>
#include <vector>

namespace caller {

enum class Square : int8_t {
  kCovered = -1,
  kMarked = -2,
  kMine = -3,  // a mine shown after the explosion
  // 0 to 8: uncovered, with that many mines around
};

struct Board {
  int width = 0, height = 0, mines = 0;
  std::vector<Square> squares;  // [row * width + column]

  void Reset(int w, int h, int m) {
    width = w;
    height = h;
    mines = m;
    squares.assign(size_t(w * h), Square::kCovered);
  }
  Square& At(int c, int r) { return squares[size_t(r * width + c)]; }
  Square At(int c, int r) const { return squares[size_t(r * width + c)]; }
  bool On(int c, int r) const { return c >= 0 && c < width && r >= 0 && r < height; }
  int Count(Square s) const {
    int n = 0;
    for (Square q : squares) n += q == s;
    return n;
  }
};

struct Move {
  enum Kind { kUncover, kMark, kNone } kind = kNone;
  int column = 0, row = 0;
};

class Solver {
 public:
  explicit Solver(uint32_t seed) : random_(seed) {}

  Move Next(const Board& b) {
    if (Move m = Sure(b); m.kind != Move::kNone) return m;
    return Guess(b);
  }

 private:
  struct Around {
    std::vector<std::pair<int, int>> covered;
    int marked = 0;
  };
  static Around Neighbours(const Board& b, int c, int r) {
    Around a;
    for (int dr = -1; dr <= 1; ++dr)
      for (int dc = -1; dc <= 1; ++dc) {
        if ((dc || dr) && b.On(c + dc, r + dr)) {
          Square s = b.At(c + dc, r + dr);
          if (s == Square::kCovered) a.covered.push_back({c + dc, r + dr});
          if (s == Square::kMarked) ++a.marked;
        }
      }
    return a;
  }
  static bool IsNumber(Square s) { return int(s) >= 0; }

  Move Sure(const Board& b) {
    int covered = b.Count(Square::kCovered);
    int missing = b.mines - b.Count(Square::kMarked);
    // The endgame: every covered square left is a mine, or none is.
    if (covered > 0 && missing == covered) return FirstCovered(b, Move::kMark);
    if (covered > 0 && missing == 0) return FirstCovered(b, Move::kUncover);
    for (int r = 0; r < b.height; ++r)
      for (int c = 0; c < b.width; ++c) {
        if (!IsNumber(b.At(c, r))) continue;
        Around a = Neighbours(b, c, r);
        int left = int(b.At(c, r)) - a.marked;
        if (a.covered.empty()) continue;
        if (left == 0) return {Move::kUncover, c, r};  // clears around the number
        if (left == int(a.covered.size()))
          return {Move::kMark, a.covered[0].first, a.covered[0].second};
      }
    // One number's covered neighbours inside another's: the rest hold the difference.
    for (int r = 0; r < b.height; ++r)
      for (int c = 0; c < b.width; ++c) {
        if (!IsNumber(b.At(c, r))) continue;
        Around a = Neighbours(b, c, r);
        if (a.covered.empty()) continue;
        int leftA = int(b.At(c, r)) - a.marked;
        for (int r2 = r - 2; r2 <= r + 2; ++r2)
          for (int c2 = c - 2; c2 <= c + 2; ++c2) {
            if ((c2 == c && r2 == r) || !b.On(c2, r2) || !IsNumber(b.At(c2, r2))) continue;
            Around o = Neighbours(b, c2, r2);
            if (o.covered.size() <= a.covered.size() || !Contains(o.covered, a.covered)) continue;
            int leftO = int(b.At(c2, r2)) - o.marked;
            std::vector<std::pair<int, int>> rest;
            for (auto& sq : o.covered)
              if (!Has(a.covered, sq)) rest.push_back(sq);
            if (leftO == leftA) return {Move::kUncover, rest[0].first, rest[0].second};
            if (leftO - leftA == int(rest.size()))
              return {Move::kMark, rest[0].first, rest[0].second};
          }
      }
    return {};
  }

  static bool Has(const std::vector<std::pair<int, int>>& v, std::pair<int, int> x) {
    for (auto& y : v)
      if (y == x) return true;
    return false;
  }
  static bool Contains(const std::vector<std::pair<int, int>>& big,
                       const std::vector<std::pair<int, int>>& small) {
    for (auto& x : small)
      if (!Has(big, x)) return false;
    return true;
  }
  static Move FirstCovered(const Board& b, Move::Kind kind) {
    for (int r = 0; r < b.height; ++r)
      for (int c = 0; c < b.width; ++c)
        if (b.At(c, r) == Square::kCovered) return {kind, c, r};
    return {};
  }

  // The covered square with the least chance of a mine, as far as the numbers around
  // each tell; corners first on an untouched board (they open most often).
  Move Guess(const Board& b) {
    int covered = b.Count(Square::kCovered);
    if (covered == 0) return {};
    double base = double(b.mines - b.Count(Square::kMarked)) / covered;
    std::vector<double> risk(b.squares.size(), base);
    for (int r = 0; r < b.height; ++r)
      for (int c = 0; c < b.width; ++c) {
        if (!IsNumber(b.At(c, r))) continue;
        Around a = Neighbours(b, c, r);
        if (a.covered.empty()) continue;
        double p = double(int(b.At(c, r)) - a.marked) / double(a.covered.size());
        for (auto& [cc, rr] : a.covered) {
          double& q = risk[size_t(rr * b.width + cc)];
          q = q == base ? p : std::max(q, p);
        }
      }
    if (covered == b.width * b.height) {
      const std::pair<int, int> corners[] = {
          {0, 0}, {b.width - 1, 0}, {0, b.height - 1}, {b.width - 1, b.height - 1}};
      auto [c, r] = corners[random_() % 4];
      return {Move::kUncover, c, r};
    }
    double best = 2;
    std::vector<std::pair<int, int>> choices;
    for (int r = 0; r < b.height; ++r)
      for (int c = 0; c < b.width; ++c) {
        if (b.At(c, r) != Square::kCovered) continue;
        double q = risk[size_t(r * b.width + c)];
        if (q < best - 1e-9) {
          best = q;
          choices.clear();
        }
        if (q <= best + 1e-9) choices.push_back({c, r});
      }
    auto [c, r] = choices[random_() % choices.size()];
    return {Move::kUncover, c, r};
  }

  std::mt19937 random_;
};

}  // namespace caller
