// Pictures of the lobby's interface over the rendered arena, drawn through the client's own
// path (its tree, renderer and interface pass; SDL's offscreen window on Mesa's software GL)
// at 1280×720 and at a phone's 2340×1080: the home section with the mouse and the touch
// interface, the network face, the arsenal, the settings, and a locked skin card's tooltip.
// They are test artifacts, looked at by hand; the tests assert what must hold in them.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "apps/korvane/client.h"
#include "engine/core/display_server.h"
#include "engine/core/input_event.h"
#include "engine/core/log.h"
#include "engine/core/os.h"
#include "engine/core/scene_registry.h"
#include "engine/core/text.h"
#include "engine/scene3d/image.h"
#include "engine/sdl/sdl_display_server.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas_viewport.h"
#include "scenes/scenes.h"
#include "scenes/tests/lobby_controller.h"
#include "scripts/arsenal_panel.h"
#include "scripts/fighter_outfits.h"
#include "scripts/game_input.h"
#include "scripts/lobby.h"
#include "scripts/player_profile.h"
#include "scripts/settings_window.h"
#include "scripts/skin_card.h"
#include "scripts/tests/lobby_weapons.h"
#include "scripts/tests/scripted_net.h"
#include "scripts/weapon_skins.h"

namespace {

using eng::Color;
using eng::Rect2;
using eng::Vector2;
using eng::Vector2i;

// The directory is made on each call, so a caller can write to the returned path at once. The
// environment variable picks the place, and without it the pictures go under the system's
// temporary directory.
std::string artifact_path(const std::string& file) {
  const char* dir = std::getenv("KORVANE_TEST_ARTIFACTS");
  const std::filesystem::path path =
      dir ? dir : std::filesystem::temp_directory_path() / "korvane-test-artifacts";
  std::filesystem::create_directories(path);
  return (path / file).string();
}

// Share of the pixels of `rect` (image pixels) for which `test` holds.
float share(const eng::Image& image, const Rect2& rect,
            const std::function<bool(const Color&)>& test) {
  int hits = 0, total = 0;
  // The rect is clamped to the image and its end is exclusive, so a control that hangs over the
  // edge is judged only by its visible pixels.
  const int x0 = std::max(0, static_cast<int>(rect.position.x));
  const int y0 = std::max(0, static_cast<int>(rect.position.y));
  const int x1 = std::min(image.get_width(), static_cast<int>(rect.get_end().x));
  const int y1 = std::min(image.get_height(), static_cast<int>(rect.get_end().y));
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      hits += test(image.get_pixel(x, y));
      ++total;
    }
  // A rect that is empty or wholly outside the image counts no pixels and gives 0, so the callers'
  // "greater than" checks fail instead of dividing by zero.
  return total > 0 ? static_cast<float>(hits) / static_cast<float>(total) : 0.0f;
}

// Green is bounded on both sides: (1.0, 0.6, 0.1) passes, while pure red fails the lower bound and
// yellow (1.0, 1.0, 0.0) the upper one.
bool orange(const Color& c) { return c.r > 0.8f && c.g > 0.45f && c.g < 0.75f && c.b < 0.35f; }
bool dark(const Color& c) { return c.r < 0.16f && c.g < 0.16f && c.b < 0.2f; }

// Each test gets a fresh client with the lobby opened for a set profile. It then acts through
// click() and hover(), lets time pass with run() and saves a picture with draw(). Only the
// pictures whose pixels are measured are kept by the tests.
class LobbyPictures : public testing::TestWithParam<Vector2i> {
 protected:
  void SetUp() override {
    eng::SdlWindowSettings settings;
    settings.size = GetParam();
    settings.vsync = false;
    settings.offscreen = true;
    std::string error;
    display_ = eng::create_sdl_display_server(settings, &error);
    ASSERT_NE(display_, nullptr) << error;
    client_ = std::make_unique<korvane_app::Client>(*display_);
    // These three hold static state that outlives a test, so it is cleared before the scene is
    // built; otherwise one test's choices would show in the next one's pictures.
    GameInput::reset_for_tests();
    FighterOutfits::reset_for_tests();
    WeaponSkins::reset_for_tests();
    register_scenes(eng::SceneRegistry::global());

    profile_ = eng::make_ref<PlayerProfile>();
    profile_->player_name = "Беркут";
    profile_->xp = 450;  // Капрал: the field and urban outfits, the carbon skin
    profile_->map_id = "tarven";
    profile_->submit_kills("tarven", 37);
    profile_->submit_wave("tarven", 6);
    eng::Node* main =
        client_->tree().set_current_scene(lobby_test::main_scene_without_game());
    ASSERT_NE(main, nullptr);
    // The controller gets a pointer to net_, which stays with the fixture, so a test can change
    // the network's state while the lobby is open.
    game_ = std::make_unique<lobby_test::LobbyController>(*main, profile_, loadout_.list(), &net_);
    ASSERT_NE(game_->lobby, nullptr);
    // Still pictures: no sway, no lean toward the pointer.
    game_->camera->idle_sway = 0.0f;
    game_->camera->parallax_shift = Vector2(0.0f);
    game_->camera->parallax_turn_degrees = Vector2(0.0f);
    game_->lobby->open();
    run(1.0);
  }
  void TearDown() override {
    // ADD_FAILURE does not return, so every logged error is reported and the resets below still
    // run. Errors logged by those resets come too late for this check.
    for (const std::string& e : logs_.texts(eng::LogLevel::ERROR)) ADD_FAILURE() << e;
    // The controller was built on nodes of the client's tree, so it goes before the client.
    game_.reset();
    client_.reset();
    GameInput::reset_for_tests();
  }

  // Every frame is drawn at the full size on a software rasteriser: few, long frames.
  void run(double seconds) {
    constexpr double FRAME = 0.25;
    // The last step is cut to what remains: run(0.6) makes steps of 0.25, 0.25 and 0.1 s, and
    // run(0.05) a single one of 0.05 s. The 1e-9 keeps rounding from adding a sliver of a step.
    for (double t = 0.0; t < seconds - 1e-9; t += FRAME)
      client_->tree().step(std::min(FRAME, seconds - t));
  }
  eng::Ref<eng::Image> draw(const std::string& what) {
    client_->tree().step(0.0);
    eng::Ref<eng::Image> image = client_->root().screenshot();
    // ASSERT macros need a function that returns void, so a failed screenshot is recorded here and
    // returned as null; callers that read pixels must check it.
    EXPECT_TRUE(image) << what;
    if (image)
      image->save_png(artifact_path(
          eng::sprintf("lobby_ui_%s_%dx%d.png", what, GetParam().x, GetParam().y)));
    return image;
  }
  // Control rects are taken as laid out on a height of 720 units: the factor is 1 at 1280×720 and
  // 1.5 at 2340×1080, where a button at x = 1000 starts at pixel 1500.
  float scale() const { return static_cast<float>(GetParam().y) / 720.0f; }
  // A control's rect in the picture's pixels.
  Rect2 on_picture(const eng::Control* c) const {
    const Rect2 r = c->get_global_rect();
    return Rect2(r.position * scale(), r.size * scale());
  }
  // Gives null when the named node is not a T, so the type asked for must match the lobby's scene.
  template <class T>
  T* part(const char* name) const {
    return dynamic_cast<T*>(game_->lobby->find_child(name));
  }
  // The layout is updated first so that the rect reflects changes made since the last frame. The
  // pointer moves onto the control before the press, and the release at the same point completes
  // the click.
  void click(const eng::Control* c) {
    client_->ui().update_layout();
    const Vector2 at = c->get_global_rect().get_center() * client_->ui().get_content_scale();
    eng::SceneTree& tree = client_->tree();
    tree.push_input(std::make_shared<eng::InputEventMouseMotion>(at, Vector2(0.0f)));
    tree.push_input(std::make_shared<eng::InputEventMouseButton>(eng::MouseButton::Left, true, at));
    tree.push_input(std::make_shared<eng::InputEventMouseButton>(eng::MouseButton::Left, false, at));
    run(0.05);
  }
  void hover(const eng::Control* c) {
    client_->ui().update_layout();
    const Vector2 at = c->get_global_rect().get_center() * client_->ui().get_content_scale();
    client_->tree().push_input(std::make_shared<eng::InputEventMouseMotion>(at, Vector2(1.0f)));
    run(0.05);
  }
  // The flag is set before the signal, so a listener that reads it sees the new value.
  void touch_interface(bool on) {
    GameInput::touch_ui = on;
    GameInput::events.changed.emit(on);
  }

  // Declared first, so it captures from before the other members are built until after they are
  // destroyed.
  eng::LogCapture logs_;
  // The platform's other services (the clipboard, the pointer's mode) for the game's code.
  eng::FakeDisplayServer platform_;
  // Each override follows the fake it points to, so it is undone before that fake is destroyed.
  eng::DisplayServerOverride use_platform_{platform_};
  eng::FakeOS os_;
  eng::OSOverride use_os_{os_};
  std::unique_ptr<eng::DisplayServer> display_;
  std::unique_ptr<korvane_app::Client> client_;
  lobby_test::LobbyLoadout loadout_;
  lobby_test::ScriptedNet net_;
  eng::Ref<PlayerProfile> profile_;
  std::unique_ptr<lobby_test::LobbyController> game_;
};

TEST_P(LobbyPictures, TheHomeSectionOverTheArena) {
  eng::Ref<eng::Image> home = draw("home");
  ASSERT_TRUE(home);
  // The play button is the orange block of the right column; the panels are dark plates.
  EXPECT_GT(share(*home, on_picture(part<eng::Control>("PlayButton")), orange), 0.5f);
  EXPECT_GT(share(*home, on_picture(part<eng::Control>("MapPlate")), dark), 0.3f);

  touch_interface(true);
  run(0.2);
  draw("home_touch");
  // Back to the mouse interface, so that the waves picture differs from the first one only by the
  // click.
  touch_interface(false);

  click(part<eng::Control>("WavesButton"));
  run(0.5);
  draw("home_waves");
}

TEST_P(LobbyPictures, TheArsenalAndItsLockedCardTooltip) {
  click(part<eng::Control>("ArsenalTab"));
  run(1.5);
  ASSERT_EQ(game_->lobby->get_section(), Lobby::ARSENAL);
  draw("arsenal");
  auto* arsenal = part<ArsenalPanel>("ArsenalPanel");
  SkinCard* gold = arsenal->get_card(3);
  // The tooltip picture depends on the profile's 450 XP leaving this card locked.
  ASSERT_TRUE(gold->is_locked());
  hover(gold);
  run(1.0);
  ASSERT_TRUE(client_->ui().is_tooltip_shown());
  draw("arsenal_tooltip");
  click(arsenal->get_slot_button(3));
  run(0.6);
  draw("arsenal_grenade");
}

TEST_P(LobbyPictures, TheSettingsWithTheTouchCard) {
  click(part<eng::Control>("SettingsTab"));
  run(1.5);
  ASSERT_EQ(game_->lobby->get_section(), Lobby::SETTINGS);
  draw("settings");
  hover(part<eng::Control>("ButtonSizeSlider"));
  run(0.5);
  ASSERT_TRUE(part<SettingsWindow>("SettingsWindow")->is_touch_card_shown());
  draw("settings_touch_card");
}

TEST_P(LobbyPictures, TheNetworkFace) {
  click(part<eng::Control>("NetToggle"));
  net_.set_status(LobbyNetwork::Status::ONLINE);
  net_.set_ping(48);
  eng::Dictionary rooms;
  rooms.set("tarven", eng::Dictionary{{"title", std::string("Тарвен")},
                                      {"humans", 13},
                                      {"bots", 17},
                                      {"matches", 3}});
  net_.set_online(eng::Dictionary{{"online", 13}, {"rooms", rooms}});
  net_.lan_only = true;
  click(part<eng::Control>("InviteButton"));
  EXPECT_EQ(part<eng::Button>("InviteButton")->get_text(), Lobby::INVITE_COPIED);
  // The link sits inside a sentence and names another map than the profile's, and it replaces
  // whatever the clipboard held. The lobby is then opened again before the join button is checked.
  platform_.clipboard_set("Залетай: " + net_.invite_link("warehouse"));
  game_->lobby->open();
  run(1.0);
  EXPECT_TRUE(part<eng::Control>("JoinInviteButton")->is_visible_in_tree());
  eng::Ref<eng::Image> online = draw("network");
  ASSERT_TRUE(online);
  EXPECT_GT(share(*online, on_picture(part<eng::Control>("PlayButton")), orange), 0.5f);
  net_.set_status(LobbyNetwork::Status::FAILED);
  run(0.3);
  draw("network_failed");
}

INSTANTIATE_TEST_SUITE_P(Sizes, LobbyPictures,
                         testing::Values(Vector2i{1280, 720}, Vector2i{2340, 1080}),
                         [](const testing::TestParamInfo<Vector2i>& i) {
                           // Test names may hold only letters, digits and underscores, hence
                           // "1280x720" with a plain x.
                           return eng::sprintf("%dx%d", i.param.x, i.param.y);
                         });

}  // namespace
