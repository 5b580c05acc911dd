// The guns' costs in a battle on tarven: one rifle shot at a target (its ray, the target's
// take_hit and report, the signals, the impact sparks) and one at the map (the ray, the sparks
// and a bullet hole, the oldest freed past the cap of 100), a ten-pellet shotgun shot at a
// target, and the frame of a held pistol and shotgun at rest and during their reload timelines,
// as the player holds them (the generated arms rig and gun models under the view model).

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "engine/core/log.h"
#include "engine/physics/collision_object_3d.h"
#include "engine/physics/shape_3d.h"
#include "engine/scene3d/camera_3d.h"
#include "scenes/player_guns.h"
#include "scenes/tests/tarven_player.h"
#include "scripts/hit_report.h"
#include "scripts/pistol_weapon.h"
#include "scripts/shotgun_weapon.h"
#include "scripts/viewmodel.h"

namespace {

using eng::Vector3;

// A target that never dies, answering like an enemy.
class Dummy : public eng::AnimatableBody3D, public HitTarget {
 public:
  Dummy() : eng::AnimatableBody3D("Dummy") { set_collision_layer(4); }
  HitReport take_hit(float damage, int, const Vector3&, const Vector3&) override {
    return {HitResult::HIT, Zone::BODY, damage};
  }
};

template <class W>
class Bench : public W {
 public:
  using W::_process;
  using W::_shoot;
  using W::W;
};

// The player on tarven with guns of its own built like the scene's, a target 6 m ahead and
// the map 12 m behind it.
struct Range {
  eng::LogCapture quiet;
  TarvenPlayer t;
  Bench<Weapon>* rifle = nullptr;
  Bench<PistolWeapon>* pistol = nullptr;
  Bench<ShotgunWeapon>* shotgun = nullptr;
  Dummy* dummy = nullptr;
  int signals = 0;

  Range() {
    Player* p = t.player;
    eng::Camera3D* camera = p->get_camera();
    auto* vm = camera->get_node_as<Viewmodel>("ViewModel");
    const PlayerGunScenes scenes = register_player_gun_scenes(eng::SceneRegistry::global());
    auto view = [&](const std::string& name, Weapon& w) {
      auto* v = vm->add_child(std::make_unique<eng::Node3D>(name));
      w.view = v;
      w.arms = static_cast<eng::Node3D*>(v->add_child(scenes.arms->instantiate()));
      w.camera = camera;
      w.bullet_hole_scene = scenes.bullet_hole;
      w.impact_scene = scenes.impact;
      return v;
    };
    auto r = std::make_unique<Bench<Weapon>>("BenchRifle");
    view("BenchRifleView", *r);
    r->magazine_size = 1 << 30;
    rifle = p->weapons->add_child(std::move(r));

    auto s = std::make_unique<Bench<ShotgunWeapon>>("BenchShotgun");
    auto* sv = view("BenchShotgunView", *s);
    auto* model = static_cast<eng::Node3D*>(sv->add_child(scenes.shotgun->instantiate()));
    model->set_position({0.12f, -0.18f, -0.3f});
    s->shotgun = model;
    s->left_hand = static_cast<eng::Node3D*>(model->get_node("left_hand"));
    s->right_hand = static_cast<eng::Node3D*>(model->get_node("right_hand"));
    s->shell_scene = scenes.shell;
    s->magazine_size = 1 << 30;
    s->pellets = 10;
    s->spread_degrees = 5.5f;
    shotgun = p->weapons->add_child(std::move(s));

    auto q = std::make_unique<Bench<PistolWeapon>>("BenchPistol");
    auto* pv = view("BenchPistolView", *q);
    auto* gun = static_cast<eng::Node3D*>(pv->add_child(scenes.pistol->instantiate()));
    gun->set_position({0.1f, -0.16f, -0.36f});
    q->pistol = gun;
    q->left_hand = static_cast<eng::Node3D*>(gun->get_node("left_hand"));
    q->right_hand = static_cast<eng::Node3D*>(gun->get_node("right_hand"));
    pistol = p->weapons->add_child(std::move(q));

    for (Weapon* w : {static_cast<Weapon*>(rifle), static_cast<Weapon*>(shotgun)}) {
      w->fired.connect([this] { ++signals; });
      w->hit_confirmed.connect([this](bool, bool, float, const Vector3&) { ++signals; });
    }
    t.world.step();
    const eng::Transform3D eye = camera->get_global_transform();
    auto d = std::make_unique<Dummy>();
    d->set_position(eye.origin - eye.basis[2] * 6.0f);
    d->add_child(std::make_unique<eng::CollisionShape3D>("Body"))
        ->set_shape(eng::make_ref<eng::BoxShape3D>(Vector3(1.2f, 1.2f, 0.3f)));
    dummy = t.world.scene->add_child(std::move(d));
    t.world.step();
  }
};

// Shots as a battle spaces them: `frames` frames pass (untimed) after each, so that the impact
// sparks burn out and the holes freed past the cap leave as they do in a game.
template <class W>
void shots(benchmark::State& state, Range& r, W* w, int frames) {
  for (auto _ : state) {
    w->_shoot();
    state.PauseTiming();
    for (int i = 0; i < frames; ++i) r.t.world.step();
    state.ResumeTiming();
  }
  benchmark::DoNotOptimize(r.signals);
  state.counters["holes"] = static_cast<double>(w->get_bullet_hole_count());
}

// 600 shots a minute: one every sixth frame.
void BM_RifleShotAtATarget(benchmark::State& state) {
  Range r;
  shots(state, r, r.rifle, 6);
}
BENCHMARK(BM_RifleShotAtATarget);

void BM_RifleShotAtTheMapLeavingAHole(benchmark::State& state) {
  Range r;
  r.dummy->set_collision_layer(0);
  for (int i = 0; i < 100; ++i) r.rifle->_shoot();  // the cap is full: each hole frees one
  shots(state, r, r.rifle, 6);
}
BENCHMARK(BM_RifleShotAtTheMapLeavingAHole);

// The shotgun's 200 a minute: one every eighteenth frame.
void BM_ShotgunShotOfTenPellets(benchmark::State& state) {
  Range r;
  shots(state, r, r.shotgun, 18);
}
BENCHMARK(BM_ShotgunShotOfTenPellets);

// The same without the impact sparks, to tell the shot's own share from the sparks'.
void BM_ShotgunShotWithoutSparks(benchmark::State& state) {
  Range r;
  r.shotgun->impact_scene = nullptr;
  shots(state, r, r.shotgun, 18);
}
BENCHMARK(BM_ShotgunShotWithoutSparks);

// One frame of the held gun (its presentation, spring, parts and hands); with `reloading`,
// inside its reload timeline, restarted whenever it ends.
template <class W>
void frame(benchmark::State& state, W* Range::*member, bool reloading) {
  Range r;
  W* w = r.*member;
  w->ammo = 0;
  w->reserve = 1 << 30;
  for (auto _ : state) {
    if (reloading && !w->is_reloading) {
      w->ammo = 0;
      w->reload();
    }
    w->_process(1.0 / 60.0);
  }
}

void BM_PistolFrameAtRest(benchmark::State& state) { frame(state, &Range::pistol, false); }
BENCHMARK(BM_PistolFrameAtRest);
void BM_PistolFrameReloading(benchmark::State& state) { frame(state, &Range::pistol, true); }
BENCHMARK(BM_PistolFrameReloading);
void BM_ShotgunFrameAtRest(benchmark::State& state) { frame(state, &Range::shotgun, false); }
BENCHMARK(BM_ShotgunFrameAtRest);
void BM_ShotgunFrameReloading(benchmark::State& state) { frame(state, &Range::shotgun, true); }
BENCHMARK(BM_ShotgunFrameReloading);

}  // namespace
