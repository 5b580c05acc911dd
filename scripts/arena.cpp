/*
 * Looks up an arena's parts by child name and falls back when one is absent: markers give way to
 * the arena's own transform or an empty list, while a lobby view or fighter spot is built from the
 * player start and kept as a child. The fighter spot rests on the home view, which may itself be a
 * fallback, so asking for the spot can create both. Shadow settings are applied to the geometry
 * already below the arena and remembered, and a tree signal brings them to geometry added later.
 */
#include "scripts/arena.h"

#include <cmath>
#include <memory>

#include "engine/core/scene_tree.h"
#include "engine/scene3d/camera_3d.h"
#include "engine/scene3d/light_3d.h"
#include "engine/scene3d/visual_instance_3d.h"
#include "scripts/lobby_view.h"

namespace {

constexpr float FALLBACK_VIEW_FOV = 55.0f;
constexpr float EYE_HEIGHT = 1.6f;
// The fallback camera stands 7 m behind the start and 3 m above eye height, aimed at eye height 12
// m ahead of it: 3 m down over 19 m, about 9° below level.
constexpr float VIEW_BACK = 7.0f;
constexpr float VIEW_UP = 3.0f;
constexpr float VIEW_LOOK_AHEAD = 12.0f;
constexpr float SPOT_AHEAD = 2.6f;
constexpr float SPOT_BELOW = 1.4f;

// A node's forward (−z) laid flat and normalised; the world's forward when it points
// (almost) straight up or down.
eng::Vector3 flat_forward(const eng::Basis& basis) {
  eng::Vector3 forward = -basis[2];
  forward.y = 0.0f;
  const float length = glm::length(forward);
  // Dividing by a length near zero would give a meaningless direction, hence the fixed fallback.
  return length > 0.01f ? forward / length : eng::VECTOR3_FORWARD;
}

}  // namespace

Arena::Arena(std::string name) : eng::Node3D(std::move(name)) {}

eng::Node3D* Arena::get_map() const { return get_node_as<eng::Node3D>("Map"); }

eng::DirectionalLight3D* Arena::get_sun() const {
  return get_node_as<eng::DirectionalLight3D>("Sun");
}

eng::Transform3D Arena::get_player_start() const {
  if (const auto* start = get_node_as<eng::Node3D>("PlayerStart"))
    return start->get_global_transform();
  return get_global_transform();
}

// Only direct children count, and those that are not 3D nodes are skipped.
std::vector<eng::Node3D*> Arena::get_enemy_spawn_points() const {
  std::vector<eng::Node3D*> markers;
  if (const eng::Node* spawns = get_node("EnemySpawns"))
    for (eng::Node* child : spawns->get_children())
      if (auto* marker = dynamic_cast<eng::Node3D*>(child)) markers.push_back(marker);
  return markers;
}

void Arena::set_active(bool active) {
  set_visible(active);
  set_process_mode(active ? ProcessMode::INHERIT : ProcessMode::DISABLED);
}

eng::Camera3D* Arena::get_lobby_view(std::string_view section) {
  // Stays "Home" when no section matches, so an unknown id needs no branch of its own.
  std::string_view name = "Home";
  for (const auto& [id, view] : LOBBY_VIEW_NAMES)
    if (id == section) name = view;
  if (const eng::Node* views = get_node("LobbyViews")) {
    if (auto* view = views->get_node_as<eng::Camera3D>(name)) return view;
    if (auto* home = views->get_node_as<eng::Camera3D>("Home")) return home;
  }
  return _fallback_lobby_view();
}

eng::Camera3D* Arena::_fallback_lobby_view() {
  // Found by name on later calls, so the view is built once and doesn't follow a start that moves
  // afterwards.
  if (auto* made = get_node_as<eng::Camera3D>("_FallbackLobbyView")) return made;
  auto* view = add_child(std::make_unique<LobbyView>("_FallbackLobbyView"));
  view->fov = FALLBACK_VIEW_FOV;
  const eng::Transform3D start = get_player_start();
  // Flattened so that a tilted start marker doesn't raise or sink the camera.
  const eng::Vector3 forward = flat_forward(start.basis);
  const eng::Vector3 eye = start.origin + eng::Vector3(0.0f, EYE_HEIGHT, 0.0f);
  const eng::Vector3 at = eye - forward * VIEW_BACK + eng::Vector3(0.0f, VIEW_UP, 0.0f);
  view->set_global_transform(eng::Transform3D(eng::Basis(1.0f), at)
                                 .looking_at(eye + forward * VIEW_LOOK_AHEAD, eng::VECTOR3_UP));
  return view;
}

eng::Node3D* Arena::get_fighter_spot() {
  if (auto* spot = get_node_as<eng::Node3D>("LobbyViews/FighterSpot")) return spot;
  if (auto* made = get_node_as<eng::Node3D>("_FallbackFighterSpot")) return made;
  const eng::Transform3D home = get_lobby_view("home")->get_global_transform();
  auto* spot = add_child(std::make_unique<eng::Node3D>("_FallbackFighterSpot"));
  // Set after the spot joins the arena, since a global position depends on the parent.
  spot->set_global_position(home.origin + flat_forward(home.basis) * SPOT_AHEAD -
                            eng::Vector3(0.0f, SPOT_BELOW, 0.0f));
  return spot;
}

void Arena::set_object_shadows(bool enabled, bool double_sided) {
  _shadows_applied = true;
  _shadows_enabled = enabled;
  _shadows_double_sided = double_sided;
  for (eng::GeometryInstance3D* geometry : find_children_of_type<eng::GeometryInstance3D>())
    _apply_shadows(*geometry);
}

void Arena::_apply_shadows(eng::GeometryInstance3D& geometry) const {
  using eng::ShadowCasting;
  // Kept on the first visit only, because cast_shadow is overwritten below. Geometry authored On
  // and switched Off still reads On here when shadows come back.
  if (!geometry.has_meta(META_CAST_SHADOW))
    geometry.set_meta(META_CAST_SHADOW, eng::Variant(static_cast<int64_t>(geometry.cast_shadow)));
  const auto authored = static_cast<ShadowCasting>(geometry.get_meta(META_CAST_SHADOW).get_int());
  if (authored == ShadowCasting::Off) return;
  if (!_shadows_enabled)
    geometry.cast_shadow = ShadowCasting::Off;
  else if (_shadows_double_sided && authored == ShadowCasting::On)
    geometry.cast_shadow = ShadowCasting::DoubleSided;
  else
    geometry.cast_shadow = authored;
}

// Geometry that arrives after the setting (a map loaded again) takes it too.
void Arena::_enter_tree() {
  _node_added_connection = get_tree()->node_added.connect(this, &Arena::_on_node_added);
}

void Arena::_exit_tree() {
  get_tree()->node_added.disconnect(_node_added_connection);
  _node_added_connection = 0;
}

void Arena::_on_node_added(eng::Node* node) {
  // The signal reports nodes from the whole tree, so other arenas' geometry is filtered out.
  // Before the first set_object_shadows() there is nothing to apply.
  if (!_shadows_applied || !is_ancestor_of(node)) return;
  if (auto* geometry = dynamic_cast<eng::GeometryInstance3D*>(node)) _apply_shadows(*geometry);
}
