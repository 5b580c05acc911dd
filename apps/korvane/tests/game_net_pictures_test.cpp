// A network match drawn for real (an offscreen SDL window, Mesa's software GL): the real main
// scene joins the real dedicated server binary on a free port of 127.0.0.1 and plays among its
// bots. The pictures go to the test artifacts; the test checks that the remote fighters are
// what is drawn where they stand, and that the online pause card holds its texts over the
// match that goes on under it.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>

#include "apps/korvane/client.h"
#include "apps/korvane/tests/game_world.h"
#include "apps/tests/server_process.h"
#include "engine/core/display_server.h"
#include "engine/core/log.h"
#include "engine/gl/tests/picture_checks.h"
#include "engine/scene3d/camera_3d.h"
#include "engine/scene3d/image.h"
#include "engine/sdl/sdl_display_server.h"
#include "engine/ui/label.h"
#include "scripts/net/net_fighter.h"
#include "scripts/net/net_match.h"
#include "scripts/pause_menu.h"

namespace game_test {
namespace {

using State = Game::State;
using eng::Rect2;
using eng::Vector2;
using eng::Vector3;
using eng::gl::artifact_path;
using eng::gl::pixel_share;
using server_test::free_port;
using server_test::ServerProcess;

float brightness(const eng::Color& c) { return (c.r + c.g + c.b) / 3.0f; }

// The share of the pixels of `rect` that differ between two pictures of the same size.
float changed_share(const eng::Image& a, const eng::Image& b, const Rect2& rect) {
  int changed = 0, total = 0;
  const int x0 = std::max(0, static_cast<int>(rect.position.x));
  const int y0 = std::max(0, static_cast<int>(rect.position.y));
  const int x1 = std::min(a.get_width(), static_cast<int>(rect.get_end().x));
  const int y1 = std::min(a.get_height(), static_cast<int>(rect.get_end().y));
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const eng::Color p = a.get_pixel(x, y), q = b.get_pixel(x, y);
      changed += std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b) > 0.06f;
      ++total;
    }
  return total > 0 ? static_cast<float>(changed) / static_cast<float>(total) : 0.0f;
}

class GameOnlinePictures : public testing::Test {
 protected:
  void SetUp() override {
    port = free_port();
    server.emplace(std::vector<std::string>{"--port=" + std::to_string(port)});
    ASSERT_TRUE(server->wait_for_output("запущен")) << server->out() << server->err();
    reset_globals();
    eng::SdlWindowSettings settings;
    settings.size = {1280, 720};
    settings.vsync = false;
    settings.offscreen = true;
    std::string error;
    display = eng::create_sdl_display_server(settings, &error);
    ASSERT_NE(display, nullptr) << error;
    use_display = std::make_unique<eng::DisplayServerOverride>(*display);
    audio.set_device(std::make_unique<eng::NullAudioDevice>());
    korvane_app::fill_project_settings(eng::ProjectSettings::get());
    client = std::make_unique<korvane_app::Client>(*display);
    register_scenes(eng::SceneRegistry::global());
    net = client->tree().get_root()->add_child(std::make_unique<Net>());
    game = static_cast<Game*>(
        client->tree().set_current_scene(eng::SceneRegistry::global().instantiate("scenes/main")));
    step();
  }
  void TearDown() override {
    if (client) client->tree().set_current_scene(nullptr);
    client.reset();
    use_display.reset();
    display.reset();
    reset_globals();
    eng::ProjectSettings::get().reset_for_tests();
  }
  std::string url() const { return "ws://127.0.0.1:" + std::to_string(port); }

  // Frames of 1/20 s, paced to the wall clock the server runs on (software GL may take longer
  // to draw one; the fake OS's clock follows the frames).
  static constexpr double PICTURE_FRAME = 1.0 / 20.0;
  void step() {
    const auto begin = std::chrono::steady_clock::now();
    os.advance_usec(static_cast<std::uint64_t>(PICTURE_FRAME * 1e6));
    client->tree().step(PICTURE_FRAME);
    std::this_thread::sleep_until(begin +
                                  std::chrono::microseconds(static_cast<int>(PICTURE_FRAME * 1e6)));
  }
  bool run_real(const std::function<bool()>& done, double seconds) {
    const auto end = std::chrono::steady_clock::now() +
                     std::chrono::milliseconds(static_cast<int>(seconds * 1000.0));
    while (std::chrono::steady_clock::now() < end) {
      if (done()) return true;
      step();
    }
    return done();
  }
  // A swipe across the touch look area, in steps short enough to count as one finger's: the
  // view turns right by about `degrees`.
  void turn(float degrees) {
    const Vector2 size = client->root().get_visible_rect_size() * scale();
    const float height = size.y;
    const Vector2 from(0.6f * size.x, 0.35f * height);
    const float by = degrees / game->player.get()->touch_look_degrees * height;
    const int steps = static_cast<int>(std::ceil(by / (0.05f * height)));
    client->tree().push_input(std::make_shared<eng::InputEventScreenTouch>(0, true, from));
    step();
    for (int i = 1; i <= steps; ++i) {
      const Vector2 at =
          from + Vector2(by * static_cast<float>(i) / static_cast<float>(steps), 0.0f);
      client->tree().push_input(
          std::make_shared<eng::InputEventScreenDrag>(0, at, Vector2(by / steps, 0.0f)));
      step();
    }
    client->tree().push_input(
        std::make_shared<eng::InputEventScreenTouch>(0, false, from + Vector2(by, 0.0f)));
    step();
  }

  // The frame drawn again with no game time passing (the remote fighters follow the wall
  // clock, so they may still move a little).
  eng::Ref<eng::Image> redraw() {
    client->tree().step(0.0);
    return client->root().screenshot();
  }
  float scale() const { return client->ui().get_content_scale().x; }
  Rect2 on_picture(const eng::Control& control) const {
    const Rect2 r = control.get_global_rect();
    return Rect2(r.position * scale(), r.size * scale());
  }

  // A living remote fighter in front of the camera, in the open (nothing of the world between
  // the eye and its chest), nearer than 45 m; its box on the picture in `box`.
  NetFighter* fighter_in_sight(Rect2* box) const {
    const Player& p = *game->player.get();
    const eng::Camera3D* camera = p.get_view_camera();
    const eng::PhysicsSpace* space = eng::get_physics_space(&p);
    if (camera == nullptr || space == nullptr) return nullptr;
    NetMatch& match = *game->net_match.get();
    NetFighter* best = nullptr;
    float nearest = 45.0f;
    for (int slot = 0; slot < NetProtocol::MAX_FIGHTERS; ++slot) {
      NetFighter* f = match.get_fighter(slot);
      if (f == nullptr || f->is_dead || !f->is_visible_in_tree()) continue;
      const Vector3 feet = f->get_global_position();
      const Vector3 chest = feet + Vector3(0.0f, 1.2f, 0.0f);
      const float d = glm::distance(feet, p.get_global_position());
      if (d > nearest || camera->is_position_behind(chest)) continue;
      const eng::RayQuery ray{.from = p.get_eye_position(), .to = chest, .collision_mask = 1};
      if (space->intersect_ray(ray)) continue;
      const Vector2 head = camera->unproject_position(feet + Vector3(0.0f, 1.8f, 0.0f));
      const Vector2 foot = camera->unproject_position(feet);
      const float height = foot.y - head.y;
      const Vector2 centre = (head + foot) * 0.5f;
      const Rect2 r(Vector2(centre.x - height * 0.25f, head.y), Vector2(height * 0.5f, height));
      // Tall enough to count pixels in, on the picture away from the touch controls at its
      // sides.
      const Vector2 size = client->root().get_visible_rect_size();
      if (height < 40.0f || r.position.x < 0.2f * size.x || r.position.y < 0.0f ||
          r.get_end().x > 0.8f * size.x || r.get_end().y > size.y)
        continue;
      nearest = d;
      best = f;
      *box = r;
    }
    return best;
  }

  eng::LogCapture quiet;
  std::uint16_t port = 0;
  std::optional<ServerProcess> server;
  eng::AudioServer audio;
  eng::FakeOS os;
  eng::OSOverride use_os{os};
  std::unique_ptr<eng::DisplayServer> display;
  std::unique_ptr<eng::DisplayServerOverride> use_display;
  std::unique_ptr<korvane_app::Client> client;
  Net* net = nullptr;
  Game* game = nullptr;
};

TEST_F(GameOnlinePictures, AMatchAmongTheServersBotsAndItsPauseCard) {
  // The touch interface: the offscreen window has no pointer to capture (see the offline
  // pictures).
  game->profile->mobile_ui = GameInput::ON;
  game->lobby.get()->settings_changed.emit();
  game->profile->net_enabled = true;
  game->profile->server_url = url();
  net->connect_to(url());
  ASSERT_TRUE(run_real([&] { return ArenaNavigation::map_ready; }, 120.0));
  ASSERT_TRUE(run_real([&] { return net->status() == LobbyNetwork::Status::ONLINE; }, 15.0));
  game->lobby.get()->play_requested.emit();
  ASSERT_TRUE(run_real([&] { return game->state != State::DEPLOYING; }, 30.0));
  if (game->state == State::PAUSED) game->pause_menu.get()->resume_requested.emit();
  ASSERT_EQ(game->state, State::PLAYING);
  NetMatch& match = *game->net_match.get();
  ASSERT_TRUE(match.active);
  ASSERT_EQ(match.roster.size(), 10u);
  game->player.get()->invulnerable = true;
  run_real([] { return false; }, 1.0);  // the HUD's fade in

  // The bots roam: wait for one in the open in front of the camera, draw the frame, and draw
  // it again at once with that fighter hidden: what changes in its box is the fighter, and the
  // rest of the picture changes far less. The server plays on between the two drawings, so a
  // pair that something else upset (the player hit or respawned, a blast in view) is taken
  // again; a fighter drawn anywhere but where it stands never passes.
  struct Sighting {
    NetFighter* fighter = nullptr;
    Rect2 pixels;
    eng::Ref<eng::Image> with, without;
    float in_box = 0.0f, whole = 0.0f;
  } sighting;
  const auto sighted = [&] {
    Rect2 box;
    NetFighter* seen = fighter_in_sight(&box);
    if (seen == nullptr) return false;
    const eng::Ref<eng::Image> with = redraw();
    // Its box is taken again after the picture, where it was drawn in it.
    if (!with || fighter_in_sight(&box) != seen) return false;
    seen->set_visible(false);
    const eng::Ref<eng::Image> without = redraw();
    seen->set_visible(true);
    if (!without) return false;
    const float to_pixels = with->get_width() / client->root().get_visible_rect_size().x;
    sighting = {.fighter = seen,
                .pixels = Rect2(box.position * to_pixels, box.size * to_pixels),
                .with = with,
                .without = without};
    sighting.in_box = changed_share(*with, *without, sighting.pixels);
    sighting.whole = changed_share(
        *with, *without, Rect2(Vector2(0.0f), Vector2(with->get_width(), with->get_height())));
    return sighting.in_box > 0.15f && sighting.in_box > 3.0f * sighting.whole;
  };
  // Looking around now and then: the player may have come in facing a wall.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  auto next_turn = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (!sighted() && std::chrono::steady_clock::now() < deadline) {
    if (std::chrono::steady_clock::now() < next_turn) {
      step();
      continue;
    }
    turn(60.0f);
    next_turn = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  }
  ASSERT_NE(sighting.fighter, nullptr) << "no remote fighter came into sight";
  EXPECT_TRUE(sighting.with->save_png(artifact_path("game_online_battle.png")));
  EXPECT_TRUE(sighting.without->save_png(artifact_path("game_online_battle_hidden.png")));
  EXPECT_GT(sighting.in_box, 0.15f)
      << "the fighter's box " << sighting.pixels.position.x << "," << sighting.pixels.position.y
      << " " << sighting.pixels.size.x << "×" << sighting.pixels.size.y;
  EXPECT_GT(sighting.in_box, 3.0f * sighting.whole);

  // The pause card over the match, which goes on.
  const eng::Ref<eng::Image> before = redraw();
  client->tree().push_input(std::make_shared<eng::InputEventKey>(eng::Key::Escape, true));
  client->tree().push_input(std::make_shared<eng::InputEventKey>(eng::Key::Escape, false));
  step();
  ASSERT_EQ(game->state, State::PAUSED) << game->lobby.get()->get_net_error();
  EXPECT_FALSE(client->tree().is_paused());
  run_real([] { return false; }, 0.6);  // the card's fade
  const eng::Ref<eng::Image> card = redraw();
  ASSERT_TRUE(card);
  EXPECT_TRUE(card->save_png(artifact_path("game_online_pause_card.png")));
  PauseMenu& menu = *game->pause_menu.get();
  const auto* caption = dynamic_cast<const eng::Label*>(menu.find_child("KillsCaption"));
  const auto* record = dynamic_cast<const eng::Label*>(menu.find_child("RecordLabel"));
  const auto* invite = dynamic_cast<const eng::Control*>(menu.find_child("InviteButton"));
  ASSERT_NE(caption, nullptr);
  ASSERT_NE(record, nullptr);
  ASSERT_NE(invite, nullptr);
  EXPECT_EQ(caption->get_text(), "УБИЙСТВА  ·  СМЕРТИ");
  EXPECT_TRUE(record->get_text().starts_with("Комната «Тарвен»: ")) << record->get_text();
  EXPECT_TRUE(invite->is_visible_in_tree());
  // Each line's text is drawn: light strokes on the dark card, and the region differs from the
  // battle picture under it.
  const auto light = [](const eng::Color& c) { return brightness(c) > 0.45f; };
  for (const eng::Control* part : {static_cast<const eng::Control*>(caption),
                                   static_cast<const eng::Control*>(record), invite}) {
    const Rect2 r = on_picture(*part);
    EXPECT_GT(pixel_share(*card, r, light), 0.02f) << part->get_name() << " has no text";
    EXPECT_LT(pixel_share(*card, r, light), 0.9f) << part->get_name() << " is a flat block";
    EXPECT_GT(changed_share(*card, *before, r), 0.1f) << part->get_name() << " not drawn";
  }
  // The match goes on under the card: the server's snapshots still come.
  ASSERT_FALSE(match.get_snapshots().empty());
  const double last = match.get_snapshots().back().time;
  run_real([] { return false; }, 1.0);
  EXPECT_TRUE(match.active);
  ASSERT_FALSE(match.get_snapshots().empty());
  EXPECT_GT(match.get_snapshots().back().time, last + 0.5);
}

}  // namespace
}  // namespace game_test
