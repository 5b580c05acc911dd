#pragma once
// Hud: the in-battle interface, one canvas layer over the 3D view holding every battle widget
// as a child with a fixed name (the scene "scenes/hud" builds them). When it becomes ready it
// wires the widgets to the weapons, the weapon slots, the player, the enemy and loot spawners
// and the kill-series and rank trackers; every frame it decides which widgets show and drives the readouts it draws itself:
// the ammunition, the weapon slot cards with their highlight and grenade pips, the hit marks on
// the crosshair, the headshot caption, the kill counter, the pickup hints, the health card and
// the damage vignette. It fades the whole layer in and out, holds the rank-up banner back while
// its series banner or a mode banner is in the way, and resets between battles.
//
//   auto hud = SceneRegistry::global().instantiate("scenes/hud");   // a Hud with its children
//   hud->slots = player->weapons;  hud->player = player;             // before it becomes ready
//   hud->streak = streak;  hud->ranks = ranks;  hud->enemies = spawner;  hud->loot = loot;
//   hud->fade_in(0.35);            // a battle starts
//   co_await hud->fade_out(0.35);  // back to the lobby: hidden at the end
//
// Every collaborator is optional: a missing one only removes the features that need it,
// silently. The mode panel takes its battle mode and spawner from whoever builds the scene
// (ModeHud::battle, ModeHud::enemies). Main thread only.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/task.h"
#include "engine/ui/canvas_item.h"
#include "engine/ui/font.h"
#include "engine/ui/style_box.h"
#include "scripts/mode_hud.h"
#include "scripts/pickup.h"

namespace eng {
class CanvasMaterial;
class ColorRect;
class Control;
class HBoxContainer;
class Label;
class PanelContainer;
class TextureRect;
class Tween;
}  // namespace eng

class ComboBanner;
class Crosshair;
class DamageNumbers;
class Enemy;
class EnemySpawner;
class HealthBar;
class KillFeed;
class KillStreak;
class LootSpawner;
class Player;
class Radar;
class RankProgress;
class RankUpBanner;
class Weapon;
class WeaponSlots;
class XpPopups;

class Hud : public eng::CanvasLayer {
 public:
  // ---- references, set before the HUD becomes ready (each may stay empty)
  eng::Weak<WeaponSlots> slots;
  eng::Weak<Player> player;
  eng::Weak<KillStreak> streak;
  eng::Weak<RankProgress> ranks;
  eng::Weak<EnemySpawner> enemies;  // kill counter, default victim name, radar
  eng::Weak<LootSpawner> loot;      // pickup hints, radar

  // ---- settings
  float combo_rank_shift = 104.0f;  // pixels the series banner moves down for the rank-up banner
  double rank_slide_time = 0.18;    // seconds of that move while the series banner shows
  // Подтверждение попадания
  eng::Color hit_color{1.0f, 0.16f, 0.1f};
  double hit_time = 0.12;
  double kill_time = 0.3;  // also the fall of the kill pop
  double hit_fade = 0.06;
  float kill_pop_scale = 0.45f;
  // Хедшот
  eng::Color headshot_color{1.0f, 0.3f, 0.06f};
  double headshot_time = 0.75;
  // Прицеливание
  float aim_crosshair_alpha = 0.2f;  // 0..1
  // Слоты оружия
  eng::Color slot_accent{1.0f, 0.62f, 0.18f};  // also the health card's accent
  float slot_inactive_alpha = 0.5f;            // 0..1
  double slot_fade_time = 0.16;
  // Подсказки подбора
  eng::Color heal_color{0.36f, 1.0f, 0.52f};
  eng::Color ammo_color{1.0f, 0.66f, 0.22f};
  eng::Color refuse_color{0.8f, 0.82f, 0.86f};
  eng::Color empty_color{1.0f, 0.42f, 0.36f};
  double hint_time = 1.5;
  double refuse_hint_cooldown = 5.0;
  float hint_offset = 58.0f;
  float hint_spacing = 32.0f;
  int max_hints = 4;  // 1..8
  // Здоровье
  eng::Color damage_color{1.0f, 0.22f, 0.14f};
  float low_health_fraction = 0.3f;  // 0..1
  double health_trail_delay = 0.35;
  float health_trail_speed = 0.9f;  // bar fractions per second
  double damage_flash_time = 0.5;

  // ---- public state
  std::string player_name = "Игрок";  // the killer of offline feed rows
  bool net_mode = false;              // a network match runs

  explicit Hud(std::string name = "Hud");
  ~Hud() override;

  // ---- for the game controller
  void fade_in(double duration);
  // Hides the layer at the end, unless a fade_in came meanwhile (then this never completes).
  eng::Task<> fade_out(double duration);
  void set_crosshair_style(const eng::Color& color, float size_scale, float opacity);
  void set_victim_name(std::string_view victim);
  void clear_hit_effects();
  // An empty record brings back the offline plates.
  void set_net_info(std::optional<NetInfo> info);

  // ---- for the network match
  void add_net_kill(std::string_view killer, const Weapon* weapon, bool headshot,
                    std::string_view victim, const eng::Color& killer_tint,
                    const eng::Color& victim_tint, int involvement = 0);
  void show_kill_marker(bool headshot);
  // Exactly a confirmed hit that did not kill. A damage or a point that is not finite shows the
  // mark without a number.
  void show_net_hit(float damage, bool headshot, const eng::Vector3& point);

  // ---- pickup hints
  // Adds a hint, or refreshes the live hint with the same non-empty key.
  void show_hint(std::string_view text, const eng::Color& color, std::string_view key = "");
  void clear_hints();
  static std::string grenade_count_text(int count);

  // ---- what tests and the touch controls read
  struct SlotCard {
    eng::Weak<eng::PanelContainer> panel;
    std::shared_ptr<eng::StyleBoxFlat> style;
    std::shared_ptr<eng::StyleBoxFlat> badge_style;
    eng::Weak<eng::Label> key;
    eng::Weak<eng::TextureRect> icon;               // none for the grenade
    std::vector<eng::Weak<eng::TextureRect>> pips;  // the grenade's; empty for guns
    eng::Weak<Weapon> weapon;
    float weight = 0.0f;  // the highlight, 0..1
  };
  const std::vector<SlotCard>& get_slot_cards() const { return _cards; }
  // The slot cards' panels in slot order (the touch controls hit-test them).
  std::vector<eng::PanelContainer*> get_slot_panels() const;
  struct Hint {
    eng::Weak<eng::Label> label;
    std::string key;
    double age = 0.0;
    float place = 0.0f;  // pixels below the screen's centre
  };
  const std::vector<Hint>& get_hints() const { return _hints; }  // newest first
  int get_pending_rank() const { return _pending_rank; }
  float get_rank_band() const { return _band; }
  bool is_leaving() const { return _leaving; }
  float get_fader_alpha() const;
  double get_hit_remaining() const { return _hit_remaining; }
  float get_damage_flash() const { return _damage_flash; }
  eng::Vector2 get_damage_direction() const { return _damage_direction; }
  float get_combo_rest() const { return _combo_rest; }
  float get_rank_rest() const { return _rank_rest; }

 protected:
  void _ready() override;
  void _process(double delta) override;

 private:
  void _find_children();
  void _build_slot_cards();
  void _update_visibility();
  void _update_ammo(double delta);
  void _update_hit_marks(double delta);
  void _update_headshot(double delta);
  void _update_kill_counter(double delta);
  void _update_rank_band(double delta);
  void _refresh_health(double delta);
  void _update_hints(double delta);
  void _update_pips(double delta);
  void _apply_card_look(SlotCard& card) const;
  float _card_opacity(const SlotCard& card) const;

  void _hit(bool killed, bool headshot, float damage, const eng::Vector3& point);
  void _mark(bool killed, bool headshot);
  void _on_slot_selected(int index);
  void _on_weapon_changed(int index);
  void _on_slot_refused(int index);
  void _on_manual_refused(int index);
  void _on_health_changed(float health, float max_health);
  void _on_damaged(float amount, std::optional<eng::Vector3> from);
  void _on_healed(float amount);
  void _on_kills_changed(int kills);
  // An enemy with an empty display name leaves the feed's victim as it was.
  void _on_enemy_died(Enemy* enemy);
  // `weapon` is the weapon that received the pickup (none for health).
  void _on_picked_up(Pickup::Kind kind, float amount, Weapon* weapon);
  void _on_refused(Pickup::Kind kind);
  void _on_kill(Weapon* weapon, bool headshot, int series);
  void _on_rank_up(int rank);
  void _on_banner_shown();
  // A keyed hint shown at most once per refuse_hint_cooldown.
  void _refusal_hint(std::string_view text, const eng::Color& color, std::string_view key);
  Weapon* _held_weapon() const;
  bool _is_live() const;

  // children
  eng::Weak<Crosshair> _crosshair;
  eng::Weak<eng::Label> _ammo;
  eng::Weak<eng::Label> _kills;
  eng::Weak<eng::HBoxContainer> _slot_row;
  eng::Weak<DamageNumbers> _numbers;
  eng::Weak<eng::Label> _headshot;
  eng::Weak<eng::ColorRect> _vignette;
  eng::Weak<eng::PanelContainer> _health;
  eng::Weak<eng::PanelContainer> _health_badge;
  eng::Weak<eng::Label> _health_icon;
  eng::Weak<eng::Label> _health_title;
  eng::Weak<eng::Label> _health_current;
  eng::Weak<eng::Label> _health_max;
  eng::Weak<HealthBar> _health_bar;
  eng::Weak<KillFeed> _feed;
  eng::Weak<ComboBanner> _combo;
  eng::Weak<XpPopups> _popups;
  eng::Weak<RankUpBanner> _rank_up;
  eng::Weak<Radar> _radar;
  eng::Weak<eng::Control> _touch;
  eng::Weak<ModeHud> _mode;
  eng::Weak<eng::CanvasModulate> _fader;
  eng::Weak<eng::Control> _hint_root;

  eng::FontRef _caps_font;
  eng::FontRef _hint_font;

  // fades and banners
  bool _leaving = false;
  eng::Ref<eng::Tween> _fade;
  float _band = 0.0f;
  int _pending_rank = -1;
  float _combo_rest = 0.0f;
  float _rank_rest = 0.0f;

  // readouts
  double _hit_remaining = 0.0;
  float _kill_pop = 0.0f;
  float _ammo_pop = 0.0f;
  float _reserve_pop = 0.0f;
  float _grenade_pop = 0.0f;
  float _kills_pop = 0.0f;
  double _headshot_left = 0.0;
  float _headshot_top = 0.0f;
  float _headshot_bottom = 0.0f;
  std::vector<SlotCard> _cards;
  eng::Ref<eng::Tween> _highlight;
  std::vector<Hint> _hints;
  std::map<std::string, std::uint64_t, std::less<>> _refused_at;  // milliseconds, by key

  // health
  float _fraction = 1.0f;
  double _trail_wait = 0.0;
  float _hit_flash = 0.0f;
  float _heal_flash = 0.0f;
  float _damage_flash = 0.0f;
  eng::Vector2 _damage_direction{0.0f};
  double _alarm_clock = 0.0;
  std::shared_ptr<eng::StyleBoxFlat> _card_style;
  std::shared_ptr<eng::StyleBoxFlat> _badge_style;
  std::shared_ptr<eng::CanvasMaterial> _vignette_material;
};
