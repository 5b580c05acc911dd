#pragma once
// Lobby: the interface layer of the 3D lobby, drawn over the arena in which the lobby fighter
// stands, the weapon stand floats and the lobby camera flies. It shows one of three sections:
// home (the map switch, records, rank panel, player name, outfit plate, current weapon, battle
// mode and enemy kind with their subtitle, the play button and the network panel), the arsenal
// and the settings. It owns no game state: it reads and writes the one profile the game
// controller hands it and reports every choice by signals; the controller activates arenas,
// flies the camera, starts battles and calls the lobby back.
//
//   lobby->fighter = fighter;  lobby->weapon_stand = stand;     // before setup
//   lobby->set_network(&net);                                   // the network service
//   lobby->setup(profile, weapons, Enemy::head_multiplier_in(scene), arenas);
//   lobby->map_selected.connect(...);  // activate that arena (stores map_id), refresh, save
//   lobby->section_changed.connect(...);  // fly there, then on_view_reached(section)
//   lobby->open();                        // entering the lobby state
//   co_await lobby->close();              // before the flight into the player's eyes
//
// The network panel (lobby_net.cpp) mirrors the service: a switch for network play, a status
// dot and text, players online, the server address, the invite copy and the invite found on
// the clipboard; online, the home section's play plate turns into the network match's.
//
// Scene contract (scenes/lobby builds it; unique names unless a path is given): "Root",
// "Root/Backdrop", "Home", "ArsenalPanel", "SettingsWindow", "HomeTab", "ArsenalTab",
// "SettingsTab", "PlayButton", "WeaponChip", "WeaponValue", "MapValue", "MapName",
// "MapDescription", "MapRecord", "Dots", "PrevMap", "NextMap", "MapFade" (a child of the layer
// itself), "NameEdit", "RecordCaption", "RecordValue", "RecordHint", "RankIcon", "RankName",
// "XpValue", "XpBar", "OutfitPlate", "Root/Home/Controls", "Root/Home/PlayPlate/Content/Subtitle",
// "Root/Home/PlayPlate/Content/Mode", "Root/Home/PlayPlate/Content/Enemies", "MercsButton",
// "RobotsButton", "EndlessButton", "WavesButton", "ArmsButton", "ModeRecord", "NetToggle",
// "NetDot", "NetStatus", "NetOnline", "NetAddress", "InviteButton", "JoinInviteButton",
// "InviteHint". A missing part only loses its effect.
//
// Before setup every handler and refresh does nothing. The fighter, the stand and the network
// service are optional; the service must outlive the lobby or be an Object (checked for life).
// Main thread only.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/signal.h"
#include "engine/core/task.h"
#include "engine/core/tween.h"
#include "engine/ui/canvas_item.h"
#include "scripts/fighter_outfit.h"
#include "scripts/lobby_network.h"
#include "scripts/net/net_protocol.h"
#include "scripts/weapon_skin.h"

namespace eng {
class BaseButton;
class Control;
class InputEvent;
class Label;
class LineEdit;
class Node;
class Panel;
}  // namespace eng

class ArsenalPanel;
class LobbyFighter;
class OutfitSwitch;
class PlayerProfile;
class RankIcon;
class SettingsWindow;
class SlotWeapon;
class WeaponStand;

class Lobby : public eng::CanvasLayer {
 public:
  static constexpr std::string_view HOME = "home";
  static constexpr std::string_view ARSENAL = "arsenal";
  static constexpr std::string_view SETTINGS = "settings";

  static constexpr std::string_view TOUCH_CONTROLS_HINT =
      "Джойстик слева — движение  ·  свайп справа — обзор  ·  «II» — пауза\n"
      "Кнопки справа — огонь, прицел, прыжок, присед, перезарядка  ·  карточки слотов — оружие\n"
      "Граната: «Огонь» — дальний бросок  ·  «Прицел» — короткий  ·  камера — вид от 1-го / 3-го "
      "лица";
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 2> ENEMY_SUBTITLES{{
      {"mercs",
       "Наёмники с автоматами бьют очередями со средней дистанции — следите за трассерами и "
       "уходите за укрытия. На смену каждому через 3 секунды приходит новый."},
      {"robots",
       "Уничтожайте роботов на арене: на смену каждому через 3 секунды приходит новый."},
  }};
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 2> MODE_SUBTITLES{{
      {"waves",
       "Волна за волной: в первой 4 противника, в каждой следующей — больше, и они метче. Между "
       "волнами — 5 секунд передышки и лечение, каждая пятая волна — с боссом-Джаггернаутом."},
      {"arms",
       "Оружие меняется само каждые 3 убийства: AK-74M → Desert Eagle → Обрез → Граната. В "
       "финальном раунде — Джаггернаут. Пройдите все 5 этапов как можно быстрее."},
  }};
  // The network match in one paragraph, with the score limit filled in once.
  static const std::string& NET_SUBTITLE();
  static constexpr std::string_view INVITE_COPIED = "ССЫЛКА СКОПИРОВАНА ✓";
  static constexpr double INVITE_TEXT_TIME = 2.5;  // seconds until the button's text returns
  static constexpr double INVITE_HINT_TIME = 6.0;  // further seconds until the hint hides
  static constexpr std::size_t CLIPBOARD_LIMIT = 512;  // characters of a clipboard text read
  static constexpr double RANK_FLASH_TIME = 0.8;

  // ---- exported settings
  eng::Weak<WeaponStand> weapon_stand;
  eng::Weak<LobbyFighter> fighter;
  double fade_in_time = 0.6;
  double fade_out_time = 0.3;
  // Смена раздела
  double section_out_time = 0.14;
  double section_in_time = 0.32;
  float section_slide = 14.0f;  // px below its place an entering panel starts
  // Переключатель локации
  double map_fade_time = 0.35;
  float map_fade_strength = 0.7f;  // 0..1
  eng::Color dot_color{1.0f, 0.62f, 0.18f};
  eng::Color dot_idle_color{1.0f, 1.0f, 1.0f, 0.25f};
  // Сетевой матч
  eng::Color net_online_color{0.36f, 0.86f, 0.45f};
  eng::Color net_connecting_color{1.0f, 0.72f, 0.3f};
  eng::Color net_failed_color{1.0f, 0.36f, 0.3f};
  eng::Color net_off_color{1.0f, 1.0f, 1.0f, 0.25f};
  // Звание
  double xp_fill_time_per_100 = 0.35;
  double xp_fill_time_min = 0.5;
  double xp_fill_time_max = 1.8;

  explicit Lobby(std::string name = "Lobby");
  ~Lobby() override;

  // ---- signals (the game controller listens)
  eng::Signal<> play_requested;
  eng::Signal<std::string> map_selected;
  eng::Signal<> settings_changed;
  eng::Signal<std::string> section_changed;
  eng::Signal<eng::Ref<const FighterOutfit>> outfit_changed;
  eng::Signal<std::string> enemy_kind_changed;
  eng::Signal<std::string> battle_mode_changed;
  eng::Signal<NetProtocol::Invite> invite_entered;

  // ---- operations (the game controller calls)
  // The network service the panel mirrors and asks; before setup. Null: no network panel.
  void set_network(LobbyNetwork* net);
  void setup(eng::Ref<PlayerProfile> profile, const std::vector<SlotWeapon*>& weapons,
             float head_multiplier = 2.0f, const std::vector<eng::Node*>& arenas = {});
  const std::string& get_section() const { return _section; }
  bool is_set_up() const { return _profile != nullptr; }
  void refresh();
  void open();
  // Hides the lobby; resumes once faded out. An open during the fade leaves it shown and this
  // close never completes.
  eng::Task<> close();
  void show_section(std::string_view section);
  void on_view_reached(std::string_view section);
  void step_map(int direction);
  void select_map(std::string_view id);
  void apply_invite(const NetProtocol::Invite& invite);
  void set_net_joining(bool joining);
  void show_net_error(const std::string& text);
  // "1 игрок · 9 ботов".
  static std::string net_occupancy_text(std::int64_t humans, std::int64_t bots);

  // ---- read by tests and the layout checks
  bool is_shown() const { return is_visible(); }
  bool is_closing() const { return _closing; }
  int get_shown_xp() const { return _shown_xp; }
  int get_shown_rank() const { return _shown_rank; }
  std::vector<std::string> get_map_ids() const;
  const std::optional<NetProtocol::Invite>& get_clipboard_invite() const { return _clip_invite; }
  int get_invite_feedback() const { return _invite_counter; }
  const std::string& get_net_error() const { return _net_error; }
  bool is_net_joining() const { return _joining; }

  // The record texts of a battle mode on a map: caption, value, short and line.
  struct RecordTexts {
    std::string caption, value, short_text, line;
  };
  static RecordTexts record_texts(const PlayerProfile& profile, std::string_view mode,
                                  std::string_view map);

 protected:
  void _ready() override;
  void _unhandled_input(const eng::InputEvent& event) override;

 private:
  struct MapEntry {
    std::string id, title, description;
    eng::Weak<eng::Panel> dot;
  };
  enum class Animate { NO, YES };

  template <class T>
  T* _part(std::string_view name) const {
    return dynamic_cast<T*>(find_child(name));
  }
  eng::Control* _path(std::string_view path) const;
  LobbyNetwork* _net() const;

  // Home.
  void _on_play();
  void _select_mode(const std::string& mode);
  void _select_kind(const std::string& kind);
  void _update_mode_switch();
  void _update_kind_switch();
  void _update_loadout();
  void _update_fighter();
  void _on_outfit_picked(const eng::Ref<const FighterOutfit>& outfit);
  void _commit_name();
  void _release_focus();
  void _update_controls_hint();
  void _on_backdrop_input(const eng::InputEvent& event);
  // Map switch.
  void _build_maps(const std::vector<eng::Node*>& arenas);
  void _paint_dots();
  int _map_index(std::string_view id) const;
  void _play_veil();
  // Rank panel.
  void _update_rank_panel();
  void _show_xp(double value);
  void _flash_rank();
  // Sections.
  void _switch_section(std::string_view section, Animate animate);
  void _sync_tabs();
  void _show_panel(eng::Control* panel, Animate animate);
  void _hide_panel(eng::Control* panel, Animate animate);
  void _on_section_closed();
  eng::Control* _panel_of(std::string_view section) const;

  // Network panel (lobby_net.cpp).
  void _wire_net_panel();
  void _connect_net_signals();
  void _net_setup();
  void _update_net_panel();
  void _on_net_toggled(bool on);
  void _commit_address();
  void _copy_invite();
  void _read_clipboard();
  void _join_clipboard_invite();

  eng::Ref<PlayerProfile> _profile;
  std::string _section{HOME};
  bool _closing = false;
  std::vector<MapEntry> _maps;
  int _shown_xp = -1;
  int _shown_rank = -1;
  eng::Color _mode_line_color{1.0f, 1.0f, 1.0f};
  std::string _controls_text;

  eng::Ref<eng::Tween> _fade;
  std::vector<std::pair<eng::Weak<eng::Control>, eng::Ref<eng::Tween>>> _panel_tweens;
  eng::Ref<eng::Tween> _veil;
  eng::Ref<eng::Tween> _xp_fill;
  eng::Ref<eng::Tween> _rank_flash;

  // Network.
  LobbyNetwork* _network = nullptr;
  eng::Weak<eng::Object> _network_life;  // the service as an Object, when it is one
  bool _network_checked = false;         // _network_life is meaningful
  bool _joining = false;
  std::string _net_error;
  std::optional<NetProtocol::Invite> _clip_invite;
  std::string _dismissed_clipboard;
  int _invite_counter = 0;
  std::string _invite_text;
};
