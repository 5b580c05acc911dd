#pragma once
// NetFighter: the client's view of one other fighter in a network match, a player or a server
// bot, root of the scene "scenes/net/fighter". A puppet on the mercenary enemy: the network
// match places it every frame from the interpolated snapshots and tells it of its shots, the
// hits the server reports and its death. It keeps no health and never decides a kill: a local
// weapon's hit flashes it at once and becomes a claim that the match sends to the server.
// Its "Model" is a NetFighterBody; a name tag floats above its head.
//
//   auto node = SceneRegistry::global().instantiate("scenes/net/fighter");
//   auto* f = static_cast<NetFighter*>(node.get());
//   f->setup(slot, "[БОТ] Сокол", /*is_human=*/false, "", skins, weapons, &match);
//   f->set_team_mate(false);
//   match.add_child(std::move(node));
//   f->apply_net(pos, yaw, pitch, velocity, flags, action);   // every frame
//   f->play_fire(NetProtocol::WEAPON_SHOTGUN, to, player);    // the server's s_fire
//   f->net_die(killer_point);                                  // the server's s_kill
//
// Local hits go through the mercenary's bone boxes; they are IGNORED (no flash, no claim) on a
// dead, protected or team-mate fighter and on one bound to no match. Once dead it ignores every
// call, falls away from the last known hit origin, fades and frees itself. Without a "Model"
// body it shows no dress, weapons or shots. Main thread only.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/variant.h"
#include "scripts/fighter_outfit.h"
#include "scripts/mercenary.h"

namespace eng {
class Label3D;
}
class NetFighterBody;
class NetMatch;

class NetFighter : public Mercenary {
 public:
  static constexpr eng::Color BOT_TAG_COLOR{0.66f, 0.77f, 0.9f};
  static constexpr eng::Color HUMAN_TAG_COLOR{1.0f, 0.66f, 0.24f};
  static constexpr eng::Color MATE_TAG_COLOR{0.45f, 0.82f, 1.0f};
  static constexpr eng::Color ENEMY_TAG_COLOR{1.0f, 0.42f, 0.32f};
  // The shot sound by gun code.
  static constexpr std::array<std::string_view, 3> FIRE_SOUNDS{"ak_shot", "deagle_shot",
                                                               "shotgun_shot"};
  static constexpr int SHOTGUN_TRACERS = 5;
  static constexpr float SHOTGUN_SPREAD = 3.2f;  // degrees
  // The name tag.
  static constexpr float TAG_HEIGHT = 2.08f;  // m above the feet
  static constexpr float TAG_RANGE = 48.0f;   // m: seen up to here
  static constexpr float TAG_FADE = 6.0f;     // m: fading over the last of that range
  static constexpr float PROTECTED_ALPHA = 0.55f;

  // ---- from the roster entry (setup)
  int slot = -1;
  std::string fighter_name;
  bool human = false;
  std::string outfit_id;
  eng::Dictionary skins;  // weapon key → skin id
  // ---- from the states and the match
  bool is_protected = false;  // spawn protection, from the last applied state
  bool team_mate = false;

  explicit NetFighter(std::string name = "NetFighter");
  ~NetFighter() override;

  // Before it enters the scene. `templates` are the local player's weapon nodes, handed to
  // the body with the skins; `owner_match` receives the hit claims (none: every hit IGNORED).
  void setup(int index, std::string display, bool is_human, std::string outfit,
             eng::Dictionary weapon_skins, std::vector<eng::Weak<eng::Node>> templates,
             NetMatch* owner_match);
  void set_team_mate(bool mate);
  bool is_team_known() const { return _team_known; }

  // One frame of the interpolated state (flag bits and action byte of NetProtocol).
  void apply_net(const eng::Vector3& pos, double yaw, double pitch, const eng::Vector3& velocity,
                 int flags, int action = 0);
  // A local weapon's hit: shown at once and claimed; never KILLED, health untouched.
  HitReport take_hit(float damage, int shape_index, const eng::Vector3& point = {},
                     const eng::Vector3& direction = {}) override;
  // A hit the server reports that the local player did not make. `from`: the attacker's
  // place, not finite when unknown; `offset` from the fighter's feet.
  void net_hit(const eng::Vector3& from, bool headshot, const eng::Vector3& offset, float amount,
               bool sparks = true);
  // A shot the server reports, ending at `to`; `listener` may hear the near tracer whiz.
  void play_fire(int weapon, const eng::Vector3& to, eng::Node3D* listener);
  // The death the server reports; `from`: the killer's place, not finite when unknown.
  void net_die(const eng::Vector3& from);

  // The mercenary outfit every client gives the bot of that call sign.
  static eng::Ref<const FighterOutfit> bot_outfit(std::string_view callsign);

  NetFighterBody* get_net_body() const;
  eng::Label3D* get_tag() const { return _tag.get(); }
  // The tag's colour without its alpha.
  eng::Color tag_color() const;

 protected:
  void _ready() override;

 private:
  void _build_tag();
  void _start_flash();
  void _launch_tracer(const eng::Vector3& from, const eng::Vector3& direction, float reach,
                      float trail, eng::Node3D* target);

  eng::Weak<NetMatch> _match;
  eng::Weak<eng::Label3D> _tag;
  bool _team_known = false;
};
