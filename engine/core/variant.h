#pragma once
// Variant: the dynamic value of network payloads, node metadata and open-keyed records.
//
//   Variant v = 5;                 // INT (every integer type becomes int64)
//   Variant s = "текст";           // STRING (UTF-8)
//   Dictionary d;  d.set("error", "нет связи");  d.set(3, Vector3(1, 2, 3));
//   Array a{1, 2.5, "x"};
//   int64_t n = v.get_int();       // typed accessors return a default on a type mismatch
//   if (const auto* text = s.get_if<std::string>()) ...
//
// Array and Dictionary are values (copying copies the contents; moves are cheap).
// Dictionary keeps insertion order and takes int or string keys only; 1 and "1" differ.
// Equality is deep and type-strict (1 != 1.0); dictionaries compare as maps (order aside);
// objects compare by identity. debug_text() renders a value for logs and test messages.

#include "engine/core/math.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace eng {

class Object;
class Variant;
class Dictionary;

using Array = std::vector<Variant>;
using ByteArray = std::vector<std::uint8_t>;
using Int32Array = std::vector<std::int32_t>;
using Float32Array = std::vector<float>;
using ObjectRef = std::shared_ptr<Object>;

// A dictionary key: an integer or a text.
class DictKey {
 public:
  template <std::integral T>
  requires(!std::same_as<T, bool>) DictKey(T value) : value_(static_cast<std::int64_t>(value)) {}
  DictKey(const char* text) : value_(std::string(text)) {}
  DictKey(std::string text) : value_(std::move(text)) {}
  DictKey(std::string_view text) : value_(std::string(text)) {}

  // The key of a Variant holding an int or a string; nothing for other types.
  static std::optional<DictKey> from_variant(const Variant& v);

  bool is_int() const { return value_.index() == 0; }
  bool is_string() const { return value_.index() == 1; }
  std::int64_t as_int() const { return is_int() ? std::get<0>(value_) : 0; }
  const std::string& as_string() const;
  Variant to_variant() const;
  std::string debug_text() const;

  bool operator==(const DictKey& rhs) const = default;
  std::size_t hash() const;

 private:
  std::variant<std::int64_t, std::string> value_;
};

struct DictKeyHash {
  std::size_t operator()(const DictKey& k) const { return k.hash(); }
};

class Dictionary {
 public:
  struct Entry;
  using iterator = std::vector<Entry>::iterator;
  using const_iterator = std::vector<Entry>::const_iterator;

  Dictionary();
  Dictionary(std::initializer_list<std::pair<DictKey, Variant>> entries);
  Dictionary(const Dictionary&);
  Dictionary(Dictionary&&) noexcept;
  Dictionary& operator=(const Dictionary&);
  Dictionary& operator=(Dictionary&&) noexcept;
  ~Dictionary();

  std::size_t size() const;
  bool empty() const;
  bool has(const DictKey& key) const { return find_index(key) >= 0; }
  // Pointer to the value, or null when the key is absent.
  const Variant* find(const DictKey& key) const;
  Variant* find(const DictKey& key);
  // The value, or fallback when absent.
  Variant get(const DictKey& key, const Variant& fallback) const;
  Variant get(const DictKey& key) const;
  // Typed reads with a default on absence or type mismatch (same rules as Variant's).
  bool get_bool(const DictKey& key, bool fallback = false) const;
  std::int64_t get_int(const DictKey& key, std::int64_t fallback = 0) const;
  double get_float(const DictKey& key, double fallback = 0.0) const;
  std::string get_string(const DictKey& key, std::string_view fallback = {}) const;
  // Replaces an existing value in place (its order is kept) or appends a new entry.
  void set(const DictKey& key, Variant value);
  // The value, inserted as nil at the end when absent.
  Variant& operator[](const DictKey& key);
  bool erase(const DictKey& key);
  void clear();
  Array keys() const;
  Array values() const;

  iterator begin();
  iterator end();
  const_iterator begin() const;
  const_iterator end() const;

  bool operator==(const Dictionary& rhs) const;

 private:
  // Small dictionaries (most payloads) are scanned; larger ones keep a hash index.
  static constexpr std::size_t kIndexFrom = 9;

  std::ptrdiff_t find_index(const DictKey& key) const;
  void rebuild_index();

  std::vector<Entry> entries_;
  std::unordered_map<DictKey, std::size_t, DictKeyHash> index_;
};

class Variant {
 public:
  enum class Type : std::uint8_t {
    NIL,
    BOOL,
    INT,
    FLOAT,
    STRING,
    VECTOR2,
    VECTOR3,
    COLOR,
    BYTE_ARRAY,
    INT32_ARRAY,
    FLOAT32_ARRAY,
    ARRAY,
    DICTIONARY,
    OBJECT,
  };

  Variant() = default;
  Variant(std::nullptr_t) {}
  Variant(bool value) : value_(value) {}
  template <std::integral T>
  requires(!std::same_as<T, bool>) Variant(T value) : value_(static_cast<std::int64_t>(value)) {}
  template <std::floating_point T>
  Variant(T value) : value_(static_cast<double>(value)) {}
  Variant(const char* text) : value_(std::string(text)) {}
  Variant(std::string text) : value_(std::move(text)) {}
  Variant(std::string_view text) : value_(std::string(text)) {}
  Variant(const Vector2& v) : value_(v) {}
  Variant(const Vector3& v) : value_(v) {}
  Variant(const Color& c) : value_(c) {}
  Variant(ByteArray bytes) : value_(std::move(bytes)) {}
  Variant(Int32Array ints) : value_(std::move(ints)) {}
  Variant(Float32Array floats) : value_(std::move(floats)) {}
  Variant(Array array) : value_(std::move(array)) {}
  Variant(Dictionary dict) : value_(std::move(dict)) {}
  Variant(ObjectRef object) : value_(std::move(object)) {}
  template <class T>
  requires(std::is_convertible_v<T*, Object*> && !std::same_as<T, Object>)
      Variant(std::shared_ptr<T> object)
      : value_(ObjectRef(std::move(object))) {}

  Type type() const { return static_cast<Type>(value_.index()); }
  bool is_nil() const { return type() == Type::NIL; }
  // True for INT and FLOAT.
  bool is_number() const { return type() == Type::INT || type() == Type::FLOAT; }

  // Exact-type access: T is one of the stored types (bool, std::int64_t, double,
  // std::string, Vector2, Vector3, Color, ByteArray, Int32Array, Float32Array, Array,
  // Dictionary, ObjectRef).
  template <class T>
  bool is() const {
    return std::holds_alternative<T>(value_);
  }
  template <class T>
  const T* get_if() const {
    return std::get_if<T>(&value_);
  }
  template <class T>
  T* get_if() {
    return std::get_if<T>(&value_);
  }

  // Typed reads with a default on mismatch. Numbers convert both ways: get_float takes an
  // INT; get_int takes a finite FLOAT (truncated toward zero, clamped to the int64 range).
  bool get_bool(bool fallback = false) const;
  std::int64_t get_int(std::int64_t fallback = 0) const;
  double get_float(double fallback = 0.0) const;
  std::string get_string(std::string_view fallback = {}) const;
  Vector2 get_vector2(const Vector2& fallback = Vector2(0.0f)) const;
  Vector3 get_vector3(const Vector3& fallback = Vector3(0.0f)) const;
  Color get_color(const Color& fallback = Color()) const;
  // Views of containers; an empty one on mismatch.
  const Array& get_array() const;
  const Dictionary& get_dictionary() const;
  const ByteArray& get_byte_array() const;
  const Int32Array& get_int32_array() const;
  const Float32Array& get_float32_array() const;
  ObjectRef get_object() const;
  // The object as T (dynamic cast; include the header of T), null on mismatch.
  template <class T>
  std::shared_ptr<T> get_object() const {
    if (const ObjectRef* o = get_if<ObjectRef>()) return std::dynamic_pointer_cast<T>(*o);
    return nullptr;
  }

  bool operator==(const Variant& rhs) const;

  // "<null>", true, 5, 2.5, 1.0, text as is at top level and quoted inside containers,
  // (1, 2), [1, "a"], { "k": 1, 2: 3 }, <Object>.
  std::string debug_text() const;
  static const char* type_name(Type type);

 private:
  std::variant<std::monostate, bool, std::int64_t, double, std::string, Vector2, Vector3, Color,
               ByteArray, Int32Array, Float32Array, Array, Dictionary, ObjectRef>
      value_;
};

struct Dictionary::Entry {
  DictKey key;
  Variant value;
};

// Defined here, where Entry is complete (clang instantiates them at their definition).
inline std::size_t Dictionary::size() const { return entries_.size(); }
inline bool Dictionary::empty() const { return entries_.empty(); }

}  // namespace eng
