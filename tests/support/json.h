// A small strict JSON reader for tests: a text that is not exactly one JSON value (with
// white space around it) does not parse. Strings come back as UTF-8, with their escapes
// (\uXXXX and surrogate pairs included) decoded; numbers as doubles.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bios/cp437.h"

namespace testsupport {

// Turns a JSON text into a tree of values that a test can walk with chained subscripts. The reader
// goes down the text by recursion: one dispatcher looks at the first character and hands over to
// the routine for that kind of value, and arrays and objects call it again for their members. All
// routines share one position that only moves forward, and a false from any of them ends the whole
// parse. A key that is absent, or asked of a value that isn't an object, gives a shared null
// value, whereas an array index out of range throws.
struct Json {
  enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject } kind = Kind::kNull;
  bool boolean = false;
  double number = 0;
  std::string string;
  std::vector<Json> array;
  std::map<std::string, Json> object;

  const Json& operator[](const std::string& key) const {
    static const Json none;
    auto it = object.find(key);
    return it == object.end() ? none : it->second;
  }
  const Json& operator[](size_t i) const { return array.at(i); }
};

class JsonReader {
 public:
  static std::optional<Json> Parse(std::string_view text) {
    JsonReader r(text);
    Json value;
    if (!r.Value(value)) return std::nullopt;
    r.Space();
    // Anything left after the value refuses the text: "1 2" stops at position 2 of 3.
    if (r.at_ != text.size()) return std::nullopt;
    return value;
  }

 private:
  explicit JsonReader(std::string_view text) : text_(text) {}

  void Space() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\n' ||
                                   text_[at_] == '\r' || text_[at_] == '\t'))
      ++at_;
  }
  // Skips white space even when it then returns false; Word doesn't skip any.
  bool Take(char c) {
    Space();
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  bool Word(std::string_view w) {
    if (text_.substr(at_, w.size()) != w) return false;
    at_ += w.size();
    return true;
  }
  bool Value(Json& v) {
    Space();
    if (at_ >= text_.size()) return false;
    char c = text_[at_];
    if (c == '{') return Object(v);
    if (c == '[') return Array(v);
    if (c == '"') {
      v.kind = Json::Kind::kString;
      return String(v.string);
    }
    if (Word("true") || Word("false")) {
      v.kind = Json::Kind::kBool;
      // c was read before Word moved the position, so it still tells the two words apart.
      v.boolean = c == 't';
      return true;
    }
    // Leaves v as it is, so callers must pass a fresh Json, whose kind is already kNull.
    if (Word("null")) return true;
    return Number(v);
  }
  bool Number(Json& v) {
    size_t start = at_;
    if (at_ < text_.size() && text_[at_] == '-') ++at_;
    size_t digits = at_;
    while (at_ < text_.size() && std::string_view("0123456789.eE+-").find(text_[at_]) !=
                                     std::string_view::npos)
      ++at_;
    // Characters that start no value end up here too, so the ] after the comma in "[1,]" fails the
    // parse.
    if (at_ == digits) return false;
    v.kind = Json::Kind::kNumber;
    v.number = std::stod(std::string(text_.substr(start, at_ - start)));
    return true;
  }
  bool Hex4(uint32_t& cp) {
    if (at_ + 4 > text_.size()) return false;
    cp = 0;
    for (int i = 0; i < 4; ++i) {
      char h = text_[at_++];
      int d = h >= '0' && h <= '9' ? h - '0' : h >= 'a' && h <= 'f' ? h - 'a' + 10
                                             : h >= 'A' && h <= 'F' ? h - 'A' + 10 : -1;
      if (d < 0) return false;
      cp = cp << 4 | uint32_t(d);
    }
    return true;
  }
  bool String(std::string& out) {
    ++at_;  // the opening quote
    while (at_ < text_.size()) {
      // Unsigned, so that UTF-8 bytes from 80h up don't compare as below 0x20.
      unsigned char c = uint8_t(text_[at_++]);
      if (c == '"') return true;
      if (c < 0x20) return false;  // a control character must be escaped
      if (c != '\\') {
        out += char(c);
        continue;
      }
      if (at_ >= text_.size()) return false;
      char e = text_[at_++];
      switch (e) {
        case '"': case '\\': case '/': out += e; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          uint32_t cp;
          if (!Hex4(cp)) return false;
          if (cp >= 0xD800 && cp < 0xDC00) {
            uint32_t low;
            if (!Word("\\u") || !Hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          }
          platform::AppendUtf8(out, char32_t(cp));
          break;
        }
        default:
          return false;
      }
    }
    return false;
  }
  bool Array(Json& v) {
    v.kind = Json::Kind::kArray;
    ++at_;
    // The empty array is settled here, since the loop demands a value on each pass.
    if (Take(']')) return true;
    do {
      Json item;
      if (!Value(item)) return false;
      v.array.push_back(std::move(item));
    } while (Take(','));
    return Take(']');
  }
  bool Object(Json& v) {
    v.kind = Json::Kind::kObject;
    ++at_;
    if (Take('}')) return true;
    do {
      Space();
      if (at_ >= text_.size() || text_[at_] != '"') return false;
      std::string key;
      if (!String(key) || !Take(':')) return false;
      Json item;
      if (!Value(item)) return false;
      // A repeated key keeps its last value.
      v.object[key] = std::move(item);
    } while (Take(','));
    return Take('}');
  }

  std::string_view text_;
  size_t at_ = 0;
};

}  // namespace testsupport
