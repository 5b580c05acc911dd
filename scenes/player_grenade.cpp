#include "scenes/player_grenade.h"

#include <memory>
#include <string>

#include "engine/anim/scene_copy.h"
#include "engine/core/node3d.h"
#include "engine/scene3d/camera_3d.h"
#include "scenes/effects/effect_textures.h"
#include "scenes/scenes.h"
#include "scripts/grenade_weapon.h"
#include "scripts/net/net_protocol.h"
#include "scripts/viewmodel.h"
#include "scripts/weapon_slots.h"

namespace {

using eng::Basis;
using eng::Transform3D;
using eng::Vector3;

constexpr const char* ARMS = "models/arms.glb";
constexpr const char* EXPLOSION = "scenes/effects/explosion";

// The grenade view's place in the rig's frame (the generator's first-person grenade place).
const Transform3D HOLDER(Vector3(0.08f, -0.2f, -0.42f));
constexpr float HAND_MODEL_SCALE = 1.15f;
constexpr Vector3 LEFT_START{-0.12f, -0.42f, -0.3f};
constexpr Vector3 RIGHT_POLE{0.55f, -0.6f, 0.0f};
constexpr Vector3 LEFT_POLE{-0.4f, -0.7f, -0.3f};

// The right hand's pose that lays its palm on a surface, as the rig's hands are made: the
// point under the palm's centre, the palm's normal into the surface, the straight fingers'
// direction. The hand's +Y runs along the fingers and its +X into the palm; its origin is the
// wrist, 4.5 cm behind the palm's centre, which lies 1.5 cm off the surface.
Transform3D right_hand_on(const Vector3& contact, const Vector3& palm_normal,
                          const Vector3& fingers) {
  const Vector3 n = glm::normalize(palm_normal);
  const Vector3 y = glm::normalize(fingers);
  const Vector3 x = glm::normalize(n - y * glm::dot(n, y));
  const Basis basis(x, y, glm::cross(x, y));
  return {basis, contact - n * 0.015f - y * 0.045f};
}

// The left hand turned as it will hook the ring: its back along one direction, its fingers
// along the other.
Basis left_hand_turn() {
  const Vector3 back = glm::normalize(Vector3(-0.15f, 0.9f, 0.4f));
  Vector3 fingers(0.85f, 0.25f, -0.45f);
  fingers = glm::normalize(fingers - back * glm::dot(fingers, back));
  return Basis(back, fingers, glm::cross(back, fingers));
}

std::unique_ptr<eng::Node3D> instance_3d(const eng::Ref<eng::PackedScene>& scene,
                                         std::string name) {
  std::unique_ptr<eng::Node> node = scene ? scene->instantiate() : nullptr;
  auto* spatial = dynamic_cast<eng::Node3D*>(node.get());
  if (spatial == nullptr) return std::make_unique<eng::Node3D>(std::move(name));
  node.release();
  spatial->set_name(name);
  return std::unique_ptr<eng::Node3D>(spatial);
}

eng::Node3D* add_marker(eng::Node3D& parent, const char* name, const Transform3D& at) {
  auto* marker = parent.add_child(std::make_unique<eng::Node3D>(name));
  marker->set_transform(at);
  return marker;
}

}  // namespace

PlayerGrenadeScenes register_player_grenade_scenes(eng::SceneRegistry& scenes) {
  eng::Ref<eng::PackedScene> arms = scenes.get(ARMS);
  if (!arms) arms = eng::register_model_scene(scenes, ARMS);
  if (!scenes.has(EXPLOSION)) register_explosion_scene(scenes);
  return {.arms = arms, .explosion = scenes.get(EXPLOSION)};
}

void add_player_grenade(WeaponSlots& slots, eng::Camera3D& camera, Viewmodel& viewmodel,
                        const PlayerGrenadeScenes& scenes) {
  auto* view = viewmodel.add_child(std::make_unique<eng::Node3D>("GrenadeView"));
  auto* arms = view->add_child(instance_3d(scenes.arms, "Arms"));
  auto* holder = add_marker(*view, "Holder", HOLDER);
  // The palm on the lever's side of the body, a little behind it, the fingers round its front.
  auto* right_hand = add_marker(
      *holder, "RightHand",
      right_hand_on({0.034f, -0.004f, 0.008f}, {-1.0f, 0.0f, -0.3f}, {0.15f, -0.3f, -0.94f}));
  // Out of view below the left of the picture, already turned as it will hook the ring.
  auto* left_hand = add_marker(*view, "LeftHand", Transform3D(left_hand_turn(), LEFT_START));
  auto* right_pole = add_marker(*view, "RightPole", Transform3D(RIGHT_POLE));
  auto* left_pole = add_marker(*view, "LeftPole", Transform3D(LEFT_POLE));

  auto grenade = std::make_unique<GrenadeWeapon>("Grenade");
  grenade->camera = &camera;
  grenade->view = view;
  grenade->arms = arms;
  grenade->holder = holder;
  grenade->right_hand = right_hand;
  grenade->left_hand = left_hand;
  grenade->right_pole = right_pole;
  grenade->left_pole = left_pole;
  grenade->hand_model_scale = HAND_MODEL_SCALE;
  grenade->explosion_scene = scenes.explosion;
  grenade->weapon_name =
      std::string(NetProtocol::WEAPON_NAMES[static_cast<size_t>(NetProtocol::WEAPON_GRENADE)]);
  grenade->weapon_class = "Граната";
  grenade->description =
      "Ручная осколочная граната: запал на две секунды, полный урон в метре от взрыва, до семи "
      "метров слабее. Левая кнопка — дальний бросок, правая — короткий; пока кнопка зажата, "
      "рука держит замах.";
  grenade->icon = effect_texture("textures/icons/grenade.png");
  grenade->reserve_start = 3;
  grenade->reserve_max = 5;
  grenade->ammo_pack_amount = 2;
  grenade->aim_right_shoulder = Vector3(0.0f);
  grenade->aim_left_shoulder = Vector3(0.0f);
  grenade->aim_left_elbow_shift = Vector3(0.0f);
  slots.add_child(std::move(grenade));
}
