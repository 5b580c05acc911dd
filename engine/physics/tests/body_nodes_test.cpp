// Body nodes in a scene tree: their space, shapes and shape indices, run-time changes,
// several worlds side by side, the character body in the physics step and interpolation.
#include "engine/physics/collision_object_3d.h"
#include "engine/physics/tests/fixture_arena.h"

#include "engine/core/scene_tree.h"
#include "engine/scene3d/viewport.h"

#include <gtest/gtest.h>

#include <memory>

namespace eng {
namespace {

// The character test relies on a tree step of this length running one physics step: at 6 m/s the
// body then moves 0.1 m.
constexpr double FRAME = 1.0 / 60.0;

RayQuery ray(const Vector3& from, const Vector3& to, uint32_t mask = ALL_LAYERS) {
  RayQuery q;
  q.from = from;
  q.to = to;
  q.collision_mask = mask;
  return q;
}

// The body owns the node; the returned pointer is for later changes in the test. A body numbers
// its shapes in the order they get a shape resource, so the order of these calls decides the
// indices checked below.
CollisionShape3D* add_shape(Node* body, const std::string& name, Ref<Shape3D> shape,
                            const Vector3& at = {}) {
  auto* node = body->add_child(std::make_unique<CollisionShape3D>(name));
  node->set_shape(std::move(shape));
  node->set_position(at);
  return node;
}

// A server pawn: a capsule and a head sphere tagged "head".
StaticBody3D* add_pawn(Node* parent, const std::string& name, const Vector3& feet) {
  auto* pawn = parent->add_child(std::make_unique<StaticBody3D>(name));
  pawn->set_collision_layer(8);
  pawn->set_collision_mask(0);
  // The capsule fills heights 0 to 1.5 above the feet and the head sphere 1.49 to 1.83. A ray at
  // 1.2 can meet only the capsule and one at 1.66 only the head.
  add_shape(pawn, "Body", make_ref<CapsuleShape3D>(0.34f, 1.5f), {0, 0.75f, 0})
      ->set_meta("head", false);
  add_shape(pawn, "Head", make_ref<SphereShape3D>(0.17f), {0, 1.66f, 0})->set_meta("head", true);
  pawn->set_global_position(feet);
  return pawn;
}

// The box spans y -1 to 0, so its top is the ground at y = 0, and it reaches 20 m from the centre
// along x and z.
StaticBody3D* add_floor(Node* parent) {
  auto* floor = parent->add_child(std::make_unique<StaticBody3D>("Floor"));
  add_shape(floor, "Shape", make_ref<BoxShape3D>(Vector3(40, 1, 40)), {0, -0.5f, 0});
  return floor;
}

// The root is a Viewport because that is what gives the tree a physics space; under a plain root
// the lookup in space() would yield null, as the last test shows.
class BodyNodes : public testing::Test {
 protected:
  BodyNodes() : tree_(std::make_unique<Viewport>()) { root_ = tree_.get_root(); }
  PhysicsSpace& space() { return *get_physics_space(root_); }

  SceneTree tree_;
  Node* root_ = nullptr;
};

TEST_F(BodyNodes, RaysNameTheStruckShapeNode) {
  StaticBody3D* pawn = add_pawn(root_, "Pawn0", {2, 0, 0});
  ASSERT_EQ(pawn->get_shape_count_total(), 2);
  struct Case {
    float height;
    bool head;
  };
  for (const Case c : {Case{1.2f, false}, Case{1.66f, true}}) {
    const auto hit = space().intersect_ray(ray({-5, c.height, 0}, {5, c.height, 0}, 1 | 8));
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->collider, pawn);
    EXPECT_EQ(hit->body, pawn->get_rid());
    CollisionShape3D* owner = pawn->get_shape_owner(hit->shape);
    ASSERT_NE(owner, nullptr);
    EXPECT_EQ(owner->get_meta("head"), Variant(c.head));
  }
  EXPECT_EQ(pawn->get_shape_owner(-1), nullptr);
  EXPECT_EQ(pawn->get_shape_owner(2), nullptr);
}

TEST_F(BodyNodes, RunTimeChangesTakeEffectAtOnce) {
  StaticBody3D* pawn = add_pawn(root_, "Pawn0", {0, 0, 0});
  auto* capsule = static_cast<CollisionShape3D*>(pawn->get_node("Body"));
  auto* head = static_cast<CollisionShape3D*>(pawn->get_node("Head"));
  // Both rays run along x through the pawn's axis, one at the head height of the standing pose and
  // one at that of the crouched pose, 0.48 m lower.
  const RayQuery at_standing_head = ray({-5, 1.66f, 0}, {5, 1.66f, 0});
  const RayQuery at_crouched_head = ray({-5, 1.18f, 0}, {5, 1.18f, 0});

  // Crouch: a shorter capsule and a lower head.
  capsule->set_shape(make_ref<CapsuleShape3D>(0.34f, 1.05f));
  capsule->set_position({0, 0.525f, 0});
  head->set_position({0, 1.18f, 0});
  // The crouched capsule ends at 1.05 and the head now spans 1.01 to 1.35: the upper ray passes
  // over both, the lower one can only meet the head.
  EXPECT_FALSE(space().intersect_ray(at_standing_head).has_value());
  EXPECT_EQ(space().intersect_ray(at_crouched_head)->shape, 1) << "the head keeps its index";

  // A hop lifts the pawn; moving it carries its shapes.
  pawn->set_global_position({0, 0.48f, 0});
  // 1.18 + 0.48 = 1.66, so the lifted crouched head is centred on the upper ray.
  EXPECT_EQ(space().intersect_ray(at_standing_head)->shape, 1);
  pawn->set_global_position({0, 0, 3});
  EXPECT_FALSE(space().intersect_ray(at_crouched_head).has_value());

  // Dead: off every layer.
  pawn->set_global_position({0, 0, 0});
  pawn->set_collision_layer(0);
  EXPECT_FALSE(space().intersect_ray(at_crouched_head).has_value());
  pawn->set_collision_layer(8);
  EXPECT_TRUE(space().intersect_ray(at_crouched_head).has_value());

  // A shape node losing its shape gives up its index; the others move down.
  capsule->set_shape(nullptr);
  // Indices stay dense: with the capsule gone the head moves from 1 to 0, so code must not store
  // an index across such a change. Giving the capsule a shape again appends it as 1 and does not
  // bring back its old 0.
  EXPECT_EQ(pawn->get_shape_count_total(), 1);
  EXPECT_EQ(space().intersect_ray(at_crouched_head)->shape, 0);
  EXPECT_EQ(pawn->get_shape_owner(0), head);
  capsule->set_shape(make_ref<CapsuleShape3D>(0.34f, 1.5f));
  EXPECT_EQ(pawn->get_shape_owner(1), capsule) << "a new shape takes the next index";
}

TEST_F(BodyNodes, BodiesFollowTheirParentsAndLeaveWithTheTree) {
  // An enemy moved by its AI: its "Body" follows it.
  auto* enemy = root_->add_child(std::make_unique<Node3D>("Enemy"));
  auto* body = enemy->add_child(std::make_unique<AnimatableBody3D>("Body"));
  add_shape(body, "Capsule", make_ref<CapsuleShape3D>(0.4f, 1.8f), {0, 0.9f, 0});
  const RayQuery across = ray({-5, 1, 4}, {5, 1, 4});
  EXPECT_FALSE(space().intersect_ray(across).has_value());
  enemy->set_position({1, 0, 4});
  ASSERT_TRUE(space().intersect_ray(across).has_value());
  // The capsule's axis is at x = 1 and its radius is 0.4, so a ray from the left meets it at 0.6.
  // The body itself was not moved; the parent's move has to reach the space.
  EXPECT_NEAR(space().intersect_ray(across)->position.x, 0.6f, 1e-3f);
  enemy->rotate_y(1.0f);
  EXPECT_NEAR(space().intersect_ray(across)->position.x, 0.6f, 1e-3f) << "upright capsule";

  EXPECT_EQ(space().get_body_count(), 1);
  // Taking out the enemy takes its body out of the space too. The returned pointer owns the
  // subtree and keeps it alive until it is added again.
  std::unique_ptr<Node> removed = root_->remove_child(enemy);
  EXPECT_EQ(space().get_body_count(), 0);
  EXPECT_FALSE(space().intersect_ray(across).has_value());
  root_->add_child(std::move(removed));
  EXPECT_TRUE(space().intersect_ray(across).has_value()) << "back in, where it was";
}

TEST_F(BodyNodes, BodiesOfADisabledSubtreeLeaveTheSpaceUntilEnabled) {
  using Mode = Node::ProcessMode;
  // Two arenas centred at the origin: only the active one's walls may be met.
  auto* hidden = root_->add_child(std::make_unique<Node3D>("Warehouse"));
  auto* map = hidden->add_child(std::make_unique<Node3D>("Map"));
  StaticBody3D* wall = add_floor(map);
  auto* kept = hidden->add_child(std::make_unique<StaticBody3D>("Kept"));
  add_shape(kept, "Shape", make_ref<BoxShape3D>(Vector3(1, 1, 1)), {0, 5, 0});
  kept->set_disable_mode(CollisionObject3D::DisableMode::KEEP_ACTIVE);
  const RayQuery down = ray({0, 1, 0}, {0, -1, 0});
  const RayQuery at_kept = ray({-3, 5, 0}, {3, 5, 0});
  ASSERT_TRUE(space().intersect_ray(down).has_value());
  const PhysicsBodyId id = wall->get_rid();

  hidden->set_process_mode(Mode::DISABLED);
  EXPECT_FALSE(wall->is_in_space());
  EXPECT_FALSE(space().intersect_ray(down).has_value()) << "a ray passes the disabled floor";
  EXPECT_TRUE(space().intersect_ray(at_kept).has_value()) << "kept in by its own setting";
  // A capsule moving down through where the floor is meets nothing.
  auto* pawn = root_->add_child(std::make_unique<CharacterBody3D>("Pawn"));
  add_shape(pawn, "Body", make_ref<CapsuleShape3D>(0.4f, 1.8f), {0, 0.9f, 0});
  pawn->set_global_position({8, 0.5f, 0});
  MotionResult motion;
  // The pawn hangs under the root, so it stays active. Its feet would go from 0.5 to -1.5,
  // straight through the floor's top at 0, and x = 8 keeps it away from the kept box.
  EXPECT_FALSE(space().body_test_motion(pawn->get_rid(), pawn->get_global_transform(), {0, -2, 0},
                                        0.001f, &motion));
  // Moved while disabled: back in, it is where its node is.
  wall->set_position({0, 0, 30});
  tree_.set_paused(true);
  EXPECT_FALSE(space().intersect_ray(down).has_value()) << "pausing brings nothing back";
  tree_.set_paused(false);
  // Changing the mode while the parent is already disabled has to act at once, without another
  // change of process mode.
  kept->set_disable_mode(CollisionObject3D::DisableMode::REMOVE);
  EXPECT_FALSE(space().intersect_ray(at_kept).has_value());

  hidden->set_process_mode(Mode::INHERIT);
  EXPECT_TRUE(wall->is_in_space());
  EXPECT_EQ(wall->get_rid(), id) << "the same body, so ignore lists stay valid";
  // The floor was shifted 30 m along z and now covers z 10 to 50. Hitting nothing at z = 0 and
  // something at z = 30 shows that the body took over its node's new place.
  EXPECT_FALSE(space().intersect_ray(down).has_value());
  EXPECT_TRUE(space().intersect_ray(ray({0, 1, 30}, {0, -1, 30})).has_value());
  EXPECT_TRUE(space().intersect_ray(at_kept).has_value());

  // Entering the tree under a disabled parent: out from the start.
  hidden->set_process_mode(Mode::DISABLED);
  StaticBody3D* late = add_floor(map);
  EXPECT_FALSE(late->is_in_space());
  EXPECT_FALSE(space().intersect_ray(down).has_value());
  hidden->set_process_mode(Mode::PAUSABLE);
  EXPECT_TRUE(space().intersect_ray(down).has_value());
}

TEST_F(BodyNodes, HitShapesPlacedEveryStepKeepTheirIndices) {
  auto* enemy = root_->add_child(std::make_unique<AnimatableBody3D>("Robot"));
  enemy->set_collision_layer(4);
  std::vector<CollisionShape3D*> boxes;
  for (int i = 0; i < 5; ++i)
    boxes.push_back(add_shape(enemy, "Hitbox_" + std::to_string(i),
                              make_ref<BoxShape3D>(Vector3(0.3f)), {0, 0.3f * i, 0}));
  for (int step = 0; step < 3; ++step) {
    // The body moves first because it carries its shapes along; the global transforms set below
    // then have the last word. The other way round, the boxes would be shifted again by the body's
    // move.
    enemy->set_global_position({0, 0, -2.0f * step});
    for (int i = 0; i < 5; ++i)  // the boxes follow bones: global transforms set by code
      boxes[i]->set_global_transform(Transform3D(basis_from_euler({0, 0.3f * step, 0}),
                                                 Vector3(0.5f * step, 0.3f * i, -2.0f * step)));
    for (int i = 0; i < 5; ++i) {
      // The ray starts 3 m in front of the box and aims at its centre. The boxes are 0.3 m high
      // and 0.3 m apart, so a ray at a centre's height stays 0.15 m from the neighbours.
      const Vector3 at(0.5f * step, 0.3f * i, -2.0f * step);
      const auto hit = space().intersect_ray(ray(at + Vector3(0, 0, 3), at, 4));
      ASSERT_TRUE(hit.has_value());
      EXPECT_EQ(hit->shape, i);
      EXPECT_EQ(enemy->get_shape_owner(hit->shape), boxes[i]);
    }
  }
}

TEST_F(BodyNodes, EachViewportWorldHasItsOwnSpace) {
  auto* room_a = root_->add_child(std::make_unique<Viewport>("Room_a"));
  auto* room_b = root_->add_child(std::make_unique<Viewport>("Room_b"));
  StaticBody3D* pawn_a = add_pawn(room_a, "Pawn0", {0, 0, 0});
  StaticBody3D* pawn_b = add_pawn(room_b, "Pawn0", {0, 0, 5});
  PhysicsSpace* a = get_physics_space(pawn_a);
  PhysicsSpace* b = get_physics_space(pawn_b);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  EXPECT_NE(a, &space());
  // The ray runs through both pawns' positions, z = 0 and z = 5. In a shared space it would stop
  // at the first one, so finding pawn_b in b proves the separation.
  const RayQuery along = ray({0, 1.2f, -10}, {0, 1.2f, 10});
  EXPECT_EQ(a->intersect_ray(along)->collider, pawn_a);
  EXPECT_EQ(b->intersect_ray(along)->collider, pawn_b);
  EXPECT_FALSE(space().intersect_ray(along).has_value()) << "the main world has neither";
}

TEST_F(BodyNodes, CharacterBodyMovesInThePhysicsStepAndIsDrawnInterpolated) {
  add_floor(root_);
  auto* player = root_->add_child(std::make_unique<CharacterBody3D>("Player"));
  add_shape(player, "CollisionShape", make_ref<CapsuleShape3D>(0.4f, 1.8f), {0, 0.9f, 0});
  player->set_collision_layer(2);
  player->set_collision_mask(1);
  player->floor_snap_length = 0.5f;
  player->set_global_position({0, 0.3f, 0});
  player->reset_physics_interpolation();

  // Falls onto the floor under gravity applied by the script's own code.
  struct Driver : Node {
    CharacterBody3D* body = nullptr;
    Vector3 walk;
    void _physics_process(double delta) override {
      if (!body->is_on_floor()) body->velocity.y -= 18.0f * static_cast<float>(delta);
      body->velocity.x = walk.x;
      body->velocity.z = walk.z;
      body->move_and_slide();
    }
  };
  auto* driver = root_->add_child(std::make_unique<Driver>());
  driver->body = player;
  for (int i = 0; i < 30; ++i) tree_.step(FRAME);
  EXPECT_TRUE(player->is_on_floor());
  EXPECT_NEAR(player->get_global_position().y, 0.0f, 2e-3f);

  driver->walk = {6, 0, 0};
  tree_.step(FRAME);
  const Transform3D previous = player->get_physics_previous_transform();
  const Transform3D current = player->get_physics_current_transform();
  EXPECT_NEAR(current.origin.x - previous.origin.x, 0.1f, 1e-3f);
  // Half a step later the body is drawn half way.
  tree_.step(FRAME / 2);
  const Vector3 drawn = player->get_global_transform_interpolated().origin;
  // Read from the tree instead of assumed to be 0.5; the lower bound makes sure that the check
  // below does not pass with the body still at the previous transform.
  const double fraction = tree_.get_physics_interpolation_fraction();
  EXPECT_GT(fraction, 0.1);
  EXPECT_NEAR(drawn.x, previous.origin.x + (current.origin.x - previous.origin.x) * fraction,
              1e-4f);

  // A teleport with a reset is drawn where it lands.
  player->set_global_position({5, 0, 5});
  player->velocity = Vector3();
  player->reset_physics_interpolation();
  // The comparison is exact: after the reset both ends of the blend are the landing place, so the
  // fraction has no effect.
  EXPECT_EQ(player->get_global_transform_interpolated().origin, Vector3(5, 0, 5));
}

TEST_F(BodyNodes, TheArenaAsANodeWalksLikeTheArenaInASpace) {
  root_->add_child(fixture::make_arena_node());
  auto* player = root_->add_child(std::make_unique<CharacterBody3D>("Player"));
  add_shape(player, "CollisionShape", make_ref<CapsuleShape3D>(0.4f, 1.8f), {0, 0.9f, 0});
  player->floor_max_angle = static_cast<float>(deg_to_rad(50.0));
  player->floor_snap_length = 0.5f;
  player->set_global_position(fixture::STEP_40_START + Vector3(0, 0.1f, 0));
  struct Walk : Node {
    CharacterBody3D* body = nullptr;
    void _physics_process(double delta) override {
      if (!body->is_on_floor()) body->velocity.y -= 18.0f * static_cast<float>(delta);
      // In the air the forward speed is left alone, so the walk starts once the body has landed
      // from its 0.1 m drop.
      body->velocity.z = body->is_on_floor() ? -2.6f : body->velocity.z;
      body->move_and_slide();
    }
  };
  root_->add_child(std::make_unique<Walk>())->body = player;
  for (int i = 0; i < 90; ++i) tree_.step(FRAME);
  EXPECT_NEAR(player->get_global_position().y, 0.4f, 2e-3f) << "up the 0.4 m step";
  // The walk goes toward -z, so a smaller z than the feature's face means that the body is past it
  // and not just lifted in front of it.
  EXPECT_LT(player->get_global_position().z, fixture::FEATURE_Z);
}

TEST_F(BodyNodes, BodiesOutsideAViewportHaveNoSpace) {
  SceneTree plain;
  auto* body = plain.get_root()->add_child(std::make_unique<StaticBody3D>("Loose"));
  add_shape(body, "Shape", make_ref<SphereShape3D>(1.0f));
  EXPECT_EQ(body->get_space(), nullptr);
  EXPECT_EQ(get_physics_space(body), nullptr);
  // Without a space the body still keeps its list of shapes.
  EXPECT_EQ(body->get_shape_count_total(), 1);
}

}  // namespace
}  // namespace eng
