/*
 * Pins down how Variant and Dictionary behave at their edges: which type a C++ value becomes, what
 * a typed getter returns on a mismatch, and what counts as equal. The Dictionary tests cover
 * order, key types and lookups after many erasures, and the last test fixes the debug text of
 * values and containers.
 */
#include "engine/core/variant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace eng {
namespace {

TEST(Variant, ConstructionPicksTheType) {
  using T = Variant::Type;
  EXPECT_EQ(Variant().type(), T::NIL);
  EXPECT_EQ(Variant(true).type(), T::BOOL);
  EXPECT_EQ(Variant(5).type(), T::INT);
  EXPECT_EQ(Variant(5u).type(), T::INT);
  // Needs 41 bits, so it would be lost if INT held 32.
  EXPECT_EQ(Variant(std::int64_t{1} << 40).type(), T::INT);
  EXPECT_EQ(Variant(2.5f).type(), T::FLOAT);
  EXPECT_EQ(Variant("текст").type(), T::STRING);
  EXPECT_EQ(Variant(std::string_view("x")).type(), T::STRING);
  EXPECT_EQ(Variant(Vector3(1, 2, 3)).type(), T::VECTOR3);
  EXPECT_EQ(Variant(Color(1, 0, 0)).type(), T::COLOR);
  EXPECT_EQ(Variant(ByteArray{1, 2}).type(), T::BYTE_ARRAY);
  EXPECT_EQ(Variant(Float32Array{1.5f}).type(), T::FLOAT32_ARRAY);
  EXPECT_EQ(Variant(Array{1, "a"}).type(), T::ARRAY);
  EXPECT_EQ(Variant(Dictionary{{"a", 1}}).type(), T::DICTIONARY);
  EXPECT_EQ(Variant(nullptr).type(), T::NIL);
}

TEST(Variant, TypedAccessorsFallBackOnMismatch) {
  EXPECT_EQ(Variant(7).get_int(), 7);
  // Text is not parsed and bools are not counted as numbers; both give the fallback.
  EXPECT_EQ(Variant("7").get_int(-1), -1);
  EXPECT_EQ(Variant(true).get_int(-1), -1);
  // Floats are cut towards zero, so -2.9 becomes -2 and not -3.
  EXPECT_EQ(Variant(2.9).get_int(), 2);
  EXPECT_EQ(Variant(-2.9).get_int(), -2);
  EXPECT_EQ(Variant(std::numeric_limits<double>::quiet_NaN()).get_int(-1), -1);
  // Values beyond the range are clamped. A plain cast of such a double to an integer would be
  // undefined behaviour.
  EXPECT_EQ(Variant(1e300).get_int(), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(Variant(-1e300).get_int(), std::numeric_limits<std::int64_t>::min());
  EXPECT_DOUBLE_EQ(Variant(3).get_float(), 3.0);
  EXPECT_DOUBLE_EQ(Variant("3").get_float(1.5), 1.5);
  EXPECT_EQ(Variant(1).get_bool(true), true);
  EXPECT_EQ(Variant(5).get_string("def"), "def");
  EXPECT_EQ(Variant(5).get_vector3(Vector3(1)), Vector3(1));
  EXPECT_TRUE(Variant(5).get_array().empty());
  EXPECT_TRUE(Variant().get_dictionary().empty());
  EXPECT_EQ(Variant(5).get_object(), nullptr);
}

TEST(Variant, EqualityIsDeepAndTypeStrict) {
  EXPECT_EQ(Variant(1), Variant(1));
  // Stricter than the getters: get_float reads an INT 3 as 3.0, yet 1 and 1.0 are not equal.
  EXPECT_NE(Variant(1), Variant(1.0));
  EXPECT_NE(Variant(1), Variant(true));
  EXPECT_NE(Variant("1"), Variant(1));
  EXPECT_EQ(Variant(Array{1, Array{"x", 2.5}}), Variant(Array{1, Array{"x", 2.5}}));
  EXPECT_NE(Variant(Array{1, Array{"x", 2.5}}), Variant(Array{1, Array{"x", 2.0}}));
  // NaN keeps its floating-point rule of being unequal to itself.
  EXPECT_NE(Variant(std::nan("")), Variant(std::nan("")));
  EXPECT_EQ(Variant(), Variant());
}

TEST(Dictionary, KeepsInsertionOrderAcrossReplaceAndErase) {
  Dictionary d;
  d.set("b", 1);
  d.set(3, "three");
  d.set("a", 2);
  d.set("b", 10);  // replaced in place
  EXPECT_TRUE(d.erase(3));
  EXPECT_FALSE(d.erase(3));
  // operator[] adds a missing key at the end, as set does.
  d["c"] = 4;
  EXPECT_EQ(d.keys(), (Array{"b", "a", "c"}));
  EXPECT_EQ(d.values(), (Array{10, 2, 4}));
  EXPECT_EQ(d.get_int("b"), 10);
  EXPECT_EQ(d.get("missing", 5), Variant(5));
}

TEST(Dictionary, IntAndStringKeysAreDistinct) {
  Dictionary d{{1, "int"}, {"1", "text"}};
  EXPECT_EQ(d.size(), 2u);
  EXPECT_EQ(d.get_string(1), "int");
  EXPECT_EQ(d.get_string("1"), "text");
  // A float is refused as a key even when it is a whole number.
  EXPECT_FALSE(DictKey::from_variant(Variant(1.0)).has_value());
  EXPECT_EQ(DictKey::from_variant(Variant(7))->as_int(), 7);
}

TEST(Dictionary, LargeDictionariesStayConsistentThroughTheIndex) {
  // Past the scan limit the dictionary keeps a hash index; erase and re-add must keep it true.
  Dictionary d;
  for (int i = 0; i < 40; ++i) d.set(i, i * 2);
  // Erases 0, 3, ... 39, which is 14 of the 40 keys, scattered so that the survivors' positions
  // shift.
  for (int i = 0; i < 40; i += 3) EXPECT_TRUE(d.erase(i));
  for (int i = 0; i < 40; ++i) {
    const Variant* v = d.find(i);
    if (i % 3 == 0) {
      EXPECT_EQ(v, nullptr) << i;
    } else {
      ASSERT_NE(v, nullptr) << i;
      EXPECT_EQ(v->get_int(), i * 2);
    }
  }
  // Key 0 was erased above, so it returns at the end and not in its old first place.
  d.set(0, "back");
  EXPECT_EQ(d.keys().back(), Variant(0));
  EXPECT_EQ(d.get_string(0), "back");
}

TEST(Dictionary, EqualityIgnoresOrder) {
  const Dictionary a{{"x", 1}, {"y", Array{1, 2}}};
  const Dictionary b{{"y", Array{1, 2}}, {"x", 1}};
  EXPECT_EQ(a, b);
  EXPECT_NE(a, (Dictionary{{"x", 1}}));
  // Only the order of the keys is ignored; arrays inside still compare element by element.
  EXPECT_NE(a, (Dictionary{{"x", 1}, {"y", Array{2, 1}}}));
}

TEST(Variant, DebugText) {
  struct Case {
    Variant value;
    const char* text;
  };
  // A string on its own is printed bare, but inside a container it is quoted and escaped. Whole
  // floats keep ".0" to tell them from ints, and 0.1f prints as 0.1, without the extra digits it
  // would show once widened to double.
  const Case cases[] = {
      {Variant(), "<null>"},
      {true, "true"},
      {-5, "-5"},
      {75.0, "75.0"},
      {0.85, "0.85"},
      {"текст", "текст"},
      {Vector2(1, 2.5f), "(1.0, 2.5)"},
      {Array{1, "a\"b", Array{}}, "[1, \"a\\\"b\", []]"},
      {Dictionary{{"k", 1}, {2, "v"}}, "{ \"k\": 1, 2: \"v\" }"},
      {Dictionary{}, "{}"},
      {Float32Array{0.1f, 2.0f}, "[0.1, 2.0]"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.value.debug_text(), c.text);
}

}  // namespace
}  // namespace eng
