/*
 * Implements tagged values and an insertion-ordered map, with their conversions, equality and log
 * text. Entries sit in a vector that fixes the order; from nine entries on, a hash index maps keys
 * to vector positions, and the two must change together. Key lookups go through find_index,
 * whichever way it searches. Typed dictionary reads find the value, then leave type checks and
 * conversion to Variant. Rendering recurses through append_text for nested arrays and
 * dictionaries.
 */
#include "engine/core/variant.h"

#include "engine/core/text.h"

#include <cmath>
#include <functional>
#include <limits>

namespace eng {

// ---------------------------------------------------------------------------------------
// DictKey

std::optional<DictKey> DictKey::from_variant(const Variant& v) {
  // Matches the stored type exactly: a FLOAT 2.0 or a BOOL true gives no key instead of becoming 2
  // or 1.
  if (const auto* i = v.get_if<std::int64_t>()) return std::optional<DictKey>(std::in_place, *i);
  if (const auto* s = v.get_if<std::string>()) return std::optional<DictKey>(std::in_place, *s);
  return std::nullopt;
}

const std::string& DictKey::as_string() const {
  // An integer key has no string to refer to, so the returned reference needs one that outlives
  // the call.
  static const std::string empty;
  return is_string() ? std::get<1>(value_) : empty;
}

Variant DictKey::to_variant() const {
  if (is_int()) return Variant(as_int());
  return Variant(as_string());
}

std::string DictKey::debug_text() const {
  if (is_int()) return std::to_string(as_int());
  return quote_text(as_string());
}

std::size_t DictKey::hash() const {
  if (is_int()) return std::hash<std::int64_t>{}(as_int());
  // The constant separates an int key from a string key whose std::hash results happen to
  // coincide. Equal strings still hash alike, and where size_t is 32 bits wide the return keeps
  // the low half.
  return std::hash<std::string>{}(as_string()) ^ 0x9e3779b97f4a7c15ull;
}

// ---------------------------------------------------------------------------------------
// Dictionary

Dictionary::Dictionary() = default;
// Memberwise copying is enough because the index stores positions, not pointers: they mean the
// same in the copied vector.
Dictionary::Dictionary(const Dictionary&) = default;
Dictionary::Dictionary(Dictionary&&) noexcept = default;
Dictionary& Dictionary::operator=(const Dictionary&) = default;
Dictionary& Dictionary::operator=(Dictionary&&) noexcept = default;
Dictionary::~Dictionary() = default;

Dictionary::Dictionary(std::initializer_list<std::pair<DictKey, Variant>> entries) {
  // Going through set makes a repeated key keep its first place with its last value: a=1, b=2, a=3
  // becomes a=3, b=2.
  for (const auto& [key, value] : entries) set(key, value);
}

std::ptrdiff_t Dictionary::find_index(const DictKey& key) const {
  // An empty index means none is kept, not that the dictionary is empty. A filled one covers every
  // entry, so a miss there is final and needs no scan.
  if (!index_.empty()) {
    auto it = index_.find(key);
    return it == index_.end() ? -1 : static_cast<std::ptrdiff_t>(it->second);
  }
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].key == key) return static_cast<std::ptrdiff_t>(i);
  }
  return -1;
}

void Dictionary::rebuild_index() {
  index_.clear();
  // Returning with the index cleared is what sends find_index back to scanning, for instance after
  // an erase takes nine entries down to eight.
  if (entries_.size() < kIndexFrom) return;
  index_.reserve(entries_.size());
  for (std::size_t i = 0; i < entries_.size(); ++i) index_.emplace(entries_[i].key, i);
}

// The pointer leads into the entries vector, so a later append or erase may invalidate it.
// Replacing a value in place does not.
const Variant* Dictionary::find(const DictKey& key) const {
  const std::ptrdiff_t i = find_index(key);
  return i < 0 ? nullptr : &entries_[static_cast<std::size_t>(i)].value;
}

Variant* Dictionary::find(const DictKey& key) {
  const std::ptrdiff_t i = find_index(key);
  return i < 0 ? nullptr : &entries_[static_cast<std::size_t>(i)].value;
}

Variant Dictionary::get(const DictKey& key, const Variant& fallback) const {
  const Variant* v = find(key);
  return v ? *v : fallback;
}

Variant Dictionary::get(const DictKey& key) const { return get(key, Variant()); }

bool Dictionary::get_bool(const DictKey& key, bool fallback) const {
  const Variant* v = find(key);
  return v ? v->get_bool(fallback) : fallback;
}

std::int64_t Dictionary::get_int(const DictKey& key, std::int64_t fallback) const {
  const Variant* v = find(key);
  return v ? v->get_int(fallback) : fallback;
}

double Dictionary::get_float(const DictKey& key, double fallback) const {
  const Variant* v = find(key);
  return v ? v->get_float(fallback) : fallback;
}

std::string Dictionary::get_string(const DictKey& key, std::string_view fallback) const {
  const Variant* v = find(key);
  return v ? v->get_string(fallback) : std::string(fallback);
}

void Dictionary::set(const DictKey& key, Variant value) {
  // Replacement leaves every position as it was, so the index needs no update on this path.
  if (Variant* existing = find(key)) {
    *existing = std::move(value);
    return;
  }
  entries_.push_back(Entry{key, std::move(value)});
  // With an index in use only the new position is added. Otherwise the append that makes nine
  // entries builds it for all of them, positions 0 to 8.
  if (!index_.empty()) {
    index_.emplace(key, entries_.size() - 1);
  } else if (entries_.size() >= kIndexFrom) {
    rebuild_index();
  }
}

Variant& Dictionary::operator[](const DictKey& key) {
  if (Variant* existing = find(key)) return *existing;
  set(key, Variant());
  // The key was just found absent, so set must have appended it and the last entry is the new one.
  // The reference lasts only until the vector reallocates or shifts.
  return entries_.back().value;
}

bool Dictionary::erase(const DictKey& key) {
  const std::ptrdiff_t i = find_index(key);
  if (i < 0) return false;
  entries_.erase(entries_.begin() + i);
  // Removal moves each later entry down by one, which makes their stored positions stale. Erasing
  // is therefore linear in the entry count, even with an index.
  if (!index_.empty()) rebuild_index();
  return true;
}

void Dictionary::clear() {
  entries_.clear();
  // A leftover index would send lookups to positions the emptied vector no longer has.
  index_.clear();
}

Array Dictionary::keys() const {
  Array out;
  out.reserve(entries_.size());
  for (const Entry& e : entries_) out.push_back(e.key.to_variant());
  return out;
}

// Same order as keys(), so the two arrays pair up by position while the dictionary is unchanged.
Array Dictionary::values() const {
  Array out;
  out.reserve(entries_.size());
  for (const Entry& e : entries_) out.push_back(e.value);
  return out;
}

Dictionary::iterator Dictionary::begin() { return entries_.begin(); }
Dictionary::iterator Dictionary::end() { return entries_.end(); }
Dictionary::const_iterator Dictionary::begin() const { return entries_.begin(); }
Dictionary::const_iterator Dictionary::end() const { return entries_.end(); }

bool Dictionary::operator==(const Dictionary& rhs) const {
  // Keys are unique, so with equal sizes a one-way check is enough: if each key here is found in
  // rhs, rhs has no room for an extra one.
  if (entries_.size() != rhs.entries_.size()) return false;
  for (const Entry& e : entries_) {
    const Variant* other = rhs.find(e.key);
    if (!other || !(*other == e.value)) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------
// Variant

bool Variant::get_bool(bool fallback) const {
  // Numbers do not convert to bool: an INT 1 gives the fallback.
  const bool* b = get_if<bool>();
  return b ? *b : fallback;
}

std::int64_t Variant::get_int(std::int64_t fallback) const {
  if (const auto* i = get_if<std::int64_t>()) return *i;
  if (const double* d = get_if<double>()) {
    // NaN and both infinities give the fallback; only finite values are clamped.
    if (!std::isfinite(*d)) return fallback;
    // 2^63 is exact in a double; anything at or past it does not fit.
    constexpr double kLimit = 9223372036854775808.0;
    // Casting a double outside the int64 range is undefined behaviour, so both limits are handled
    // before the cast: 1e19 becomes the maximum, -1e19 the minimum, and -2.7 reaches the cast and
    // becomes -2.
    if (*d >= kLimit) return std::numeric_limits<std::int64_t>::max();
    if (*d <= -kLimit) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(*d);
  }
  return fallback;
}

double Variant::get_float(double fallback) const {
  if (const double* d = get_if<double>()) return *d;
  // Beyond 2^53 not every integer has its own double: 9007199254740993 reads as 9007199254740992.
  if (const auto* i = get_if<std::int64_t>()) return static_cast<double>(*i);
  return fallback;
}

std::string Variant::get_string(std::string_view fallback) const {
  const std::string* s = get_if<std::string>();
  return s ? *s : std::string(fallback);
}

Vector2 Variant::get_vector2(const Vector2& fallback) const {
  const Vector2* v = get_if<Vector2>();
  return v ? *v : fallback;
}

Vector3 Variant::get_vector3(const Vector3& fallback) const {
  const Vector3* v = get_if<Vector3>();
  return v ? *v : fallback;
}

Color Variant::get_color(const Color& fallback) const {
  const Color* c = get_if<Color>();
  return c ? *c : fallback;
}

namespace {
// Keeps one immutable empty object per type, so a mismatch can still return a reference. On a
// match the reference points into the Variant itself and is valid only while that holds the same
// value.
template <class T>
const T& value_or_empty(const T* value) {
  static const T empty;
  return value ? *value : empty;
}
}  // namespace

const Array& Variant::get_array() const { return value_or_empty(get_if<Array>()); }
const Dictionary& Variant::get_dictionary() const { return value_or_empty(get_if<Dictionary>()); }
const ByteArray& Variant::get_byte_array() const { return value_or_empty(get_if<ByteArray>()); }
const Int32Array& Variant::get_int32_array() const { return value_or_empty(get_if<Int32Array>()); }
const Float32Array& Variant::get_float32_array() const {
  return value_or_empty(get_if<Float32Array>());
}

// The result shares ownership, so the object stays alive even if this Variant is changed. A stored
// null reference and a type mismatch both give null.
ObjectRef Variant::get_object() const {
  const ObjectRef* o = get_if<ObjectRef>();
  return o ? *o : nullptr;
}

bool Variant::operator==(const Variant& rhs) const { return value_ == rhs.value_; }

const char* Variant::type_name(Type type) {
  switch (type) {
    case Type::NIL:
      return "Nil";
    case Type::BOOL:
      return "bool";
    case Type::INT:
      return "int";
    case Type::FLOAT:
      return "float";
    case Type::STRING:
      return "String";
    case Type::VECTOR2:
      return "Vector2";
    case Type::VECTOR3:
      return "Vector3";
    case Type::COLOR:
      return "Color";
    case Type::BYTE_ARRAY:
      return "PackedByteArray";
    case Type::INT32_ARRAY:
      return "PackedInt32Array";
    case Type::FLOAT32_ARRAY:
      return "PackedFloat32Array";
    case Type::ARRAY:
      return "Array";
    case Type::DICTIONARY:
      return "Dictionary";
    case Type::OBJECT:
      return "Object";
  }
  return "?";
}

namespace {

void append_text(std::string& out, const Variant& v, bool nested);

template <class Seq>
void append_numbers(std::string& out, const Seq& seq) {
  out += '[';
  for (std::size_t i = 0; i < seq.size(); ++i) {
    if (i) out += ", ";
    // Floats avoid std::to_string, which would print 0.5 as 0.500000. Bytes are promoted to int by
    // it, so 65 appears as a number and not as a letter.
    if constexpr (std::is_floating_point_v<typename Seq::value_type>) {
      out += float_to_text(seq[i]);
    } else {
      out += std::to_string(seq[i]);
    }
  }
  out += ']';
}

void append_tuple(std::string& out, std::initializer_list<float> values) {
  out += '(';
  bool first = true;
  for (const float x : values) {
    if (!first) out += ", ";
    first = false;
    out += float_to_text(x);
  }
  out += ')';
}

void append_text(std::string& out, const Variant& v, bool nested) {
  using T = Variant::Type;
  // type() is the index of the active alternative, so the enumerators must stay in the order of
  // the std::variant's types. Containers are held by value and cannot contain themselves, so the
  // recursion ends.
  switch (v.type()) {
    case T::NIL:
      out += "<null>";
      return;
    case T::BOOL:
      out += v.get_bool() ? "true" : "false";
      return;
    case T::INT:
      out += std::to_string(v.get_int());
      return;
    case T::FLOAT:
      out += float_to_text(v.get_float());
      return;
    case T::STRING:
      // Quotes inside containers tell the string "5" from the number 5. The dereference relies on
      // the tag just matched.
      out += nested ? quote_text(*v.get_if<std::string>()) : *v.get_if<std::string>();
      return;
    case T::VECTOR2: {
      const Vector2 p = v.get_vector2();
      append_tuple(out, {p.x, p.y});
      return;
    }
    case T::VECTOR3: {
      const Vector3 p = v.get_vector3();
      append_tuple(out, {p.x, p.y, p.z});
      return;
    }
    case T::COLOR: {
      const Color c = v.get_color();
      append_tuple(out, {c.r, c.g, c.b, c.a});
      return;
    }
    case T::BYTE_ARRAY:
      append_numbers(out, v.get_byte_array());
      return;
    case T::INT32_ARRAY:
      append_numbers(out, v.get_int32_array());
      return;
    case T::FLOAT32_ARRAY:
      append_numbers(out, v.get_float32_array());
      return;
    case T::ARRAY: {
      const Array& a = v.get_array();
      out += '[';
      for (std::size_t i = 0; i < a.size(); ++i) {
        if (i) out += ", ";
        append_text(out, a[i], true);
      }
      out += ']';
      return;
    }
    case T::DICTIONARY: {
      const Dictionary& d = v.get_dictionary();
      // Handled apart because the spaced braces below would leave two blanks between them.
      if (d.empty()) {
        out += "{}";
        return;
      }
      out += "{ ";
      bool first = true;
      for (const auto& e : d) {
        if (!first) out += ", ";
        first = false;
        out += e.key.debug_text();
        out += ": ";
        append_text(out, e.value, true);
      }
      out += " }";
      return;
    }
    case T::OBJECT:
      // A null reference has type OBJECT yet prints the same text as nil.
      out += v.get_object() ? "<Object>" : "<null>";
      return;
  }
}

}  // namespace

std::string Variant::debug_text() const {
  std::string out;
  append_text(out, *this, false);
  return out;
}

}  // namespace eng
