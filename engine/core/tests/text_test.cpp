/*
 * Checks the text helpers on fixed inputs: case mapping, UTF-8 counting and cutting, trimming and
 * stripping, Russian plurals, number formatting and parsing, splitting and quoting. Several tests
 * run a table of inputs and expected outputs, some adding the failing input to the message.
 * Strings are bytes holding UTF-8, and malformed bytes are passed in on purpose, since the helpers
 * must handle them predictably.
 */
#include "engine/core/text.h"

#include <gtest/gtest.h>

namespace eng {
namespace {

TEST(Text, CaseMappingCoversLatinAndCyrillic) {
  struct Case {
    const char* lower;
    const char* upper;
  };
  // Each row is checked both ways. × and ÷ sit 0x20 apart inside the Latin-1 letter ranges, so a
  // plain offset would turn one into the other; ÿ (U+00FF) has its capital outside that block, at
  // U+0178.
  const Case cases[] = {
      {"волны штурма", "ВОЛНЫ ШТУРМА"},
      {"ёлка щёлк", "ЁЛКА ЩЁЛК"},
      {"абвгдеёжзийклмнопрстуфхцчшщъыьэюя", "АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ"},
      {"ђѓєѕіїјљњћќѝўџѐ", "ЂЃЄЅІЇЈЉЊЋЌЍЎЏЀ"},
      {"ѣ ґ ӂ ӏ", "Ѣ Ґ Ӂ Ӏ"},
      {"hello, world 42", "HELLO, WORLD 42"},
      {"àéîõüçñøþ", "ÀÉÎÕÜÇÑØÞ"},
      {"ÿ", "Ÿ"},
      {"āčďěłńőřšťůžŀ", "ĀČĎĚŁŃŐŘŠŤŮŽĿ"},
      {"× ÷ · «»", "× ÷ · «»"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(to_upper(c.lower), c.upper);
    EXPECT_EQ(to_lower(c.upper), c.lower);
  }
  EXPECT_EQ(to_upper("ß"), "ß");  // no single-letter upper case
  EXPECT_EQ(to_upper("\xff"
                     "ё"),
            "\xff"
            "Ё");  // invalid byte kept as is
}

TEST(Text, CodePointCountAndCutNeverSplitSequences) {
  EXPECT_EQ(utf8_length(""), 0u);
  EXPECT_EQ(utf8_length("Игрок"), 5u);
  EXPECT_EQ(utf8_length("a€😀"), 3u);
  EXPECT_EQ(utf8_left("Игрок", 2), "Иг");
  EXPECT_EQ(utf8_left("Игрок", 99), "Игрок");
  EXPECT_EQ(utf8_substr("a€😀b", 1, 2), "€😀");
  EXPECT_EQ(utf8_substr("abc", 5), "");
  // Invalid bytes count one each; a truncated sequence at the end is not glued to anything.
  EXPECT_EQ(utf8_length("a\x80\xd0"), 3u);
  // The first two bytes form И and the lone lead byte counts as a second unit, so a cut at 2 keeps
  // all three bytes.
  EXPECT_EQ(utf8_left("\xd0\x98\xd0", 2), "\xd0\x98\xd0");
  EXPECT_EQ(utf8_length("\xc0\xaf"), 2u);      // overlong '/'
  EXPECT_EQ(utf8_length("\xed\xa0\x80"), 3u);  // surrogate
  // A 20-character name keeps its first 16.
  EXPECT_EQ(utf8_left("ИгрокИгрокИгрокИгрок", 16), "ИгрокИгрокИгрокИ");
  EXPECT_TRUE(utf8_is_valid("Игрок 😀"));
  EXPECT_FALSE(utf8_is_valid("a\xd0"));
  EXPECT_EQ(utf8_encode(utf8_decode("ёж 😀")), "ёж 😀");
}

TEST(Text, TrimAndStripControl) {
  EXPECT_EQ(trim("  \t Игрок \r\n"), "Игрок");
  EXPECT_EQ(trim("   "), "");
  EXPECT_EQ(trim("a b"), "a b");
  struct Case {
    const char* in;
    const char* out;
  };
  // Some literals are split because a \x escape takes in every hex digit that follows: "\x01b"
  // would be one escape, not a control byte and a letter.
  const Case cases[] = {
      {"a\x01"
       "b\x1f"
       "c\x7f"
       "d",
       "abcd"},
      {"line\nbreak\ttab\r", "linebreaktab"},
      {"c1\xc2\x85"
       "x\xc2\x9f",
       "c1x"},                                             // U+0085, U+009F
      {"zero\xe2\x80\x8bwidth\xe2\x80\x8f", "zerowidth"},  // U+200B, U+200F
      {"bidi\xe2\x80\xaa\xe2\x80\xae"
       "x",
       "bidix"},                                             // U+202A, U+202E
      {"word\xe2\x81\xa0joiner\xe2\x81\xa4", "wordjoiner"},  // U+2060, U+2064
      {"\xef\xbb\xbf"
       "bom",
       "bom"},                                         // U+FEFF
      {"iso\xe2\x81\xa6late\xe2\x81\xa9", "isolate"},  // U+2066, U+2069
      {"sep\xe2\x80\xa8"
       "x",
       "sepx"},                // U+2028
      {"bad\xff\xd0", "bad"},  // invalid bytes
      {"Игрок «Ёж» — 😀", "Игрок «Ёж» — 😀"},
  };
  for (const Case& c : cases) EXPECT_EQ(strip_control(c.in), c.out) << c.in;
}

TEST(Text, RussianPluralRule) {
  struct Case {
    std::int64_t n;
    const char* form;
  };
  // The last two digits decide first: 11 to 14 take the third form, so 111 does, while 21 and 101
  // take the first. Otherwise a last digit of 1 gives the first form, 2 to 4 the second, and the
  // rest the third. Negative numbers go by magnitude, and INT64_MIN has no positive counterpart in
  // 64 signed bits.
  const Case cases[] = {
      {0, "убийств"},         {1, "убийство"},    {2, "убийства"},  {4, "убийства"},
      {5, "убийств"},         {11, "убийств"},    {12, "убийств"},  {14, "убийств"},
      {15, "убийств"},        {21, "убийство"},   {22, "убийства"}, {25, "убийств"},
      {101, "убийство"},      {111, "убийств"},   {112, "убийств"}, {114, "убийств"},
      {121, "убийство"},      {1004, "убийства"}, {-1, "убийство"}, {-12, "убийств"},
      {INT64_MIN, "убийств"},  // ...808: last digit 8
  };
  for (const Case& c : cases) {
    EXPECT_EQ(plural_ru(c.n, "убийство", "убийства", "убийств"), c.form) << c.n;
  }
}

TEST(Text, FormattingPatterns) {
  EXPECT_EQ(eng::sprintf("%d", 42), "42");
  EXPECT_EQ(eng::sprintf("%02d", 5), "05");
  // 2.25 is exact in binary, so this is a true tie, and it goes to the even digit.
  EXPECT_EQ(eng::sprintf("%.1f", 2.25), "2.2");
  EXPECT_EQ(eng::sprintf("%+d", 3), "+3");
  EXPECT_EQ(eng::sprintf("%+d", -3), "-3");
  EXPECT_EQ(eng::sprintf("БОЙ ОКОНЧЕН  ·  %s", "ВОЛНЫ"), "БОЙ ОКОНЧЕН  ·  ВОЛНЫ");
  EXPECT_EQ(eng::sprintf("%d из %d в цель", 3, 10), "3 из 10 в цель");
  EXPECT_EQ(eng::sprintf("%s%%", "50"), "50%");
  EXPECT_EQ(decimal_comma(4.44, 1), "4,4");
  EXPECT_EQ(decimal_comma(-0.5, 2), "-0,50");
  EXPECT_EQ(decimal_comma(3.0, 0), "3");
  // Seconds are cut, not rounded: 725.9 is 12 * 60 + 5 with the rest dropped, and 59.99 must not
  // show as 1:00.
  EXPECT_EQ(minutes_seconds(725.9), "12:05");
  EXPECT_EQ(minutes_seconds(59.99), "0:59");
  EXPECT_EQ(minutes_seconds(6000), "100:00");
  EXPECT_EQ(minutes_seconds(-3), "0:00");
  EXPECT_EQ(minutes_seconds(std::nan("")), "0:00");
}

TEST(Text, FloatTextRoundTripsShortest) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {75.0, "75.0"},
      {0.85, "0.85"},
      {1.0, "1.0"},
      {-0.0, "-0.0"},
      {0.1, "0.1"},
      {1e20, "1e+20"},
      {123456.789, "123456.789"},
      {-2.5, "-2.5"},
  };
  for (const Case& c : cases) EXPECT_EQ(float_to_text(c.value), c.text);
  // Needs float precision: widened to double, 0.1f is about 0.100000001490116, whose shortest text
  // would be much longer.
  EXPECT_EQ(float_to_text(0.1f), "0.1");
  for (const double v : {0.1 + 0.2, 1.0 / 3.0, 5e-324, 1.7976931348623157e308}) {
    EXPECT_EQ(parse_float(float_to_text(v)), v);
  }
}

TEST(Text, StrictNumberParsing) {
  EXPECT_EQ(parse_int("12"), 12);
  EXPECT_EQ(parse_int("-7"), -7);
  EXPECT_EQ(parse_int("+5"), 5);
  for (const char* bad :
       {"", "+", "-", "12a", " 1", "1 ", "0x1", "+-5", "--5", "1.5", "99999999999999999999"}) {
    EXPECT_FALSE(parse_int(bad).has_value()) << bad;
  }
  EXPECT_EQ(parse_float("0.85"), 0.85);
  EXPECT_EQ(parse_float("-1e3"), -1000.0);
  EXPECT_EQ(parse_float("5"), 5.0);
  // 1e999 is well formed but beyond the range of a double, so it is refused rather than turned
  // into infinity.
  for (const char* bad : {"", "nan", "inf", "-inf", "1e999", "1.0x", "+-1", " 1"}) {
    EXPECT_FALSE(parse_float(bad).has_value()) << bad;
  }
}

TEST(Text, SplitJoinSnakeCase) {
  EXPECT_EQ(split("1600x900", "x"), (std::vector<std::string>{"1600", "900"}));
  EXPECT_EQ(split("a,,b,", ","), (std::vector<std::string>{"a", "", "b", ""}));
  EXPECT_EQ(split("a,,b,", ",", false), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(join({"a", "b", "c"}, "  ·  "), "a  ·  b  ·  c");
  EXPECT_EQ(to_snake_case("Rifle"), "rifle");
  EXPECT_EQ(to_snake_case("ShotgunShell"), "shotgun_shell");
  // A run of capitals stays one word up to the capital that a small letter follows, so the break
  // falls before the S.
  EXPECT_EQ(to_snake_case("HTTPServer"), "http_server");
  EXPECT_EQ(to_snake_case("Weapon2D"), "weapon2_d");
}

TEST(Text, EscapesKeepQuotesAndLineBreaksOut) {
  EXPECT_EQ(quote_text("a\"b\\c\nd\re\tf\x01g\x7f"), "\"a\\\"b\\\\c\\nd\\re\\tf\\u0001g\\u007F\"");
  EXPECT_EQ(quote_text("Игрок"), "\"Игрок\"");
}

}  // namespace
}  // namespace eng
