#pragma once
// ConfigFile: an ordered text file of sections with key=value literals.
//
//   [profile]
//
//   name="Игрок"
//
//   [settings]
//
//   fov=75.0
//   third_person=false
//   shadow_quality=3
//
// Values are Variants of type nil (null), bool (true/false), int (decimal), float (shortest
// round-trip decimal with a point: 75.0, 0.85, 1e+20; nan, inf, -inf) and string (double
// quotes with the escapes of escape_text: \" \\ \n \r \t \uXXXX), so no value can break a
// line. Sections and keys keep the order in which they were first set. Keys and section
// names of letters, digits and _ . / - are written bare, others quoted like strings.
//
//   ConfigFile cfg;
//   std::string error;
//   if (!cfg.load(path, &error)) ...            // nothing changed on failure
//   int64_t xp = cfg.get_value("progress", "xp", 0).get_int();
//   cfg.set_value("progress", "xp", 120);
//   if (!cfg.save(path, &error)) log_warning(error);
//
// save() writes a temporary file beside the target, flushes it to disk and renames it over
// the target, so a crash or a failed write leaves either the old file or the new one.
// Reading accepts blank lines anywhere, comment lines starting with ';' or '#', CRLF line
// ends and a UTF-8 byte-order mark; a real beyond a double's range reads as the value it rounds
// to (inf, -inf or zero), so a hand-edited 1e400 costs its reader one key, not the file. Parse
// errors quote the offending text with control characters and broken UTF-8 escaped.

#include "engine/core/variant.h"

#include <string>
#include <string_view>
#include <vector>

namespace eng {

class ConfigFile {
 public:
  // Stores a value; false (and nothing stored) for a type the file cannot hold (vectors,
  // colours, arrays, dictionaries, objects). A nil value erases the key, as erase_key does.
  bool set_value(std::string_view section, std::string_view key, Variant value);
  Variant get_value(std::string_view section, std::string_view key,
                    const Variant& fallback = Variant()) const;
  bool has_section(std::string_view section) const;
  bool has_section_key(std::string_view section, std::string_view key) const;
  std::vector<std::string> get_sections() const;
  std::vector<std::string> get_section_keys(std::string_view section) const;
  void erase_section(std::string_view section);
  // Erasing the last key of a section removes the section.
  void erase_section_key(std::string_view section, std::string_view key);
  void clear() { sections_.clear(); }

  // Replaces the contents with the parsed text. On failure returns false with a message
  // naming the line in *error, and leaves the contents as they were.
  bool parse(std::string_view text, std::string* error = nullptr);
  bool load(const std::string& path, std::string* error = nullptr);
  std::string to_text() const;
  // Crash-safe write (see above); on failure returns false with the system's reason in
  // *error, and the file at path is untouched.
  bool save(const std::string& path, std::string* error = nullptr) const;

 private:
  struct Section {
    std::string name;
    Dictionary values;  // string keys only
  };
  const Section* find(std::string_view section) const;
  Section* find(std::string_view section);

  std::vector<Section> sections_;
};

}  // namespace eng
