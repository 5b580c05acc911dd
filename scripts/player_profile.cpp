/*
 * Keeps the player's progress, records, loadout and settings in memory and moves them to and from
 * a sectioned config file in the user data folder. Loading checks values one by one, so a mistyped
 * setting keeps its current value without spoiling its neighbours. A file that cannot be parsed is
 * renamed aside; until that succeeds, _bad_file_in_place stops saving from overwriting it. The
 * record, skin and experience methods change memory only, so their results reach the disk when
 * save_to_disk() runs.
 */
#include "scripts/player_profile.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>
#include <system_error>

#include "engine/core/config_file.h"
#include "engine/core/log.h"
#include "engine/core/os.h"
#include "engine/core/text.h"
#include "scripts/crosshair_colors.h"
#include "scripts/ranks.h"
#include "scripts/screen_resolution.h"

namespace fs = std::filesystem;

namespace {

// How many damaged files are kept side by side before the newest is refused a place.
constexpr int kMaxBadCopies = 99;

// Reads of hand-editable values. A value of another type counts as missing; an int takes a
// finite float (truncated toward zero), a float takes an int; non-finite numbers are dropped.
std::optional<std::int64_t> read_int(const eng::Variant& v) {
  if (v.is<std::int64_t>()) return *v.get_if<std::int64_t>();
  if (v.is<double>() && std::isfinite(*v.get_if<double>())) return v.get_int();
  return std::nullopt;
}

std::optional<double> read_float(const eng::Variant& v) {
  if (!v.is_number()) return std::nullopt;
  const double d = v.get_float();
  if (!std::isfinite(d)) return std::nullopt;
  return d;
}

std::optional<bool> read_bool(const eng::Variant& v) {
  if (const bool* b = v.get_if<bool>()) return *b;
  return std::nullopt;
}

std::optional<std::string> read_text(const eng::Variant& v) {
  if (const std::string* s = v.get_if<std::string>()) return *s;
  return std::nullopt;
}

// Clamps in 64 bits before narrowing, so 5000000000 in the file becomes the upper limit instead of
// wrapping to an unrelated int.
int clamp_int(std::int64_t value, int lo, int hi) {
  return static_cast<int>(std::clamp<std::int64_t>(value, lo, hi));
}

constexpr int kIntMax = std::numeric_limits<int>::max();

// Readers bound to one file; each leaves its target alone when the key is missing or unusable.
class Reader {
 public:
  explicit Reader(const eng::ConfigFile& cfg) : cfg_(cfg) {}

  eng::Variant value(std::string_view section, std::string_view key) const {
    return cfg_.get_value(section, key);
  }
  bool has(std::string_view section, std::string_view key) const {
    return cfg_.has_section_key(section, key);
  }

  void clamped(std::string_view section, std::string_view key, double lo, double hi,
               double& out) const {
    // A number out of range is pulled to the nearest limit, not ignored: 1.7 for a range of 0 to 1
    // gives 1.0.
    if (const auto f = read_float(value(section, key))) out = std::clamp(*f, lo, hi);
  }
  void clamped(std::string_view section, std::string_view key, int lo, int hi, int& out) const {
    if (const auto i = read_int(value(section, key))) out = clamp_int(*i, lo, hi);
  }
  void flag(std::string_view section, std::string_view key, bool& out) const {
    if (const auto b = read_bool(value(section, key))) out = *b;
  }
  void text(std::string_view section, std::string_view key, std::string& out) const {
    if (auto s = read_text(value(section, key))) out = std::move(*s);
  }
  // A text that must be one of `allowed`; anything else present becomes `fallback`.
  template <std::size_t N>
  void choice(std::string_view section, std::string_view key,
              const std::array<std::string_view, N>& allowed, std::string_view fallback,
              std::string& out) const {
    if (!has(section, key)) return;
    // Unlike text(), a present value of the wrong kind does not keep the old setting; it ends up
    // as the fallback.
    const std::string s = value(section, key).get_string();
    out = std::find(allowed.begin(), allowed.end(), s) != allowed.end() ? s : std::string(fallback);
  }
  // The positive entries of a section, in file order.
  void positive_ints(std::string_view section, ProfileTable<int>& out) const {
    // The file replaces the table instead of merging into it, so a missing section leaves it
    // empty.
    out.clear();
    for (const std::string& key : cfg_.get_section_keys(section)) {
      const auto i = read_int(value(section, key));
      if (i && *i > 0) out.set(key, clamp_int(*i, 1, kIntMax));
    }
  }
  void positive_floats(std::string_view section, ProfileTable<double>& out) const {
    out.clear();
    for (const std::string& key : cfg_.get_section_keys(section)) {
      const auto f = read_float(value(section, key));
      if (f && *f > 0.0) out.set(key, *f);
    }
  }

 private:
  // Only a reference, so the config must outlive the reader.
  const eng::ConfigFile& cfg_;
};

bool path_exists(const fs::path& path) {
  std::error_code ec;
  // Looks at the link itself and not at its target, so a dangling link still counts as a taken
  // name.
  return fs::exists(fs::symlink_status(path, ec));
}

}  // namespace

std::string PlayerProfile::file_path() {
  return (fs::path(eng::os().get_user_data_dir()) / FILE_NAME).string();
}

void PlayerProfile::load_from_disk() {
  const std::string path = file_path();
  if (!path_exists(path)) return;  // first run: the defaults, and the first save makes the file

  eng::ConfigFile cfg;
  std::string error;
  if (!cfg.load(path, &error)) {
    // Raised before the rename is tried, because _keep_bad_file() lowers it on success. After a
    // failure it stays up and save_to_disk() tries again.
    _bad_file_in_place = true;
    std::string kept_as;
    std::string why;
    if (_keep_bad_file(&kept_as, &why)) {
      eng::log_warning(
          eng::sprintf("PlayerProfile: файл профиля не прочитан (%s) и сохранён как %s; "
                       "профиль начат заново.",
                       error, kept_as));
    } else {
      eng::log_warning(
          eng::sprintf("PlayerProfile: файл профиля не прочитан (%s) и не отложен (%s); "
                       "профиль не будет записан поверх него.",
                       error, why));
    }
    return;
  }

  const Reader r(cfg);
  // Goes through the setter so that a hand-edited name gets the same trimming and length limit as
  // a typed one.
  if (const auto name = read_text(r.value("profile", "name"))) set_player_name(*name);
  // Unlike the settings, missing or unusable experience becomes 0 here, and so does a negative
  // amount.
  xp = std::max<std::int64_t>(read_int(r.value("progress", "xp")).value_or(0), 0);

  // The presence of the section decides, not its contents. Without it, a single old value such as
  // best_kills = 42 becomes the record of LEGACY_RECORD_MAP; with it, the old key is ignored.
  if (cfg.has_section("records")) {
    r.positive_ints("records", best_kills_by_map);
  } else {
    best_kills_by_map.clear();
    const auto legacy = read_int(r.value("profile", "best_kills"));
    if (legacy && *legacy > 0)
      best_kills_by_map.set(LEGACY_RECORD_MAP, clamp_int(*legacy, 1, kIntMax));
  }
  r.positive_ints("wave_records", best_wave_by_map);
  r.positive_floats("arms_records", best_arms_time_by_map);

  r.text("loadout", "map", map_id);
  // Only negative slots are corrected here; the upper limit is that of int, not the number of
  // weapons.
  r.clamped("loadout", "weapon_slot", 0, kIntMax, weapon_slot);
  r.text("loadout", "outfit", outfit_id);
  r.choice("loadout", "enemies", std::array{ENEMY_MERCS, ENEMY_ROBOTS}, ENEMY_MERCS, enemy_kind);
  r.choice("loadout", "mode", BATTLE_MODES, MODE_ENDLESS, battle_mode);

  weapon_skins.clear();
  for (const std::string& weapon : cfg.get_section_keys("skins")) {
    // Entries that are not text are skipped, and get_weapon_skin() then answers with its default
    // for that weapon.
    if (const auto skin = read_text(r.value("skins", weapon))) weapon_skins.set(weapon, *skin);
  }

  r.clamped("settings", "mouse_sensitivity", SENSITIVITY_MIN, SENSITIVITY_MAX, mouse_sensitivity);
  r.clamped("settings", "fov", FOV_MIN, FOV_MAX, fov);
  r.flag("settings", "third_person", third_person);
  r.clamped("settings", "mobile_ui", 0, 2, mobile_ui);
  r.clamped("settings", "touch_button_scale", TOUCH_BUTTON_SCALE_MIN, TOUCH_BUTTON_SCALE_MAX,
            touch_button_scale);
  r.clamped("settings", "touch_button_transparency", TOUCH_BUTTON_TRANSPARENCY_MIN,
            TOUCH_BUTTON_TRANSPARENCY_MAX, touch_button_transparency);
  if (const auto color = read_text(r.value("settings", "crosshair_color"))) {
    // An unknown colour name is dropped here, so the current choice stays.
    if (CrosshairColors::find_color(*color)) crosshair_color = *color;
  }
  r.clamped("settings", "crosshair_size", CROSSHAIR_SIZE_MIN, CROSSHAIR_SIZE_MAX, crosshair_size);
  r.clamped("settings", "crosshair_opacity", CROSSHAIR_OPACITY_MIN, 1.0, crosshair_opacity);
  r.clamped("settings", "master_volume", 0.0, 1.0, master_volume);
  // Relies on OFF and HIGH being the lowest and highest quality numbers.
  r.clamped("settings", "shadow_quality", OFF, HIGH, shadow_quality);
  r.flag("settings", "show_stats", show_stats);
  r.flag("settings", "fullscreen", fullscreen);
  if (r.has("settings", "resolution")) {
    // Parsing and writing back stores the text in the one form that to_text() produces, whatever
    // spelling the file used.
    resolution = ScreenResolution::to_text(
        ScreenResolution::parse(r.value("settings", "resolution").get_string()));
  }

  r.flag("net", "enabled", net_enabled);
  if (const auto server = read_text(r.value("net", "server"))) server_url = eng::trim(*server);
}

void PlayerProfile::save_to_disk() {
  std::string error;
  // The unreadable file from loading is still in place, so it gets another chance to be moved
  // aside. If that fails, nothing is written: losing this save is preferred to destroying the old
  // data.
  if (_bad_file_in_place) {
    std::string kept_as;
    if (!_keep_bad_file(&kept_as, &error)) {
      eng::log_warning(eng::sprintf("PlayerProfile: не удалось сохранить профиль: %s",
                                    "прежний файл не прочитан и не отложен (" + error + ")"));
      return;
    }
    // Empty when the file had vanished in the meantime, and then there is no copy to report.
    if (!kept_as.empty()) {
      eng::log_warning(
          eng::sprintf("PlayerProfile: непрочитанный файл профиля сохранён как %s.", kept_as));
    }
  }

  // Starts from an empty config, so keys not set below disappear from the file. That is how the
  // old best_kills value gives way to the records section.
  eng::ConfigFile cfg;
  cfg.set_value("profile", "name", player_name);
  cfg.set_value("progress", "xp", xp);
  // Entries are written one per map, so an empty table writes nothing to its section.
  for (const auto& [map, kills] : best_kills_by_map) cfg.set_value("records", map, kills);
  for (const auto& [map, wave] : best_wave_by_map) cfg.set_value("wave_records", map, wave);
  for (const auto& [map, seconds] : best_arms_time_by_map)
    cfg.set_value("arms_records", map, seconds);
  cfg.set_value("loadout", "map", map_id);
  cfg.set_value("loadout", "weapon_slot", weapon_slot);
  cfg.set_value("loadout", "outfit", outfit_id);
  cfg.set_value("loadout", "enemies", enemy_kind);
  cfg.set_value("loadout", "mode", battle_mode);
  for (const auto& [weapon, skin] : weapon_skins) cfg.set_value("skins", weapon, skin);
  cfg.set_value("settings", "mouse_sensitivity", mouse_sensitivity);
  cfg.set_value("settings", "fov", fov);
  cfg.set_value("settings", "third_person", third_person);
  cfg.set_value("settings", "mobile_ui", mobile_ui);
  cfg.set_value("settings", "touch_button_scale", touch_button_scale);
  cfg.set_value("settings", "touch_button_transparency", touch_button_transparency);
  cfg.set_value("settings", "crosshair_color", crosshair_color);
  cfg.set_value("settings", "crosshair_size", crosshair_size);
  cfg.set_value("settings", "crosshair_opacity", crosshair_opacity);
  cfg.set_value("settings", "master_volume", master_volume);
  cfg.set_value("settings", "shadow_quality", shadow_quality);
  cfg.set_value("settings", "show_stats", show_stats);
  cfg.set_value("settings", "fullscreen", fullscreen);
  cfg.set_value("settings", "resolution", resolution);
  cfg.set_value("net", "enabled", net_enabled);
  cfg.set_value("net", "server", server_url);

  // A failed write is only logged; the values in memory stay and a later save can still store
  // them.
  if (!cfg.save(file_path(), &error)) {
    eng::log_warning(eng::sprintf("PlayerProfile: не удалось сохранить профиль: %s", error));
  }
}

// Returns true when the path is free for a new file, either because the damaged one was renamed or
// because it is gone; only a rename fills kept_as. On false, error holds the reason and the file
// has not been moved.
bool PlayerProfile::_keep_bad_file(std::string* kept_as, std::string* error) {
  const std::string path = file_path();
  if (!path_exists(path)) {  // gone meanwhile: nothing left to protect
    _bad_file_in_place = false;
    return true;
  }
  for (int n = 1; n <= kMaxBadCopies; ++n) {
    // The first copy gets the plain suffix and later ones a number from 2 to 99, so the search
    // starts again from the lowest free name each time.
    std::string kept = path + std::string(BAD_FILE_SUFFIX);
    if (n > 1) kept += "." + std::to_string(n);
    // The check is needed because a rename may silently replace an existing file.
    if (path_exists(kept)) continue;  // an older damaged file: never replaced
    std::error_code ec;
    fs::rename(path, kept, ec);
    if (ec) {
      *error = ec.message();
      return false;
    }
    // Lowered only after the rename has worked, since this is what allows saving again.
    _bad_file_in_place = false;
    *kept_as = kept;
    return true;
  }
  *error = "нет свободного имени для копии";
  return false;
}

eng::Vector2i PlayerProfile::get_resolution() const { return ScreenResolution::parse(resolution); }

eng::Color PlayerProfile::get_crosshair_color() const {
  const eng::Color* color = CrosshairColors::find_color(crosshair_color);
  // Covers a name that is not in the palette, so the crosshair gets a colour in any case.
  return color ? *color : CrosshairColors::COLORS[0].color;
}

void PlayerProfile::set_player_name(std::string_view value) {
  // Control characters go first, so that spaces hidden behind them are trimmed as well. A name
  // with nothing left becomes DEFAULT_NAME.
  std::string name = eng::utf8_left(eng::trim(eng::strip_control(value)), MAX_NAME_LENGTH);
  player_name = name.empty() ? std::string(DEFAULT_NAME) : std::move(name);
}

int PlayerProfile::get_best_kills_overall() const {
  int best = 0;
  for (const auto& [map, kills] : best_kills_by_map) best = std::max(best, kills);
  return best;
}

bool PlayerProfile::submit_kills(std::string_view map, int kills) {
  // Equalling the record is not enough. The result tells the caller whether a new record was
  // stored, and an empty map id is refused.
  if (map.empty() || kills <= get_best_kills(map)) return false;
  best_kills_by_map.set(map, kills);
  return true;
}

bool PlayerProfile::submit_wave(std::string_view map, int wave) {
  if (map.empty() || wave <= get_best_wave(map)) return false;
  best_wave_by_map.set(map, wave);
  return true;
}

bool PlayerProfile::submit_arms_time(std::string_view map, double seconds) {
  if (map.empty() || !std::isfinite(seconds) || seconds <= 0.0) return false;
  // Here lower is better, so a missing record cannot stand as 0, which no time could beat; the
  // pointer tells the first result apart. With 95.2 stored, another 95.2 is refused and 90.0
  // replaces it.
  const double* best = best_arms_time_by_map.find(map);
  if (best && !(seconds < *best)) return false;
  best_arms_time_by_map.set(map, seconds);
  return true;
}

std::string PlayerProfile::get_weapon_skin(std::string_view weapon_id) const {
  const std::string* skin = weapon_skins.find(weapon_id);
  return skin ? *skin : std::string("factory");
}

void PlayerProfile::set_weapon_skin(std::string_view weapon_id, std::string_view skin_id) {
  // The skin id is stored as given, without a check that such a skin exists.
  weapon_skins.set(weapon_id, std::string(skin_id));
}

int PlayerProfile::get_rank() const { return Ranks::index_for(xp); }

// Returns how many ranks were gained, so going from rank 3 to rank 5 gives 2. Zero and negative
// amounts change nothing.
int PlayerProfile::add_xp(std::int64_t amount) {
  if (amount <= 0) return 0;
  const int before = get_rank();
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  // Compares before adding, because a signed overflow would be undefined. As amount is positive,
  // the subtraction cannot overflow, and a sum past the maximum stops there.
  xp = xp > kMax - amount ? kMax : xp + amount;
  return get_rank() - before;
}
