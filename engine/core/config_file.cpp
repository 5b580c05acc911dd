/*
 * Keeps settings as sections of keys and values and converts them to and from a line-based text.
 * Parsing fills a separate ConfigFile and takes over its sections once every line has been read,
 * so bad input leaves the current values alone. Saving writes the text to a temporary file and
 * renames it over the target. Nil stands for an absent key throughout, and a section exists only
 * while it has at least one key.
 */
#include "engine/core/config_file.h"

#if defined(__EMSCRIPTEN__)
#include "engine/core/web_storage.h"
#endif

#include "engine/core/float_chars.h"
#include "engine/core/text.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>

#include <fcntl.h>
#include <unistd.h>

namespace eng {

namespace {

// These are the types that `literal` can write and LineReader::value can read back. Nil is not
// among them: set_value deals with it before asking.
bool is_storable(const Variant& v) {
  using T = Variant::Type;
  const T t = v.type();
  return t == T::BOOL || t == T::INT || t == T::FLOAT || t == T::STRING;
}

// Names that can stand unquoted in the file. Characters that mean something to the parser, such as
// '=', ']', '#' and blanks, are left out, so `my key` is written in quotes. An empty name needs
// quotes too, because the parser refuses an empty bare key.
bool is_bare_name(std::string_view name) {
  if (name.empty()) return false;
  for (const char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '_' || c == '.' || c == '/' || c == '-';
    if (!ok) return false;
  }
  return true;
}

std::string encode_name(std::string_view name) {
  return is_bare_name(name) ? std::string(name) : quote_text(name);
}

std::string literal(const Variant& v) {
  switch (v.type()) {
    case Variant::Type::BOOL:
      return v.get_bool() ? "true" : "false";
    case Variant::Type::INT:
      return std::to_string(v.get_int());
    case Variant::Type::FLOAT:
      return float_to_text(v.get_float());
    case Variant::Type::STRING:
      return quote_text(*v.get_if<std::string>());
    // Stored values do not get here, since set_value and parse let in just the four types above.
    default:
      return "null";
  }
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Text from the file as an error message shows it: control characters and bytes that are no
// valid UTF-8 escaped (\n, \u001B, \xFF), at most kShownCharacters characters, so a damaged or
// binary file cannot put raw bytes into the log.
constexpr std::size_t kShownCharacters = 64;

std::string shown(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  std::size_t characters = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    // Counts decoded characters, not bytes; the ellipsis appears when a 65th character begins.
    if (characters++ == kShownCharacters) {
      out += "…";
      break;
    }
    std::size_t size = 0;
    const char32_t cp = utf8_decode_at(text, pos, &size);
    const std::string_view bytes = text.substr(pos, size);
    pos += size;
    // The decoder also returns the replacement character for malformed bytes. Comparing with its
    // own encoding, EF BF BD, tells a real one in the text, which is shown as it is, from a bad
    // byte such as 0xFF, which is shown as \xFF.
    if (cp == REPLACEMENT_CHARACTER && bytes != "\xEF\xBF\xBD") {
      const auto b = static_cast<unsigned char>(bytes[0]);
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 15];
    } else if (cp < 0x20 || cp == 0x7f) {
      out += escape_text(bytes);
    } else {
      out += bytes;
    }
  }
  return out;
}

// A real, also one with more exponent than a double holds: that reads as the value it rounds
// to (an infinity, or zero), so the reader can drop that one key instead of the whole file.
std::optional<double> parse_real(std::string_view word) {
  if (const auto f = parse_float(word)) return f;
  std::string_view digits = word;
  const bool negative = digits.starts_with('-');
  if (negative || digits.starts_with('+')) digits.remove_prefix(1);
  // A digit or a point must follow the sign, which keeps out words such as `infinity` that the
  // number functions would otherwise read.
  if (digits.empty() || !((digits[0] >= '0' && digits[0] <= '9') || digits[0] == '.')) {
    return std::nullopt;
  }
  double unused = 0.0;
  const char* end = digits.data() + digits.size();
  const auto [ptr, ec] = float_from_chars(digits.data(), end, unused);
  // Passes on just those numbers that were read to their end and are out of range; `1e999x` fails
  // because reading stops before the x.
  if (ec != std::errc::result_out_of_range || ptr != end) return std::nullopt;
  // from_chars leaves the value alone when out of range; strtod rounds it (HUGE_VAL or zero).
  const std::string terminated(digits);
  // strtod needs a terminated string, which a view into the line is not. `-1e999` arrives here as
  // `1e999`, becomes infinity and gets its sign back below; `1e-999` becomes zero.
  const double rounded = std::strtod(terminated.c_str(), nullptr);
  return negative ? -rounded : rounded;
}

// One line of the file being read, consumed from the front.
class LineReader {
 public:
  explicit LineReader(std::string_view line) : rest_(line) {}

  std::string_view rest() const { return rest_; }
  void skip_blanks() {
    // With nothing but blanks left the search returns npos; the min turns that into the view's
    // size, so substr gives an empty view instead of throwing.
    rest_ = rest_.substr(std::min(rest_.find_first_not_of(" \t"), rest_.size()));
  }
  bool at_end() const { return rest_.empty(); }
  char peek() const { return rest_.empty() ? '\0' : rest_.front(); }
  // At the end of the line peek gives '\0', which is none of the characters asked for in this
  // file, so remove_prefix is not reached on an empty view.
  bool consume(char c) {
    if (peek() != c) return false;
    rest_.remove_prefix(1);
    return true;
  }

  // A quoted string starting at the opening quote; false with *error on bad input.
  bool quoted(std::string* out, std::string* error) {
    // Callers have already seen the quote with peek, so there is a character to drop. Text is
    // appended to *out, which must start empty, and after a failure *out holds the part read so
    // far.
    rest_.remove_prefix(1);
    while (true) {
      if (rest_.empty()) return fail(error, "unterminated string");
      const char c = rest_.front();
      rest_.remove_prefix(1);
      if (c == '"') return true;
      if (c != '\\') {
        *out += c;
        continue;
      }
      if (rest_.empty()) return fail(error, "unterminated string");
      const char e = rest_.front();
      rest_.remove_prefix(1);
      switch (e) {
        case '"':
          *out += '"';
          break;
        case '\\':
          *out += '\\';
          break;
        case 'n':
          *out += '\n';
          break;
        case 'r':
          *out += '\r';
          break;
        case 't':
          *out += '\t';
          break;
        case 'u': {
          char32_t cp;
          if (!hex4(&cp)) return fail(error, "bad \\u escape");
          if (cp >= 0xD800 && cp <= 0xDBFF) {  // a surrogate pair spelled as two escapes
            char32_t low;
            if (!(consume('\\') && consume('u') && hex4(&low) && low >= 0xDC00 && low <= 0xDFFF)) {
              return fail(error, "bad \\u escape");
            }
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            // A low half without a high half before it is no character and has no valid UTF-8
            // form.
            return fail(error, "bad \\u escape");
          }
          utf8_append(*out, cp);
          break;
        }
        default:
          return fail(error, "unknown escape \\" + shown(std::string_view(&e, 1)));
      }
    }
  }

  // A literal filling the rest of the line.
  bool value(Variant* out, std::string* error) {
    skip_blanks();
    if (peek() == '"') {
      std::string s;
      if (!quoted(&s, error)) return false;
      skip_blanks();
      if (!at_end()) return fail(error, "unexpected text after the value");
      *out = Variant(std::move(s));
      return true;
    }
    const std::string_view word = trim_blanks(rest_);
    rest_ = {};
    // The fixed words are compared before the number test below, because `true` and `false`
    // contain an 'e' and would be taken for reals.
    if (word == "true")
      *out = Variant(true);
    else if (word == "false")
      *out = Variant(false);
    else if (word == "null")
      *out = Variant();
    else if (word == "nan")
      *out = Variant(std::numeric_limits<double>::quiet_NaN());
    else if (word == "inf")
      *out = Variant(std::numeric_limits<double>::infinity());
    else if (word == "-inf")
      *out = Variant(-std::numeric_limits<double>::infinity());
    else if (word.find_first_of(".eE") == std::string_view::npos) {
      // The spelling decides the type: `42` is an INT, while `42.0` and `4e1` are FLOATs. A word
      // that is no number fails, and the whole parse with it.
      const auto i = parse_int(word);
      if (!i) return fail(error, "bad value '" + shown(word) + "'");
      *out = Variant(*i);
    } else {
      const auto f = parse_real(word);
      if (!f) return fail(error, "bad value '" + shown(word) + "'");
      *out = Variant(*f);
    }
    return true;
  }

 private:
  // Consumes the four digits only if all of them are valid, and leaves *cp alone otherwise.
  bool hex4(char32_t* cp) {
    if (rest_.size() < 4) return false;
    char32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      const int h = hex_value(rest_[static_cast<std::size_t>(i)]);
      if (h < 0) return false;
      v = (v << 4) | static_cast<char32_t>(h);
    }
    rest_.remove_prefix(4);
    *cp = v;
    return true;
  }

  // Writes through `error` unchecked, so callers must pass a real string; parse does so even when
  // its own caller gave none.
  static bool fail(std::string* error, std::string message) {
    *error = std::move(message);
    return false;
  }

  std::string_view rest_;
};

// Takes the error number as an argument because cleanup calls can change errno before the message
// is built.
std::string system_error(const std::string& what, const std::string& path, int err) {
  return what + " " + path + ": " + std::strerror(err);
}

}  // namespace

// Section names are unique, since a section is added only after this search has failed, so the
// first match is the one.
const ConfigFile::Section* ConfigFile::find(std::string_view section) const {
  for (const Section& s : sections_) {
    if (s.name == section) return &s;
  }
  return nullptr;
}

// The pointer leads into the vector and is valid until a section is added or erased.
ConfigFile::Section* ConfigFile::find(std::string_view section) {
  for (Section& s : sections_) {
    if (s.name == section) return &s;
  }
  return nullptr;
}

// Setting nil removes the key and counts as success, even if there was none. Other types that
// cannot be stored return false and change nothing.
bool ConfigFile::set_value(std::string_view section, std::string_view key, Variant value) {
  if (value.is_nil()) {
    erase_section_key(section, key);
    return true;
  }
  if (!is_storable(value)) return false;
  Section* s = find(section);
  // The section is created after the type check, so a refused value cannot leave an empty section
  // behind.
  if (!s) s = &sections_.emplace_back(Section{std::string(section), {}});
  s->values.set(DictKey(key), std::move(value));
  return true;
}

// A missing section and a missing key both give the fallback. The result is a copy, so later
// changes to the file do not affect it.
Variant ConfigFile::get_value(std::string_view section, std::string_view key,
                              const Variant& fallback) const {
  const Section* s = find(section);
  if (!s) return fallback;
  const Variant* v = s->values.find(DictKey(key));
  return v ? *v : fallback;
}

bool ConfigFile::has_section(std::string_view section) const { return find(section) != nullptr; }

bool ConfigFile::has_section_key(std::string_view section, std::string_view key) const {
  const Section* s = find(section);
  return s && s->values.has(DictKey(key));
}

std::vector<std::string> ConfigFile::get_sections() const {
  std::vector<std::string> names;
  for (const Section& s : sections_) names.push_back(s.name);
  return names;
}

std::vector<std::string> ConfigFile::get_section_keys(std::string_view section) const {
  std::vector<std::string> keys;
  if (const Section* s = find(section)) {
    for (const auto& e : s->values) keys.push_back(e.key.as_string());
  }
  return keys;
}

void ConfigFile::erase_section(std::string_view section) {
  std::erase_if(sections_, [&](const Section& s) { return s.name == section; });
}

void ConfigFile::erase_section_key(std::string_view section, std::string_view key) {
  Section* s = find(section);
  if (!s) return;
  s->values.erase(DictKey(key));
  // The last key takes its section with it, so has_section is false afterwards. `s` points at the
  // erased element from here on and must not be used again.
  if (s->values.empty()) erase_section(section);
}

// `error` may be null. On failure it receives the number of the offending line, counted from 1,
// and the reason.
bool ConfigFile::parse(std::string_view text, std::string* error) {
  ConfigFile result;
  std::string local_error;
  std::string* err = error ? error : &local_error;
  // A UTF-8 byte order mark would otherwise become part of the first line and hide its '['.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);

  Section* current = nullptr;
  std::size_t line_no = 0;
  // Empty text still gets one pass, over an empty line, and parses as no sections.
  while (!text.empty() || line_no == 0) {
    ++line_no;
    const std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    // Lines may end in CR LF. The CR is not a blank to trim_blanks, so it has to go before the
    // trimming.
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = trim_blanks(line);
    auto fail = [&](const std::string& what) {
      *err = "line " + std::to_string(line_no) + ": " + what;
      return false;
    };
    // Comments take a whole line: a ';' or '#' behind a value does not start one.
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;

    LineReader reader(line);
    if (reader.consume('[')) {
      reader.skip_blanks();
      std::string name;
      if (reader.peek() == '"') {
        std::string why;
        if (!reader.quoted(&name, &why)) return fail(why);
        reader.skip_blanks();
        if (!reader.consume(']')) return fail("expected ']'");
      } else {
        // An unquoted name runs to the first ']', so a name that contains one has to be quoted.
        const std::string_view rest = reader.rest();
        const std::size_t close = rest.find(']');
        if (close == std::string_view::npos) return fail("expected ']'");
        name = std::string(trim_blanks(rest.substr(0, close)));
        reader = LineReader(rest.substr(close + 1));
      }
      reader.skip_blanks();
      if (!reader.at_end()) return fail("unexpected text after the section name");
      // A header that appears again continues the earlier section. The vector grows only here,
      // where `current` is assigned anew, so the pointer stays valid for the key lines that
      // follow.
      current = result.find(name);
      if (!current) current = &result.sections_.emplace_back(Section{name, {}});
      continue;
    }

    std::string key;
    if (reader.peek() == '"') {
      std::string why;
      if (!reader.quoted(&key, &why)) return fail(why);
      reader.skip_blanks();
      if (!reader.consume('=')) return fail("expected '=' after the key");
    } else {
      // The first '=' splits the line; later ones belong to the value, as in `a="x=y"`. A quoted
      // key may contain '=' because the branch above reads it to its closing quote.
      const std::size_t eq = line.find('=');
      if (eq == std::string_view::npos) return fail("expected key=value");
      key = std::string(trim_blanks(line.substr(0, eq)));
      if (key.empty()) return fail("empty key");
      reader = LineReader(line.substr(eq + 1));
    }
    if (!current) return fail("key '" + shown(key) + "' outside a section");
    Variant value;
    std::string why;
    if (!reader.value(&value, &why)) return fail(why);
    // `key=null` takes back a value that an earlier line gave the same key.
    if (value.is_nil()) {
      current->values.erase(DictKey(key));
    } else {
      current->values.set(DictKey(key), std::move(value));
    }
  }
  // Drops headers without keys, as erase_section_key does, so a parsed file follows the same rule
  // as an edited one.
  std::erase_if(result.sections_, [](const Section& s) { return s.values.empty(); });
  sections_ = std::move(result.sections_);
  return true;
}

bool ConfigFile::load(const std::string& path, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = system_error("cannot open", path, errno);
    return false;
  }
  std::ostringstream buffer;
  // For an empty file this sets the fail bit of `buffer`, not of `in`, so the check below lets it
  // through and it loads as no sections.
  buffer << in.rdbuf();
  if (in.bad()) {
    if (error) *error = system_error("cannot read", path, errno);
    return false;
  }
  std::string why;
  if (!parse(buffer.str(), &why)) {
    if (error) *error = path + ": " + why;
    return false;
  }
  return true;
}

// Names are quoted where parse needs it. An INT `volume` of 3 in section `audio` gives `[audio]`,
// an empty line and `volume=3`; a further empty line separates sections.
std::string ConfigFile::to_text() const {
  std::string out;
  for (const Section& s : sections_) {
    if (!out.empty()) out += '\n';
    out += '[';
    out += encode_name(s.name);
    out += "]\n\n";
    for (const auto& e : s.values) {
      out += encode_name(e.key.as_string());
      out += '=';
      out += literal(e.value);
      out += '\n';
    }
  }
  return out;
}

// The temporary file lies beside the target, so the rename stays within one directory and swaps
// the file in one step. Failures up to and including the rename remove the temporary file and
// leave the old one in place.
bool ConfigFile::save(const std::string& path, std::string* error) const {
  auto fail = [&](const std::string& message) {
    if (error) *error = message;
    return false;
  };
  const std::string text = to_text();
  const std::string temp = path + ".tmp";

  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return fail(system_error("cannot create", temp, errno));
  std::size_t written = 0;
  // write may accept fewer bytes than it was given, so the loop goes on from what has been
  // written. A call interrupted by a signal is repeated.
  while (written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // errno is saved before close and unlink can change it. A write that returns 0 sets no
      // errno, so EIO is reported for it.
      const int err = n < 0 ? errno : EIO;
      ::close(fd);
      ::unlink(temp.c_str());
      return fail(system_error("cannot write", temp, err));
    }
    written += static_cast<std::size_t>(n);
  }
  // The data must be on disk before the rename makes it the file.
  if (::fsync(fd) != 0) {
    const int err = errno;
    ::close(fd);
    ::unlink(temp.c_str());
    return fail(system_error("cannot flush", temp, err));
  }
  // close can still report a write error, so it is checked before the rename. The descriptor is
  // not closed a second time after a failure.
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    return fail(system_error("cannot close", temp, err));
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    return fail(system_error("cannot replace", path, err));
  }
  // Make the rename itself durable; a failure here no longer risks the file's contents.
  const std::size_t slash = path.rfind('/');
  // `game.cfg` gives `.`, `/game.cfg` gives `/`, and `/home/game.cfg` gives `/home`.
  const std::string dir =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  const int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd >= 0) {
    ::fsync(dir_fd);
    ::close(dir_fd);
  }
#if defined(__EMSCRIPTEN__)
  persist_user_data();  // a page's files last only once they are back in its storage
#endif
  return true;
}

}  // namespace eng
