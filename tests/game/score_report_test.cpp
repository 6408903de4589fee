// glintfield --scores: the three formats of one file (names that need escaping or
// cleaning, code page 437), and the files it refuses: missing, locked, not ours. It
// never writes the file, and its lock lets other readers read.
#include "game/score_report.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "files/files_fixture.h"
#include "game/high_scores.h"
#include "support/json.h"

namespace {

using filestest::Bytes;

// Level runs from 1 to 3 and position from 1 to 10. The name is raw code page 437 bytes, the year
// two digits and the hour 0 to 23.
struct Stored {
  uint8_t level, position;
  std::string name;
  int32_t seconds;
  uint8_t year, month, day, hour, minute;
};

// A file as the door lays it out, with the entries given.
Bytes ScoreFile(const std::vector<Stored>& entries) {
  // The 12 header bytes, 129 more and 30 slots of 128 make 141 + 3840 = 3981 bytes. Each of the
  // three levels has ten slots in a row, and the first slot starts at 141, the value stored at
  // offset 4.
  Bytes b(12 + 129 + 30 * 128, 0);
  filestest::Put16(b, 0, 10);
  filestest::Put16(b, 2, 128);
  filestest::Put32(b, 4, 141);
  filestest::Put32(b, 8, 1);
  // A slot whose first byte is 255 counts as having no score, which is how the Expert list stays
  // empty. An entry's encoded slot is copied over the mark.
  for (size_t s = 0; s < 30; ++s) b[141 + s * 128] = 255;
  for (const Stored& e : entries) {
    game::HighScoreEntry h;
    // The copy below has no bound of its own, so a name must fit the entry's name array.
    h.nameLength = uint8_t(e.name.size());
    std::copy(e.name.begin(), e.name.end(), h.name.begin());
    h.seconds = e.seconds;
    h.year = e.year;
    h.month = e.month;
    h.day = e.day;
    h.hour = e.hour;
    h.minute = e.minute;
    files::Slot slot = game::EncodeHighScore(h);
    // Level 2, position 1 gives slot (2 - 1) * 10 + 1 - 1 = 10, at offset 141 + 1280 = 1421. The
    // range is not checked: position 11 of level 1 would land on that same slot.
    std::copy(slot.begin(), slot.end(), b.begin() + 141 + ((e.level - 1) * 10 + e.position - 1) * 128);
  }
  return b;
}

// The names hold quotes, a backslash, an escape sequence, a DEL byte, and 89h and 9Bh, which are ë
// and ¢ in code page 437. The times hold noon, evening and midnight. The tests count on Expert
// having no entry.
const std::vector<Stored> kEntries = {
    {1, 1, "Jane \"Q\" Caller", 35, 95, 2, 28, 12, 3},
    {1, 2, "Back\\slash\x1b[2J\x7f", 40, 94, 5, 7, 21, 5},
    {2, 1, "Zo\x89 \x9b", 12345, 0, 1, 3, 0, 7},
};

class ScoreReportTest : public filestest::FilesTest {
 protected:
  void SetUp() override {
    FilesTest::SetUp();
    PutHostBytes("TOKMA.HSC", ScoreFile(kEntries));
  }
  // Returns the exit code and leaves both outputs in the fixture. They are cleared first, so a
  // test can call this repeatedly and see just the last run's text.
  int Report(std::vector<std::string> args) {
    out.clear();
    err.clear();
    args.insert(args.begin(), "--scores");
    return game::RunScoresCommand(args, out, err);
  }
  std::string out, err;
};

// ESC and DEL in a name become spaces, and hours turn to a 12-hour clock: 0 gives 12 am, 12 gives
// 12 pm and 21 gives 9 pm. Columns are padded by characters, not bytes: ë and ¢ take two bytes
// each in UTF-8, yet their row lines up with the others.
TEST_F(ScoreReportTest, TextIsAlignedColumnsInUtf8) {
  ASSERT_EQ(Report({HostPath("TOKMA.HSC")}), 0) << err;
  EXPECT_EQ(out,
            "Novice High Scores\n"
            "    Name                                           Time\n"
            " 1. Jane \"Q\" Caller            2-28-95, 12:03 pm     35\n"
            " 2. Back\\slash [2J             5-07-94,  9:05 pm     40\n"
            "\n"
            "Intermediate High Scores\n"
            "    Name                                           Time\n"
            " 1. Zoë ¢                      1-03-00, 12:07 am   12345\n"
            "\n"
            "Expert High Scores\n"
            "    Name                                           Time\n"
            "    No scores yet.\n");
  EXPECT_EQ(err, "");
}

// Numbers stay as stored here: hour 21 is not turned into 9 pm. The cleaned name also shows its
// last space, made from the DEL byte, which the text format hides in the padding.
TEST_F(ScoreReportTest, JsonParsesBackToTheFilesEntries) {
  ASSERT_EQ(Report({HostPath("TOKMA.HSC"), "--format", "json"}), 0) << err;
  std::optional<testsupport::Json> json = testsupport::JsonReader::Parse(out);
  ASSERT_TRUE(json) << out;
  EXPECT_EQ((*json)["file"].string, HostPath("TOKMA.HSC"));
  const testsupport::Json& lists = (*json)["lists"];
  ASSERT_EQ(lists.array.size(), 3u);
  const char* levels[] = {"Novice", "Intermediate", "Expert"};
  for (size_t l = 0; l < 3; ++l) {
    EXPECT_EQ(lists[l]["level"].number, double(l + 1));
    EXPECT_EQ(lists[l]["levelName"].string, levels[l]);
  }
  struct Want {
    size_t list, index;
    const char* name;
    double rank, seconds, year, month, day, hour, minute;
  } wants[] = {
      {0, 0, "Jane \"Q\" Caller", 1, 35, 95, 2, 28, 12, 3},
      {0, 1, "Back\\slash [2J ", 2, 40, 94, 5, 7, 21, 5},
      {1, 0, "Zoë ¢", 1, 12345, 0, 1, 3, 0, 7},
  };
  for (const Want& w : wants) {
    const testsupport::Json& e = lists[w.list]["scores"][w.index];
    EXPECT_EQ(e["name"].string, w.name);
    EXPECT_EQ(e["rank"].number, w.rank) << w.name;
    EXPECT_EQ(e["seconds"].number, w.seconds) << w.name;
    EXPECT_EQ(e["year"].number, w.year) << w.name;
    EXPECT_EQ(e["month"].number, w.month) << w.name;
    EXPECT_EQ(e["day"].number, w.day) << w.name;
    EXPECT_EQ(e["hour"].number, w.hour) << w.name;
    EXPECT_EQ(e["minute"].number, w.minute) << w.name;
  }
  // The loop above looks only at the expected entries; these sizes show that empty slots add no
  // others.
  EXPECT_EQ(lists[0]["scores"].array.size(), 2u);
  EXPECT_EQ(lists[1]["scores"].array.size(), 1u);
  EXPECT_TRUE(lists[2]["scores"].array.empty());
}

TEST_F(ScoreReportTest, AnsiIsAColourScreenInCodePage437WithTheNamesCleaned) {
  ASSERT_EQ(Report({HostPath("TOKMA.HSC"), "--format=ansi"}), 0) << err;
  EXPECT_EQ(out.substr(0, 11), "\x1b[0m\x1b[2J\x1b[H");
  EXPECT_NE(out.find("Zo\x89 \x9b"), std::string::npos) << "code page 437 as stored";
  EXPECT_EQ(out.find("\xc3"), std::string::npos) << "no UTF-8";
  // Every escape is a colour, the clearing or the cursor home: the names bring none.
  for (size_t at = out.find('\x1b'); at != std::string::npos; at = out.find('\x1b', at + 1)) {
    // The sequence is taken up to the first m, J or H. One that ends in another letter, such as K,
    // runs on past it and fails the character check, or finds no end at all.
    size_t end = out.find_first_of("mJH", at);
    ASSERT_NE(end, std::string::npos);
    std::string seq = out.substr(at, end + 1 - at);
    EXPECT_EQ(seq.find_first_not_of("\x1b[0123456789;mJH"), std::string::npos) << seq;
  }
  EXPECT_EQ(out.find('\x7f'), std::string::npos);
  // No line reaches the 80th column, where some terminals wrap.
  size_t start = 0;
  for (size_t end = out.find("\r\n"); end != std::string::npos; end = out.find("\r\n", start)) {
    std::string line = out.substr(start, end - start), visible;
    for (size_t i = 0; i < line.size(); ++i) {
      if (line[i] == '\x1b') {
        // Moves to the sequence's last letter, and the loop's ++i then steps past it, so escapes
        // add no width.
        i = line.find_first_of("mJH", i);
        continue;
      }
      visible += line[i];
    }
    // In code page 437 one byte fills one column, so the byte count is the width.
    EXPECT_LT(visible.size(), 80u) << visible;
    start = end + 2;
  }
}

TEST_F(ScoreReportTest, FilesItCannotReportAreOneLineAndExitCodeOne) {
  // Only the low byte of one header field changes in each file: the tag from 10 to 11, the record
  // size from 128 to 64. The rest matches a good file, so the refusal must come from that field.
  Bytes otherTag = ScoreFile({});
  otherTag[0] = 11;
  PutHostBytes("tag.hsc", otherTag);
  Bytes otherSize = ScoreFile({});
  otherSize[2] = 64;
  PutHostBytes("size.hsc", otherSize);
  std::filesystem::create_directories(HostPath("adir"));
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {"missing", {HostPath("nothing.hsc")}, HostPath("nothing.hsc") + ": no such file"},
      {"another tag", {HostPath("tag.hsc")},
       HostPath("tag.hsc") + ": not a high-score file (damaged, or another program's)"},
      {"another record size", {HostPath("size.hsc")},
       HostPath("size.hsc") + ": not a high-score file (damaged, or another program's)"},
      {"a directory", {HostPath("adir")}, HostPath("adir") + ": cannot be opened"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Report(c.args), 1) << "case=" << c.name;
    EXPECT_EQ(err, "glintfield: " + c.err + "\n") << "case=" << c.name;
    EXPECT_EQ(out, "") << "case=" << c.name;
  }
}

// What the door would take for no file (an unfinished creation, shorter than the
// header) has no scores yet; a file of ours cut short shows the scores the door keeps
// when it makes the file whole. A line on standard error says which.
TEST_F(ScoreReportTest, FilesTheDoorMendsShowWhatTheDoorKeeps) {
  // The text report of three lists, each given as its rows ("" for none).
  auto report = [](const std::string& novice) {
    std::string out;
    for (const char* level : {"Novice", "Intermediate", "Expert"}) {
      std::string rows = level == std::string("Novice") ? novice : "";
      out += std::string(out.empty() ? "" : "\n") + level + " High Scores\n" +
             "    Name                                           Time\n" +
             (rows.empty() ? "    No scores yet.\n" : rows);
    }
    return out;
  };
  const std::string none = report("");
  const std::string novice = report(
      " 1. Jane \"Q\" Caller            2-28-95, 12:03 pm     35\n"
      " 2. Back\\slash [2J             5-07-94,  9:05 pm     40\n");
  struct Case {
    const char* name;
    // The file keeps its first size bytes. 11 is one short of the header, 12 is the header with
    // nothing after it. Novice fills offsets 141 to 1420 and the one Intermediate score 1421 to
    // 1548, so a cut at 1500 leaves Novice whole but only part of that score, which is dropped.
    size_t size;
    std::string out, err;
  } cases[] = {
      {"empty", 0, none,
       "no scores yet: 0 bytes, an unfinished creation, which the door replaces at its next game"},
      {"eleven bytes", 11, none,
       "no scores yet: 11 bytes, an unfinished creation, which the door replaces at its next "
       "game"},
      {"the header only", 12, none,
       "cut short at 12 bytes; the door makes it whole at its next game, keeping the scores "
       "shown"},
      {"cut in the Intermediate list", 1500, novice,
       "cut short at 1500 bytes; the door makes it whole at its next game, keeping the scores "
       "shown"},
  };
  Bytes whole = ScoreFile(kEntries);
  for (const Case& c : cases) {
    PutHostBytes("TOKMA.HSC", Bytes(whole.begin(), whole.begin() + long(c.size)));
    // The exit code stays 0, because the line on standard error is a note beside the report, not a
    // failure.
    EXPECT_EQ(Report({HostPath("TOKMA.HSC")}), 0) << "case=" << c.name;
    EXPECT_EQ(out, c.out) << "case=" << c.name;
    EXPECT_EQ(err, "glintfield: " + HostPath("TOKMA.HSC") + ": " + c.err + "\n")
        << "case=" << c.name;
    // The size must be unchanged: the report leaves the mending to the door.
    EXPECT_EQ(HostBytes("TOKMA.HSC").size(), c.size) << "case=" << c.name;
  }
}

TEST_F(ScoreReportTest, ParametersItDoesNotKnowShowTheUsage) {
  const std::vector<std::string> cases[] = {
      {"--format", "html"}, {"--format"}, {"a.hsc", "b.hsc"}, {"--verbose"}};
  for (const auto& args : cases) {
    EXPECT_EQ(Report(args), 1) << args[0];
    EXPECT_EQ(err, "glintfield: usage: glintfield --scores [FILE] [--format text|ansi|json]\n");
  }
}

// Another node holds the file-wide lock (the header's 12 bytes) for good: the report
// waits as the door would, then gives up. A reader's lock does not keep it out.
TEST_F(ScoreReportTest, AWritersLockKeepsItOutAReadersDoesNot) {
  // Opened for writing too, since the write lock below needs it. An F_OFD lock belongs to this
  // open file and not to the process, so it can conflict with the report's own open within the
  // same process.
  int other = open(HostPath("TOKMA.HSC").c_str(), O_RDWR);
  ASSERT_GE(other, 0);
  struct flock fl {};
  fl.l_type = F_RDLCK;
  fl.l_whence = SEEK_SET;
  fl.l_len = 12;
  ASSERT_EQ(fcntl(other, F_OFD_SETLK, &fl), 0);
  EXPECT_EQ(Report({HostPath("TOKMA.HSC")}), 0) << err;

  fl.l_type = F_WRLCK;
  ASSERT_EQ(fcntl(other, F_OFD_SETLK, &fl), 0);
  uint32_t start = m.Ticks();
  EXPECT_EQ(Report({HostPath("TOKMA.HSC")}), 1);
  EXPECT_EQ(err, "glintfield: " + HostPath("TOKMA.HSC") +
                     ": locked by another node all the while; try again\n");
  EXPECT_GE(m.Ticks() - start, 45u * 9);  // about 22 seconds of tries
  close(other);
}

// Equal bytes alone would not reveal a rewrite with the same content, so the modification time is
// compared too, down to the nanosecond.
TEST_F(ScoreReportTest, ItNeverWritesTheFileAndReadsOneItMayNotWrite) {
  Bytes before = HostBytes("TOKMA.HSC");
  struct stat was {};
  ASSERT_EQ(stat(HostPath("TOKMA.HSC").c_str(), &was), 0);
  for (const char* format : {"text", "ansi", "json"})
    ASSERT_EQ(Report({HostPath("TOKMA.HSC"), "--format", format}), 0) << err;
  struct stat now {};
  ASSERT_EQ(stat(HostPath("TOKMA.HSC").c_str(), &now), 0);
  EXPECT_EQ(HostBytes("TOKMA.HSC"), before);
  EXPECT_EQ(now.st_mtim.tv_sec, was.st_mtim.tv_sec);
  EXPECT_EQ(now.st_mtim.tv_nsec, was.st_mtim.tv_nsec);

  // Under mode 0444 an ordinary user is refused an open for writing, so the report has to open the
  // file for reading only.
  chmod(HostPath("TOKMA.HSC").c_str(), 0444);
  EXPECT_EQ(Report({HostPath("TOKMA.HSC")}), 0) << err;
  chmod(HostPath("TOKMA.HSC").c_str(), 0644);
}

}  // namespace
