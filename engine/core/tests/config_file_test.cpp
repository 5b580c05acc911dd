/*
 * Checks the text format and the failure behaviour of ConfigFile, an ordered store of sections,
 * keys and Variant values. Round-trip tests write one object with to_text and parse the result
 * into a second one, so a mistake in either the writer or the reader shows. Other tests feed
 * literal text to parse, and several failing ones begin with an object that already holds a key,
 * to see that bad input leaves it as it was. The disk tests share a fixture with a temporary
 * directory for each test, where save and load meet missing, blocked and read-only targets.
 */
#include "engine/core/config_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "engine/core/text.h"

namespace eng {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as they are on disk, so the result can be compared with to_text
// character for character. A file that can't be opened gives an empty string.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Replaces what the file held. The stream is flushed and closed when it goes out of scope, so a
// load right after the call sees the whole text.
void write_file(const fs::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// Gives the position of a value in its table as a key: 4 becomes "k4". Writing and reading loops
// both count from 0, so the same index finds the same value again.
std::string numbered_key(int i) {
  std::string key = std::to_string(i);
  key.insert(key.begin(), 'k');
  return key;
}

// The directory name holds the process id and the test name, so tests running at the same time in
// separate processes don't touch each other's files.
class ConfigFileDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("korvane_cfg_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that died before TearDown may have left a directory of this name, since process ids
    // are reused. Old files in it would falsify the checks for absent files.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

// Spells the layout out as a literal, because a round trip alone would also pass if writer and
// reader changed together. A blank line follows each header and separates sections, but none ends
// the file. Whole reals keep their ".0", which tells 1.0 from the integer 1.
TEST(ConfigFile, WritesTheProfileLayoutExactly) {
  ConfigFile cfg;
  cfg.set_value("profile", "name", "Игрок");
  cfg.set_value("progress", "xp", 0);
  cfg.set_value("settings", "mouse_sensitivity", 1.0);
  cfg.set_value("settings", "fov", 75.0);
  cfg.set_value("settings", "crosshair_opacity", 0.85);
  cfg.set_value("settings", "third_person", false);
  cfg.set_value("settings", "fullscreen", true);
  cfg.set_value("settings", "resolution", "");
  EXPECT_EQ(cfg.to_text(),
            "[profile]\n\nname=\"Игрок\"\n\n"
            "[progress]\n\nxp=0\n\n"
            "[settings]\n\nmouse_sensitivity=1.0\nfov=75.0\ncrosshair_opacity=0.85\n"
            "third_person=false\nfullscreen=true\nresolution=\"\"\n");
}

// Strings full of the format's own syntax, control characters and broken UTF-8 must come back byte
// for byte. The one with a NUL is built with an explicit length of 10, as a plain literal would
// end at the NUL.
TEST(ConfigFile, HostileStringsRoundTrip) {
  const std::string hostile[] = {
      "say \"hi\"",
      "C:\\path\\to\\",
      "\\\"",
      "line one\nline two\r\nthree",
      "tab\there",
      std::string("nul\0inside", 10),
      "\x01\x02\x1b[31m\x7f",
      "Ёлка «ёж» — Щука",
      "[section]\nkey=\"value\"",
      "\\u0041 is not A",
      "trailing blanks   ",
      "   leading blanks",
      "=;#",
      "\xff\xfe invalid utf-8 \xd0",
      "😀 \xe2\x80\xae bidi",
      "",
  };
  ConfigFile cfg;
  int i = 0;
  // The counter runs in step with the table and is set back to 0 before reading, so k0 is the
  // first string in both loops.
  for (const std::string& s : hostile) cfg.set_value("strings", numbered_key(i++), s);
  cfg.set_value("odd keys", "key with = and \"quotes\"\n", "v");
  cfg.set_value("odd keys", "ключ", 1);
  const std::string text = cfg.to_text();

  ConfigFile back;
  std::string error;
  // An ASSERT, since the comparisons below mean nothing if the text wasn't parsed.
  ASSERT_TRUE(back.parse(text, &error)) << error << "\n" << text;
  i = 0;
  for (const std::string& s : hostile) {
    EXPECT_EQ(back.get_value("strings", numbered_key(i++)), Variant(s)) << s;
  }
  EXPECT_EQ(back.get_value("odd keys", "key with = and \"quotes\"\n"), Variant("v"));
  EXPECT_EQ(back.get_value("odd keys", "ключ"), Variant(1));
  // Writing the parsed object again must give the same text, which also covers the order of
  // sections and keys.
  EXPECT_EQ(back.to_text(), text);
  // Every value stays on its own line: one line per key plus headers and blank lines.
  const auto lines = std::count(text.begin(), text.end(), '\n');
  // With 16 strings this is 23: header and blank line (2), the strings (16), the separating blank
  // line (1), the second header and its blank line (2), two odd keys (2). A line break written raw
  // inside a value or key would raise the count.
  EXPECT_EQ(lines, 2 + static_cast<long>(std::size(hostile)) + 1 + 2 + 2);
}

// The table holds both ends of the 64-bit integer range and reals whose shortest text needs many
// digits or an exponent. Each must read back equal to what was set.
TEST(ConfigFile, NumbersAndBooleansKeepTheirTypes) {
  ConfigFile cfg;
  const Variant values[] = {0,   -7,   INT64_MAX,   INT64_MIN, 0.0,  -0.0,
                            0.1, 1e20, 123.456e-10, 1.0 / 3.0, true, false};
  int i = 0;
  for (const Variant& v : values) cfg.set_value("n", numbered_key(i++), v);
  cfg.set_value("n", "nan", std::nan(""));
  cfg.set_value("n", "inf", -INFINITY);
  ConfigFile back;
  ASSERT_TRUE(back.parse(cfg.to_text()));
  i = 0;
  for (const Variant& v : values) {
    const Variant got = back.get_value("n", numbered_key(i++));
    EXPECT_EQ(got, v) << v.debug_text() << " came back as " << got.debug_text();
  }
  // NaN is unequal to itself, so it can't go through the EXPECT_EQ loop and is tested with isnan.
  EXPECT_TRUE(std::isnan(back.get_value("n", "nan").get_float()));
  EXPECT_EQ(back.get_value("n", "inf").get_float(), -INFINITY);
  // k4 is the fifth value, counted from 0. Written as a bare "0" it would read back as an integer.
  EXPECT_EQ(back.get_value("n", "k4").type(), Variant::Type::FLOAT);  // 0.0 stays a float
}

// Setting warehouse a second time changes its value from 5 to 7 but leaves it ahead of tarven.
// Sections likewise stay in the order of their first use.
TEST(ConfigFile, KeepsOrderAndReplacesInPlace) {
  ConfigFile cfg;
  cfg.set_value("records", "warehouse", 5);
  cfg.set_value("records", "tarven", 12);
  cfg.set_value("loadout", "map", "tarven");
  cfg.set_value("records", "warehouse", 7);
  EXPECT_EQ(cfg.get_sections(), (std::vector<std::string>{"records", "loadout"}));
  EXPECT_EQ(cfg.get_section_keys("records"), (std::vector<std::string>{"warehouse", "tarven"}));
  EXPECT_EQ(cfg.get_value("records", "warehouse"), Variant(7));
  cfg.erase_section_key("loadout", "map");
  EXPECT_FALSE(cfg.has_section("loadout"));  // an empty section is gone
  // A Vector3 is a type the file can't hold. The refusal is reported by the return value, and the
  // section x must not appear as a side effect.
  EXPECT_FALSE(cfg.set_value("x", "v", Vector3(1, 2, 3)));
  EXPECT_FALSE(cfg.has_section("x"));
  EXPECT_EQ(cfg.get_value("records", "missing", 3), Variant(3));
}

// Covers what an editor or a person may put in: a byte order mark, CRLF line ends, both comment
// signs, blanks around names and values, a leading plus. The section profile is opened twice, and
// its second part is merged into the first, so it still comes before settings.
TEST(ConfigFile, ReadsHandWrittenVariations) {
  ConfigFile cfg;
  std::string error;
  ASSERT_TRUE(
      cfg.parse("\xEF\xBB\xBF; comment\r\n[profile]\r\n  best_kills = 12  \r\n"
                "# another\n\n\n[ settings ]\nfov=+80.5\nmobile_ui=-1\nname = \"x\"  \n"
                "[profile]\nname=\"Игрок\"\nbest_kills=13\nempty=null\n",
                &error))
      << error;
  EXPECT_EQ(cfg.get_sections(), (std::vector<std::string>{"profile", "settings"}));
  EXPECT_EQ(cfg.get_value("profile", "best_kills"), Variant(13));  // the later line wins
  EXPECT_EQ(cfg.get_value("settings", "fov"), Variant(80.5));
  EXPECT_EQ(cfg.get_value("settings", "mobile_ui"), Variant(-1));
  // A null value is accepted as a line, yet leaves no key behind.
  EXPECT_FALSE(cfg.has_section_key("profile", "empty"));
  // Parsing replaces the contents and doesn't add to them: empty text is valid and clears the
  // sections read above.
  EXPECT_TRUE(cfg.parse(""));
  EXPECT_TRUE(cfg.get_sections().empty());
}

TEST(ConfigFile, ParseErrorsNameTheLineAndChangeNothing) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"[a]\nk=1\nname=Игрок\n", "line 3: bad value 'Игрок'"},
      {"k=1\n", "line 1: key 'k' outside a section"},
      {"[a\n", "line 1: expected ']'"},
      {"[a] x\n", "line 1: unexpected text after the section name"},
      {"[a]\nk=\"open\n", "line 2: unterminated string"},
      {"[a]\nk=\"x\" y\n", "line 2: unexpected text after the value"},
      {"[a]\nk=\"\\q\"\n", "line 2: unknown escape \\q"},
      {"[a]\nk=\"\\u12\"\n", "line 2: bad \\u escape"},
      {"[a]\nk=\"\\uD800\"\n", "line 2: bad \\u escape"},
      {"[a]\njust words\n", "line 2: expected key=value"},
      {"[a]\n=1\n", "line 2: empty key"},
      {"[a]\nk=99999999999999999999\n", "line 2: bad value '99999999999999999999'"},
      {"[a]\nk=1.5.2\n", "line 2: bad value '1.5.2'"},
      {"[a]\nk=\n", "line 2: bad value ''"},
      {"[a]\nk=[1, 2]\n", "line 2: bad value '[1, 2]'"},
  };
  for (const Case& c : cases) {
    ConfigFile cfg;
    // In most cases the section [a] has been read by the time the error is met. Were it stored at
    // once, get_sections would show it beside or instead of keep.
    cfg.set_value("keep", "me", 1);
    std::string error;
    EXPECT_FALSE(cfg.parse(c.text, &error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
    EXPECT_EQ(cfg.get_sections(), (std::vector<std::string>{"keep"})) << c.text;
    EXPECT_EQ(cfg.get_value("keep", "me"), Variant(1));
  }
}

// Unlike an integer out of range, a real out of range is accepted: 1e400 becomes infinity and
// 1e-400 becomes zero, each with the sign it was written with.
TEST(ConfigFile, RealsBeyondADoubleReadAsWhatTheyRoundTo) {
  ConfigFile cfg;
  std::string error;
  ASSERT_TRUE(
      cfg.parse("[a]\nbig=1e400\nneg=-1.5E+309\nplus=+1e999\ntiny=1e-400\n"
                "neg_tiny=-2.5e-500\nplain=0.25\n",
                &error))
      << error;
  EXPECT_EQ(cfg.get_value("a", "big"), Variant(INFINITY));
  EXPECT_EQ(cfg.get_value("a", "neg"), Variant(-INFINITY));
  EXPECT_EQ(cfg.get_value("a", "plus"), Variant(INFINITY));
  EXPECT_EQ(cfg.get_value("a", "tiny"), Variant(0.0));
  EXPECT_EQ(cfg.get_value("a", "neg_tiny").get_float(), 0.0);
  // -0.0 equals 0.0, so the comparison above can't see the sign and signbit has to.
  EXPECT_TRUE(std::signbit(cfg.get_value("a", "neg_tiny").get_float()));
  EXPECT_EQ(cfg.get_value("a", "plain"), Variant(0.25));
  // Still no number: trailing text, a second sign, blanks inside.
  for (const char* bad : {"1e400x", "--1e400", "1e 400", "+-1e400", "1e400.5"}) {
    EXPECT_FALSE(cfg.parse(std::string("[a]\nk=") + bad + "\n", &error)) << bad;
    EXPECT_EQ(error, std::string("line 2: bad value '") + bad + "'");
  }
}

TEST(ConfigFile, ErrorsShowTheFileEscaped) {
  struct Case {
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      // A binary file: bytes that are no UTF-8 and control characters.
      {std::string("[a]\nk=\x01\xFF\xFE\x1B[2J\x7F\0z\n", 17),
       "line 2: bad value '\\u0001\\xFF\\xFE\\u001B[2J\\u007F\\u0000z'"},
      {"\xC3\x28=1\n", "line 1: key '\\xC3(' outside a section"},
      {"[a]\nk=\"\\\x07\"\n", "line 2: unknown escape \\\\u0007"},
      {"[a]\nk=\"\\\xD0\"\n", "line 2: unknown escape \\\\xD0"},
      // Valid text passes as it is.
      {"[a]\nk=Ёлка\n", "line 2: bad value 'Ёлка'"},
      {std::string("[a]\nk=") + std::string(70, 'x') + "\n",
       "line 2: bad value '" + std::string(64, 'x') + "…'"},
  };
  for (const Case& c : cases) {
    ConfigFile cfg;
    std::string error;
    EXPECT_FALSE(cfg.parse(c.text, &error));
    EXPECT_EQ(error, c.error);
    // Holds even where the input itself is no valid UTF-8.
    EXPECT_TRUE(utf8_is_valid(error)) << error;
  }
}

// The two halves join into one code point: 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600. Decoding each
// half by itself would give invalid UTF-8.
TEST(ConfigFile, EscapedSurrogatePairsDecode) {
  ConfigFile cfg;
  ASSERT_TRUE(cfg.parse("[a]\nk=\"\\uD83D\\uDE00 \\u0451\"\n"));
  EXPECT_EQ(cfg.get_value("a", "k"), Variant("😀 ё"));
}

TEST_F(ConfigFileDisk, SaveAndLoadRoundTrip) {
  const fs::path path = dir_ / "profile.cfg";
  ConfigFile cfg;
  cfg.set_value("profile", "name", "Игрок \"1\"\n");
  cfg.set_value("settings", "fov", 75.0);
  std::string error;
  ASSERT_TRUE(cfg.save(path.string(), &error)) << error;
  EXPECT_EQ(read_file(path), cfg.to_text());
  // Saving goes through a temporary file beside the target, and a successful save leaves none
  // behind.
  EXPECT_FALSE(fs::exists(path.string() + ".tmp"));

  ConfigFile back;
  ASSERT_TRUE(back.load(path.string(), &error)) << error;
  EXPECT_EQ(back.to_text(), cfg.to_text());

  // Saving again replaces the whole file.
  ConfigFile smaller;
  // This text is shorter than the first one, so a tail of the old contents would show in the
  // comparison.
  smaller.set_value("progress", "xp", 5);
  ASSERT_TRUE(smaller.save(path.string(), &error)) << error;
  EXPECT_EQ(read_file(path), "[progress]\n\nxp=5\n");
}

// Makes saving fail at different stages: creating the temporary, finding the directory, replacing
// the target, and writing to a read-only directory. Where an old file exists, it must keep its
// xp=100.
TEST_F(ConfigFileDisk, FailedSaveLeavesTheOldFileIntact) {
  const fs::path path = dir_ / "profile.cfg";
  write_file(path, "[progress]\n\nxp=100\n");
  ConfigFile cfg;
  cfg.set_value("progress", "xp", 0);
  std::string error;

  // The temporary file cannot be created (a directory is in its way).
  fs::create_directory(path.string() + ".tmp");
  EXPECT_FALSE(cfg.save(path.string(), &error));
  EXPECT_NE(error.find("profile.cfg.tmp"), std::string::npos) << error;
  EXPECT_EQ(read_file(path), "[progress]\n\nxp=100\n");
  // The read-only case further down saves to the same path. With this directory still there it
  // would fail for the wrong reason.
  fs::remove(path.string() + ".tmp");

  // The directory is missing altogether.
  error.clear();
  EXPECT_FALSE(cfg.save((dir_ / "missing" / "profile.cfg").string(), &error));
  EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;

  // The target cannot be replaced (it is a non-empty directory): the temporary is cleaned up.
  const fs::path blocked = dir_ / "blocked.cfg";
  // A file can't be renamed over a directory that has entries, so the failure comes after the
  // temporary has been written.
  fs::create_directories(blocked / "inside");
  error.clear();
  EXPECT_FALSE(cfg.save(blocked.string(), &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(fs::exists(blocked.string() + ".tmp"));
  EXPECT_TRUE(fs::is_directory(blocked / "inside"));

  // A read-only directory (only meaningful when not running as root).
  if (::geteuid() != 0) {
    fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
    error.clear();
    EXPECT_FALSE(cfg.save(path.string(), &error));
    // Must come before TearDown, which couldn't delete the files from a read-only directory. The
    // check above is an EXPECT, so a failure there still reaches this line.
    fs::permissions(dir_, fs::perms::owner_all);
    EXPECT_EQ(read_file(path), "[progress]\n\nxp=100\n");
  }
}

// The two lines before "broken" are valid, so finding no section a shows that nothing is taken
// over until the whole file has parsed.
TEST_F(ConfigFileDisk, LoadFailuresLeaveContentsAlone) {
  ConfigFile cfg;
  cfg.set_value("keep", "me", 1);
  std::string error;
  EXPECT_FALSE(cfg.load((dir_ / "absent.cfg").string(), &error));
  EXPECT_NE(error.find("absent.cfg"), std::string::npos);
  write_file(dir_ / "bad.cfg", "[a]\nk=1\nbroken\n");
  EXPECT_FALSE(cfg.load((dir_ / "bad.cfg").string(), &error));
  EXPECT_NE(error.find("line 3"), std::string::npos) << error;
  EXPECT_EQ(cfg.get_value("keep", "me"), Variant(1));
  EXPECT_FALSE(cfg.has_section("a"));
}

}  // namespace
}  // namespace eng
