/*
 * Keeps named Variants in one ordered map and reads them back with a type check. The typed getters
 * look a name up once and return the caller's fallback when it is missing or holds the wrong kind
 * of value, so reading never inserts an entry.
 */
#include "engine/core/project_settings.h"

#include <limits>

namespace eng {

ProjectSettings& ProjectSettings::get() {
  static ProjectSettings settings;
  return settings;
}

void ProjectSettings::set(std::string_view name, Variant value) {
  auto it = values_.find(name);
  if (it == values_.end())
    values_.emplace(std::string(name), std::move(value));
  else
    it->second = std::move(value);
}

void ProjectSettings::clear(std::string_view name) {
  if (auto it = values_.find(name); it != values_.end()) values_.erase(it);
}

bool ProjectSettings::has(std::string_view name) const { return values_.find(name) != values_.end(); }

Variant ProjectSettings::get_value(std::string_view name, const Variant& fallback) const {
  auto it = values_.find(name);
  // The fallback covers only a missing name here; a stored value is returned whatever its type.
  return it == values_.end() ? fallback : it->second;
}

std::int64_t ProjectSettings::get_int(std::string_view name, std::int64_t fallback) const {
  auto it = values_.find(name);
  return it == values_.end() || !it->second.is_number() ? fallback : it->second.get_int(fallback);
}

double ProjectSettings::get_float(std::string_view name, double fallback) const {
  auto it = values_.find(name);
  return it == values_.end() || !it->second.is_number() ? fallback
                                                         : it->second.get_float(fallback);
}

bool ProjectSettings::get_bool(std::string_view name, bool fallback) const {
  auto it = values_.find(name);
  // Numbers do not count as booleans: a stored 1 reads as the fallback.
  return it == values_.end() || !it->second.is<bool>() ? fallback : it->second.get_bool(fallback);
}

Vector2i ProjectSettings::window_base_size() const {
  const auto component = [this](std::string_view name, int fallback) {
    const std::int64_t value = get_int(name, fallback);
    // Checked in 64 bits before narrowing, so 3000000000 falls back instead of wrapping. Each
    // component is judged alone: a width of 1920 with no height gives 1920x720.
    return value < 1 || value > std::numeric_limits<int>::max() ? fallback
                                                                : static_cast<int>(value);
  };
  return {component(WINDOW_WIDTH, DEFAULT_WINDOW_BASE_SIZE.x),
          component(WINDOW_HEIGHT, DEFAULT_WINDOW_BASE_SIZE.y)};
}

}  // namespace eng
