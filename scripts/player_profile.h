#pragma once
// PlayerProfile: the one local player's persistent state (name, experience, records per
// arena, loadout, skins, settings, network choice) and its file profile.cfg in the per-user
// data directory. The game controller makes one at start-up and hands the same object (a
// Ref<PlayerProfile>) to everyone who reads or changes it; every save rewrites the whole file.
//
// Loading is forgiving: a missing file gives the defaults, out-of-range settings are clamped,
// unknown ids fall back, and values of the wrong type or not finite are ignored. A file that
// exists but cannot be read or parsed is moved aside to profile.cfg.bad (with a warning)
// before the first save can write over it, so a damaged file never costs the player's
// progress silently.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/math.h"

// A small table in the order its keys were first set (records per arena, skins per weapon).
template <class T>
class ProfileTable {
 public:
  using Entry = std::pair<std::string, T>;

  const T* find(std::string_view key) const {
    for (const Entry& e : entries_) {
      if (e.first == key) return &e.second;
    }
    return nullptr;
  }
  T get(std::string_view key, T fallback) const {
    const T* value = find(key);
    return value ? *value : fallback;
  }
  bool has(std::string_view key) const { return find(key) != nullptr; }
  // Replaces the value in place (the key keeps its place) or appends a new key.
  void set(std::string_view key, T value) {
    for (Entry& e : entries_) {
      if (e.first == key) {
        e.second = std::move(value);
        return;
      }
    }
    entries_.emplace_back(std::string(key), std::move(value));
  }
  void clear() { entries_.clear(); }
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  typename std::vector<Entry>::const_iterator begin() const { return entries_.begin(); }
  typename std::vector<Entry>::const_iterator end() const { return entries_.end(); }

 private:
  std::vector<Entry> entries_;
};

class PlayerProfile {
 public:
  static constexpr std::string_view DEFAULT_NAME = "Игрок";
  static constexpr std::size_t MAX_NAME_LENGTH = 16;  // characters (code points)
  static constexpr std::string_view ENEMY_MERCS = "mercs";
  static constexpr std::string_view ENEMY_ROBOTS = "robots";
  static constexpr std::string_view MODE_ENDLESS = "endless";
  static constexpr std::string_view MODE_WAVES = "waves";
  static constexpr std::string_view MODE_ARMS = "arms";
  static constexpr std::array<std::string_view, 3> BATTLE_MODES{MODE_ENDLESS, MODE_WAVES,
                                                                MODE_ARMS};
  // The arena that receives a kill record of the old single-record form.
  static constexpr std::string_view LEGACY_RECORD_MAP = "tarven";

  enum ShadowQuality : int { OFF = 0, LOW = 1, MEDIUM = 2, HIGH = 3 };

  static constexpr double SENSITIVITY_MIN = 0.2;
  static constexpr double SENSITIVITY_MAX = 3.0;
  static constexpr double FOV_MIN = 60.0;
  static constexpr double FOV_MAX = 110.0;
  static constexpr double CROSSHAIR_SIZE_MIN = 0.5;
  static constexpr double CROSSHAIR_SIZE_MAX = 2.0;
  static constexpr double CROSSHAIR_OPACITY_MIN = 0.1;
  static constexpr double TOUCH_BUTTON_SCALE_MIN = 0.7;
  static constexpr double TOUCH_BUTTON_SCALE_MAX = 1.3;
  static constexpr double TOUCH_BUTTON_TRANSPARENCY_MIN = 0.2;
  static constexpr double TOUCH_BUTTON_TRANSPARENCY_MAX = 0.9;

  // The file's name in the per-user data directory, and the name a damaged file is kept under.
  static constexpr std::string_view FILE_NAME = "profile.cfg";
  static constexpr std::string_view BAD_FILE_SUFFIX = ".bad";

  std::string player_name{DEFAULT_NAME};
  std::int64_t xp = 0;  // grows only through add_xp, which saturates instead of overflowing
  ProfileTable<int> best_kills_by_map;
  ProfileTable<int> best_wave_by_map;
  ProfileTable<double> best_arms_time_by_map;  // seconds
  std::string map_id;                          // "" until an arena is chosen
  int weapon_slot = 0;
  ProfileTable<std::string> weapon_skins;  // weapon save id -> skin id
  std::string outfit_id = "field";
  std::string enemy_kind{ENEMY_MERCS};
  std::string battle_mode{MODE_ENDLESS};
  double mouse_sensitivity = 1.0;
  double fov = 75.0;  // the controller puts its scene camera's value here before loading
  bool third_person = false;
  int mobile_ui = 0;  // GameInput::MobileUi: 0 auto, 1 on, 2 off
  double touch_button_scale = 1.0;
  double touch_button_transparency = 0.3;
  std::string crosshair_color = "white";  // an id of CrosshairColors::COLORS
  double crosshair_size = 1.0;
  double crosshair_opacity = 0.85;
  double master_volume = 1.0;  // linear 0..1
  int shadow_quality = HIGH;
  bool show_stats = false;
  bool fullscreen = false;
  std::string resolution;  // "1600x900"; "" for native
  bool net_enabled = false;
  std::string server_url;  // "" for the default server

  // The file's path: profile.cfg in the per-user data directory of os().
  static std::string file_path();

  // Reads the file once at start-up; a missing or damaged file leaves every field as it is.
  void load_from_disk();
  // Writes the whole file; a failure is logged and the next save tries again.
  void save_to_disk();

  // The stored resolution, (0, 0) for native or a text that is no valid size.
  eng::Vector2i get_resolution() const;
  // The colour of crosshair_color, white for an id the table lacks.
  eng::Color get_crosshair_color() const;
  // Control characters dropped, blanks at both ends removed, cut to MAX_NAME_LENGTH
  // characters; an empty result becomes DEFAULT_NAME.
  void set_player_name(std::string_view value);

  int get_best_kills(std::string_view map) const { return best_kills_by_map.get(map, 0); }
  int get_best_kills_overall() const;
  // True and stored when the kills beat the arena's record (0 when none).
  bool submit_kills(std::string_view map, int kills);
  int get_best_wave(std::string_view map) const { return best_wave_by_map.get(map, 0); }
  bool submit_wave(std::string_view map, int wave);
  double get_best_arms_time(std::string_view map) const {
    return best_arms_time_by_map.get(map, 0.0);
  }
  // True and stored for the first positive time of an arena or one strictly below its record.
  bool submit_arms_time(std::string_view map, double seconds);

  std::string get_weapon_skin(std::string_view weapon_id) const;
  void set_weapon_skin(std::string_view weapon_id, std::string_view skin_id);

  int get_rank() const;
  // Adds a positive amount of experience; returns the ranks gained (0 for amount <= 0).
  int add_xp(std::int64_t amount);

 private:
  // Moves a damaged file aside under a name no older copy has (its path in *kept_as); false,
  // with the reason in *error, while it is still in place.
  bool _keep_bad_file(std::string* kept_as, std::string* error);

  bool _bad_file_in_place = false;  // a damaged file that no save may write over yet
};
