/*
 * Turns a Variant into a compact run of bytes and back. A value is a tag byte followed by its
 * body, and arrays and dictionaries nest further values, so Writer and Reader both work by
 * recursion and must mirror each other case by case. Both apply the limits from CodecLimits, and
 * both refuse numbers that are not finite and strings that are not UTF-8. A failure leaves the
 * caller's output as it was: encoding cuts back what it appended, and decoding hands over its
 * result only at the end.
 */
#include "engine/net/variant_codec.h"

#include <bit>
#include <cmath>
#include <string>
#include <string_view>

#include "engine/core/text.h"

namespace eng {
namespace {

// These numbers are the encoded format. Inserting or reordering entries changes the meaning of
// bytes written earlier, so a new tag belongs at the end. A boolean has no body; its tag is its
// value.
enum Tag : std::uint8_t {
  TAG_NIL,
  TAG_FALSE,
  TAG_TRUE,
  TAG_INT,
  TAG_FLOAT,
  TAG_STRING,
  TAG_VECTOR3,
  TAG_BYTE_ARRAY,
  TAG_INT32_ARRAY,
  TAG_ARRAY,
  TAG_DICTIONARY,
};

// Appends to a buffer that may already hold data. After a false return, part of a value may remain
// in the buffer, and encode_variant() removes it.
class Writer {
 public:
  Writer(ByteArray& out, const CodecLimits& limits)
      : out_(out), start_(out.size()), limits_(limits) {}

  // Depth is the number of containers around the value, 0 at the top. With a max_depth of 2, an
  // array inside an array passes and a third level is refused, even if empty.
  bool value(const Variant& v, int depth) {
    switch (v.type()) {
      case Variant::Type::NIL:
        out_.push_back(TAG_NIL);
        break;
      case Variant::Type::BOOL:
        out_.push_back(*v.get_if<bool>() ? TAG_TRUE : TAG_FALSE);
        break;
      case Variant::Type::INT:
        out_.push_back(TAG_INT);
        integer(*v.get_if<std::int64_t>());
        break;
      case Variant::Type::FLOAT: {
        const double d = *v.get_if<double>();
        if (!std::isfinite(d)) return false;
        out_.push_back(TAG_FLOAT);
        // The bit pattern is written, so a double comes back exactly, negative zero included.
        fixed(std::bit_cast<std::uint64_t>(d), 8);
        break;
      }
      case Variant::Type::STRING:
        if (!text(*v.get_if<std::string>())) return false;
        break;
      case Variant::Type::VECTOR3: {
        const Vector3& p = *v.get_if<Vector3>();
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return false;
        out_.push_back(TAG_VECTOR3);
        for (const float f : {p.x, p.y, p.z}) fixed(std::bit_cast<std::uint32_t>(f), 4);
        break;
      }
      case Variant::Type::BYTE_ARRAY: {
        const ByteArray& bytes = *v.get_if<ByteArray>();
        if (bytes.size() > limits_.max_bytes) return false;
        out_.push_back(TAG_BYTE_ARRAY);
        varint(bytes.size());
        out_.insert(out_.end(), bytes.begin(), bytes.end());
        break;
      }
      case Variant::Type::INT32_ARRAY: {
        const Int32Array& ints = *v.get_if<Int32Array>();
        if (ints.size() > limits_.max_entries) return false;
        out_.push_back(TAG_INT32_ARRAY);
        varint(ints.size());
        // Elements have a fixed width, with no zigzag: ten of them take 42 bytes, made of the tag,
        // one byte of count and 40 of data.
        for (const std::int32_t i : ints) fixed(static_cast<std::uint32_t>(i), 4);
        break;
      }
      case Variant::Type::ARRAY: {
        const Array& array = *v.get_if<Array>();
        if (depth >= limits_.max_depth || array.size() > limits_.max_entries) return false;
        out_.push_back(TAG_ARRAY);
        varint(array.size());
        for (const Variant& element : array) {
          if (!value(element, depth + 1)) return false;
        }
        break;
      }
      case Variant::Type::DICTIONARY: {
        const Dictionary& dict = *v.get_if<Dictionary>();
        if (depth >= limits_.max_depth || dict.size() > limits_.max_entries) return false;
        out_.push_back(TAG_DICTIONARY);
        varint(dict.size());
        // A key uses the same tags as a value, but only integers and strings occur. Entries are
        // written in the dictionary's own iteration order.
        for (const auto& [key, element] : dict) {
          if (key.is_int()) {
            out_.push_back(TAG_INT);
            integer(key.as_int());
          } else if (!text(key.as_string())) {
            return false;
          }
          if (!value(element, depth + 1)) return false;
        }
        break;
      }
      // These types have no tag. One of them anywhere inside a container makes the whole encoding
      // fail.
      case Variant::Type::VECTOR2:
      case Variant::Type::COLOR:
      case Variant::Type::FLOAT32_ARRAY:
      case Variant::Type::OBJECT:
        return false;
    }
    // Nested values pass through here too, so a container that grows too large stops soon after
    // crossing the limit. Bytes that were in the buffer before this writer do not count.
    return out_.size() - start_ <= limits_.max_bytes;
  }

 private:
  bool text(const std::string& s) {
    if (s.size() > limits_.max_string_bytes || !utf8_is_valid(s)) return false;
    out_.push_back(TAG_STRING);
    varint(s.size());
    out_.insert(out_.end(), s.begin(), s.end());
    return true;
  }

  // The right shift gives all ones for a negative number and zero otherwise. So 0, -1, 1 and -2
  // become 0, 1, 2 and 3, and -64 still fits one byte as 127.
  void integer(std::int64_t i) {
    // Zigzag: small magnitudes of either sign take few bytes.
    varint((static_cast<std::uint64_t>(i) << 1) ^ static_cast<std::uint64_t>(i >> 63));
  }

  // Writes seven bits per byte, lowest first, with the top bit set while more follow. 300 becomes
  // AC 02: its low seven bits are 2C, plus the 80 flag, and 300 >> 7 is 2. A full 64-bit value
  // takes ten bytes.
  void varint(std::uint64_t u) {
    while (u >= 0x80) {
      out_.push_back(static_cast<std::uint8_t>(u | 0x80));
      u >>= 7;
    }
    out_.push_back(static_cast<std::uint8_t>(u));
  }

  // Lowest byte first, whatever the machine's own byte order: 0x0102 in four bytes is 02 01 00 00.
  void fixed(std::uint64_t bits, int bytes) {
    for (int i = 0; i < bytes; ++i) out_.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
  }

  ByteArray& out_;
  // An offset and not a pointer, because the buffer may move as it grows.
  std::size_t start_;
  const CodecLimits& limits_;
};

// Walks over bytes it does not own, which must outlive it. Each false return has gone through
// fail(), so error() then tells the reason.
class Reader {
 public:
  Reader(std::span<const std::uint8_t> bytes, const CodecLimits& limits)
      : p_(bytes.data()), end_(bytes.data() + bytes.size()), limits_(limits) {}

  DecodeError error() const { return error_; }
  bool at_end() const { return p_ == end_; }

  // Reads one value and leaves the cursor just behind it. The output is assigned only after the
  // body has been read in full.
  bool value(Variant& out, int depth) {
    std::uint8_t tag = 0;
    if (!byte(tag)) return false;
    switch (tag) {
      case TAG_NIL:
        out = Variant();
        return true;
      case TAG_FALSE:
      case TAG_TRUE:
        out = tag == TAG_TRUE;
        return true;
      case TAG_INT: {
        std::int64_t i = 0;
        if (!integer(i)) return false;
        out = i;
        return true;
      }
      case TAG_FLOAT: {
        std::uint64_t bits = 0;
        if (!fixed(bits, 8)) return false;
        const double d = std::bit_cast<double>(bits);
        // The bits come straight from the input and can spell an infinity or a NaN, so the
        // writer's check has to be repeated.
        if (!std::isfinite(d)) return fail(DecodeError::NOT_FINITE);
        out = d;
        return true;
      }
      case TAG_STRING: {
        std::string s;
        if (!text_body(s)) return false;
        out = std::move(s);
        return true;
      }
      case TAG_VECTOR3: {
        float f[3];
        for (float& c : f) {
          std::uint64_t bits = 0;
          if (!fixed(bits, 4)) return false;
          c = std::bit_cast<float>(static_cast<std::uint32_t>(bits));
          if (!std::isfinite(c)) return fail(DecodeError::NOT_FINITE);
        }
        out = Vector3(f[0], f[1], f[2]);
        return true;
      }
      case TAG_BYTE_ARRAY: {
        std::size_t n = 0;
        if (!count(n, limits_.max_bytes, DecodeError::TOO_LARGE, 1)) return false;
        out = ByteArray(p_, p_ + n);
        p_ += n;
        return true;
      }
      case TAG_INT32_ARRAY: {
        std::size_t n = 0;
        if (!count(n, limits_.max_entries, DecodeError::TOO_MANY_ENTRIES, 4)) return false;
        // The allocation is bounded: count() has confirmed that 4 * n bytes are still in the
        // input.
        Int32Array ints(n);
        for (std::int32_t& i : ints) {
          std::uint64_t bits = 0;
          fixed(bits, 4);  // count() made sure the bytes are there
          i = static_cast<std::int32_t>(static_cast<std::uint32_t>(bits));
        }
        out = std::move(ints);
        return true;
      }
      case TAG_ARRAY: {
        std::size_t n = 0;
        // This check bounds the recursion, so input made of nothing but nested arrays cannot
        // exhaust the stack beyond max_depth levels.
        if (depth >= limits_.max_depth) return fail(DecodeError::TOO_DEEP);
        if (!count(n, limits_.max_entries, DecodeError::TOO_MANY_ENTRIES, 1)) return false;
        // Starts with n default values and decodes into them in place. The smallest element is a
        // lone tag, hence the unit of 1 above.
        Array array(n);
        for (Variant& element : array) {
          if (!value(element, depth + 1)) return false;
        }
        out = std::move(array);
        return true;
      }
      case TAG_DICTIONARY: {
        std::size_t n = 0;
        if (depth >= limits_.max_depth) return fail(DecodeError::TOO_DEEP);
        // A key alone takes at least two bytes, a tag and a number or length, so the unit of 2
        // never refuses a valid count. With 8 bytes left, a count of 5 is refused at once.
        if (!count(n, limits_.max_entries, DecodeError::TOO_MANY_ENTRIES, 2)) return false;
        Dictionary dict;
        for (std::size_t k = 0; k < n; ++k) {
          std::optional<DictKey> key;
          if (!dict_key(key)) return false;
          // A repeated key is an error; neither the first nor the last entry wins.
          if (dict.has(*key)) return fail(DecodeError::BAD_KEY);
          Variant element;
          if (!value(element, depth + 1)) return false;
          dict.set(*key, std::move(element));
        }
        out = std::move(dict);
        return true;
      }
      default:
        return fail(DecodeError::BAD_TAG);
    }
  }

 private:
  // Returns false so that a caller can record the error and leave in one statement.
  bool fail(DecodeError e) {
    error_ = e;
    return false;
  }

  bool byte(std::uint8_t& b) {
    if (p_ == end_) return fail(DecodeError::TRUNCATED);
    b = *p_++;
    return true;
  }

  bool varint(std::uint64_t& u) {
    u = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      std::uint8_t b = 0;
      if (!byte(b)) return false;
      const std::uint64_t part = b & 0x7F;
      // Nine bytes supply 63 bits, so the tenth can add only the last one.
      if (shift == 63 && part > 1) return fail(DecodeError::BAD_TAG);  // past 64 bits
      u |= part << shift;
      if (!(b & 0x80)) return true;
    }
    // Reached when the tenth byte still announces another.
    return fail(DecodeError::BAD_TAG);
  }

  bool integer(std::int64_t& i) {
    std::uint64_t u = 0;
    if (!varint(u)) return false;
    // Undoes the zigzag: the bracket is all ones for odd u and zero for even u. So 5 gives 2 with
    // all bits flipped, which is -3, and 4 gives 2.
    i = static_cast<std::int64_t>((u >> 1) ^ (~(u & 1) + 1));
    return true;
  }

  bool fixed(std::uint64_t& bits, int bytes) {
    // Checked for the whole width up front, so the loop can read without further tests.
    if (end_ - p_ < bytes) return fail(DecodeError::TRUNCATED);
    bits = 0;
    for (int i = 0; i < bytes; ++i) bits |= static_cast<std::uint64_t>(*p_++) << (8 * i);
    return true;
  }

  // A length or count within `max`, whose elements (at least `unit` bytes each) can
  // still be in the input: nothing is allocated for a count that lies.
  bool count(std::size_t& n, std::size_t max, DecodeError over, std::size_t unit) {
    std::uint64_t u = 0;
    if (!varint(u)) return false;
    // Compared in 64 bits, before the narrowing to size_t could cut off high bits.
    if (u > max) return fail(over);
    n = static_cast<std::size_t>(u);
    // Dividing what is left avoids the overflow that n * unit could have. With 10 bytes left and a
    // unit of 4, at most 2 elements pass.
    if (n > static_cast<std::size_t>(end_ - p_) / unit) return fail(DecodeError::TRUNCATED);
    return true;
  }

  // Expects the string tag to be consumed already, so values and dictionary keys can share it.
  bool text_body(std::string& s) {
    std::size_t n = 0;
    if (!count(n, limits_.max_string_bytes, DecodeError::STRING_TOO_LONG, 1)) return false;
    s.assign(reinterpret_cast<const char*>(p_), n);
    p_ += n;
    return utf8_is_valid(s) || fail(DecodeError::BAD_TEXT);
  }

  // Accepts the two kinds of key the writer produces; any other known or unknown tag is BAD_KEY.
  // The key is set only on success.
  bool dict_key(std::optional<DictKey>& key) {
    std::uint8_t tag = 0;
    if (!byte(tag)) return false;
    if (tag == TAG_INT) {
      std::int64_t i = 0;
      if (!integer(i)) return false;
      key = DictKey(i);
      return true;
    }
    if (tag == TAG_STRING) {
      std::string s;
      if (!text_body(s)) return false;
      key = DictKey(std::move(s));
      return true;
    }
    return fail(DecodeError::BAD_KEY);
  }

  const std::uint8_t* p_;
  const std::uint8_t* end_;
  const CodecLimits& limits_;
  DecodeError error_ = DecodeError::NONE;
};

}  // namespace

// Appends to the output and keeps what was there before. On failure the resize drops the partly
// written value.
bool encode_variant(const Variant& value, ByteArray& out, const CodecLimits& limits) {
  const std::size_t size = out.size();
  if (Writer(out, limits).value(value, 0)) return true;
  out.resize(size);
  return false;
}

DecodeError decode_variant(std::span<const std::uint8_t> bytes, Variant& out,
                           const CodecLimits& limits) {
  // The encoder holds its output to the same limit, so both sides need matching limits for every
  // encoded value to be readable.
  if (bytes.size() > limits.max_bytes) return DecodeError::TOO_LARGE;
  Reader reader(bytes, limits);
  // Decoding goes into a local value, so the caller's variant is untouched by any error, including
  // bytes left over after a complete value.
  Variant value;
  if (!reader.value(value, 0)) return reader.error();
  if (!reader.at_end()) return DecodeError::TRAILING_BYTES;
  out = std::move(value);
  return DecodeError::NONE;
}

const char* decode_error_name(DecodeError error) {
  switch (error) {
    case DecodeError::NONE:
      return "none";
    case DecodeError::TRUNCATED:
      return "truncated";
    case DecodeError::TOO_LARGE:
      return "too large";
    case DecodeError::TOO_DEEP:
      return "nested too deep";
    case DecodeError::TOO_MANY_ENTRIES:
      return "too many entries";
    case DecodeError::STRING_TOO_LONG:
      return "string too long";
    case DecodeError::BAD_TAG:
      return "bad tag";
    case DecodeError::BAD_TEXT:
      return "invalid UTF-8";
    case DecodeError::BAD_KEY:
      return "bad dictionary key";
    case DecodeError::NOT_FINITE:
      return "not a finite number";
    case DecodeError::TRAILING_BYTES:
      return "trailing bytes";
  }
  // Reached only for a number that is none of the enumerators.
  return "unknown";
}

}  // namespace eng
