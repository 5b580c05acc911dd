// Pictures of the touch controls, the result screen, the pause menu and the rotate-device hint
// drawn through the client's own path (its tree, renderer and interface pass; SDL's offscreen
// window on Mesa's software GL) over a battle on tarven, at 1280×720, 2340×1080 (19.5:9) and
// upright 1080×2340. Fingers come as SDL finger events pushed into the window's queue, with the
// mouse events SDL makes of them, so the controls are driven through the SDL backend. The PNGs
// are test artifacts, looked at by hand; the tests assert what must hold in them.

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "apps/korvane/client.h"
#include "engine/core/log.h"
#include "engine/core/scene_registry.h"
#include "engine/core/text.h"
#include "engine/gl/tests/picture_checks.h"
#include "engine/scene3d/camera_3d.h"
#include "engine/scene3d/image.h"
#include "engine/scene3d/world_environment.h"
#include "engine/sdl/sdl_display_server.h"
#include "engine/ui/canvas_viewport.h"
#include "engine/ui/containers.h"
#include "engine/ui/label.h"
#include "scenes/scenes.h"
#include "scripts/arena.h"
#include "scripts/death_screen.h"
#include "scripts/enemy.h"
#include "scripts/game_actions.h"
#include "scripts/game_input.h"
#include "scripts/hud.h"
#include "scripts/kill_feed.h"
#include "scripts/kill_streak.h"
#include "scripts/menu_theme.h"
#include "scripts/pause_menu.h"
#include "scripts/player.h"
#include "scripts/player_profile.h"
#include "scripts/rank_progress.h"
#include "scripts/rotate_device_hint.h"
#include "scripts/stats_overlay.h"
#include "scripts/touch_controls.h"
#include "scripts/weapon.h"
#include "scripts/weapon_slots.h"

namespace {

using eng::gl::artifact_path;
using eng::gl::pixel_share;

using eng::Color;
using eng::Rect2;
using eng::Vector2;
using eng::Vector2i;
using eng::Vector3;
using Pad = TouchControls::Pad;

// The accent orange of rings and glows, at any brightness.
bool orange(const Color& c) {
  // The green and blue limits are relative to red, so the hue matches at different brightnesses:
  // (0.8, 0.5, 0.1) passes because green lies between 0.36 and 0.64 and blue is under 0.25. White
  // fails, since its green isn't below 0.8 of its red, and the floor of 0.35 on red drops pixels
  // too dark to tell.
  return c.r > 0.35f && c.g > 0.45f * c.r && c.g < 0.8f * c.r && c.b < 0.5f * c.g;
}
bool bright(const Color& c) { return c.r > 0.75f && c.g > 0.75f && c.b > 0.75f; }
bool dark(const Color& c) { return c.r < 0.2f && c.g < 0.2f && c.b < 0.2f; }
// Looser than dark(), which limits each channel: here only the sum counts, so (0.5, 0.2, 0.1) is
// dim but not dark.
bool dim(const Color& c) { return c.r + c.g + c.b < 0.9f; }
// The pads' captions: the accent mixed toward white.
bool pale_orange(const Color& c) {
  // The lower bound on blue keeps out the saturated accent that orange() looks for, and the upper
  // bound keeps out white and grey, whose blue equals their red.
  return c.r > 0.5f && c.g > 0.6f * c.r && c.b > 0.3f * c.r && c.b < 0.85f * c.r;
}

// The horizontal span of the pixels of `rect` for which `test` holds (0 when none).
float extent(const eng::Image& image, const Rect2& rect,
             const std::function<bool(const Color&)>& test) {
  // The bounds start crossed, so hi stays below lo when no pixel passes and the result is 0. The
  // loops clamp `rect` to the image, so a rectangle partly outside it is read only where it
  // overlaps.
  int lo = image.get_width(), hi = -1;
  for (int y = std::max(0, static_cast<int>(rect.position.y));
       y < std::min(image.get_height(), static_cast<int>(rect.get_end().y)); ++y)
    for (int x = std::max(0, static_cast<int>(rect.position.x));
         x < std::min(image.get_width(), static_cast<int>(rect.get_end().x)); ++x)
      if (test(image.get_pixel(x, y))) {
        lo = std::min(lo, x);
        hi = std::max(hi, x);
      }
  // Both end columns count: matches from x = 10 to x = 14 give 5. Gaps between them don't shorten
  // the span.
  return hi >= lo ? static_cast<float>(hi - lo + 1) : 0.0f;
}

// Builds a whole battle for each window size and gives the tests helpers to advance it, picture it
// and touch it. The helpers work in canvas units and convert to pixels only at the edge, when an
// event is pushed or a picture is sampled.
class ScreenPictures : public testing::TestWithParam<Vector2i> {
 protected:
  // The order matters: window, client, input state, arena, player, then the HUD, which is handed
  // pointers to what was made before it.
  void SetUp() override {
    eng::SdlWindowSettings settings;
    settings.size = GetParam();
    settings.vsync = false;
    settings.offscreen = true;
    std::string error;
    display_ = eng::create_sdl_display_server(settings, &error);
    ASSERT_NE(display_, nullptr) << error;
    client_ = std::make_unique<korvane_app::Client>(*display_);
    // The input map, Input and GameInput are process-wide, so they are put back to a known state
    // before use; otherwise bindings or held actions from an earlier test would leak into this
    // one.
    eng::InputMap::get() = eng::InputMap::make_default();
    bind_game_actions(eng::InputMap::get());
    eng::Input::get().reset();
    GameInput::reset_for_tests();
    // A touch battle: the touch interface on and the battle taking input.
    GameInput::set_mobile_ui(GameInput::ON);
    GameInput::battle = true;

    eng::SceneRegistry& scenes = eng::SceneRegistry::global();
    register_scenes(scenes);
    auto main = std::make_unique<eng::Node>("Main");
    arena_ = static_cast<Arena*>(main->add_child(scenes.instantiate("scenes/arenas/tarven")));
    // The tree takes ownership of the scene here. arena_ stays valid because moving the unique_ptr
    // moves only the pointer, not the node.
    world_ = client_->tree().set_current_scene(std::move(main));
    arena_->set_active(true);
    arena_->set_object_shadows(/*enabled=*/true);
    world_->add_child(std::make_unique<eng::WorldEnvironment>())->environment = arena_->environment;

    std::unique_ptr<eng::Node> node = scenes.instantiate("scenes/player");
    auto* p = static_cast<Player*>(node.get());
    // Only the yaw of the start marker is kept, so the player stands upright even if the marker is
    // pitched or rolled.
    const eng::Transform3D start = arena_->get_player_start();
    p->set_transform(eng::Transform3D(
        eng::basis_from_euler({0.0f, eng::get_euler(start.basis).y, 0.0f}), start.origin));
    player_ = static_cast<Player*>(world_->add_child(std::move(node)));
    player_->set_view_active(true);
    auto series = std::make_unique<KillStreak>();
    // The links between nodes are filled in before add_child, so they are already set when the
    // node enters the tree. The progress node, the HUD and the player's transform are handled the
    // same way.
    series->slots = player_->weapons;
    streak_ = world_->add_child(std::move(series));
    auto experience = std::make_unique<RankProgress>();
    experience->streak = streak_;
    experience->profile = eng::make_ref<PlayerProfile>();
    ranks_ = world_->add_child(std::move(experience));
    enemies_ = world_->add_child(std::make_unique<eng::Node3D>("Enemies"));

    std::unique_ptr<eng::Node> hud_node = scenes.instantiate("scenes/hud");
    auto* h = static_cast<Hud*>(hud_node.get());
    h->slots = player_->weapons;
    h->player = player_;
    h->streak = streak_;
    h->ranks = ranks_;
    hud_ = static_cast<Hud*>(world_->add_child(std::move(hud_node)));
    touch_ = hud_->get_node_as<TouchControls>("TouchControls");
    overlay_ = world_->add_child(std::make_unique<StatsOverlay>());
    overlay_->set_layer(20);
    player_->weapons->reset(0);
    // Five frames of 0.1 s let the scene settle before a test touches or measures it.
    run(0.5);
  }
  void TearDown() override {
    // Any error logged since the fixture was constructed fails the test, even if its own
    // assertions all passed.
    for (const std::string& e : logs_.texts(eng::LogLevel::ERROR)) ADD_FAILURE() << e;
    // The client was built on a reference to the display, so it goes first. The raw node pointers
    // below dangle from here on.
    client_.reset();
    GameInput::reset_for_tests();
  }

  // Every frame is drawn at the full size on a software rasteriser: few, long frames.
  void run(double seconds, double frame = 0.1) {
    // The small tolerance stops rounding in the summed `t` from adding a sliver of a frame at the
    // end. The last frame is cut to what is left: run(3.4, 0.3) makes eleven frames of 0.3 s and
    // one of 0.1 s.
    for (double t = 0.0; t < seconds - 1e-9; t += frame)
      client_->tree().step(std::min(frame, seconds - t));
  }
  eng::Ref<eng::Image> draw(const std::string& file) {
    // A step of zero seconds processes the tree without advancing time, so the picture shows
    // animations where the last run() left them.
    client_->tree().step(0.0);
    eng::Ref<eng::Image> image = client_->root().screenshot();
    // An EXPECT, because gtest's ASSERT macros can't be used in a function that returns a value.
    // Callers check the returned picture themselves before reading pixels.
    EXPECT_TRUE(image) << file;
    // An empty name means the picture is wanted only for its pixels and isn't saved.
    if (image && !file.empty()) image->save_png(artifact_path(file));
    return image;
  }
  std::string name(const std::string& what) const {
    // The window size is part of the name, so runs at different sizes don't overwrite each other:
    // screens_pause_offline_1280x720.png.
    return eng::sprintf("screens_%s_%dx%d.png", what, GetParam().x, GetParam().y);
  }
  bool upright() const { return GetParam().y > GetParam().x; }
  const eng::CanvasViewport& ui() const { return *eng::CanvasViewport::of(&client_->tree()); }
  // Canvas units to the picture's pixels.
  float scale() const { return ui().get_content_scale().x; }
  Vector2 to_window(const Vector2& canvas) const { return canvas * ui().get_content_scale(); }

  // A finger through SDL: the touch and the mouse event SDL makes of it, as a device would.
  void finger(Uint32 type, SDL_FingerID id, const Vector2& canvas_point) {
    const Vector2 at = to_window(canvas_point);
    SDL_Event e{};
    e.type = type;
    e.tfinger.touchId = 1;
    e.tfinger.fingerId = id;
    // SDL gives finger positions as fractions of the window, unlike the mouse events below, which
    // use pixels: x = 640 in a window 1280 wide becomes 0.5.
    e.tfinger.x = at.x / static_cast<float>(GetParam().x);
    e.tfinger.y = at.y / static_cast<float>(GetParam().y);
    // SDL_PushEvent returns 1 when the event was queued, 0 when a filter dropped it and a negative
    // value on failure. The event is handled only when the tree next steps, so a test must run()
    // before checking its effect.
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    if (id != 1) return;  // SDL makes mouse events of the first finger only
    SDL_Event m{};
    if (type == SDL_FINGERMOTION) {
      m.type = SDL_MOUSEMOTION;
      // This id marks the event as made from a touch, which is how a receiver can tell it from a
      // real mouse.
      m.motion.which = SDL_TOUCH_MOUSEID;
      m.motion.x = static_cast<Sint32>(at.x);
      m.motion.y = static_cast<Sint32>(at.y);
    } else {
      m.type = type == SDL_FINGERDOWN ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
      m.button.which = SDL_TOUCH_MOUSEID;
      m.button.button = SDL_BUTTON_LEFT;
      m.button.state = type == SDL_FINGERDOWN ? SDL_PRESSED : SDL_RELEASED;
      m.button.x = static_cast<Sint32>(at.x);
      m.button.y = static_cast<Sint32>(at.y);
    }
    ASSERT_EQ(SDL_PushEvent(&m), 1);
  }
  Enemy* robot(float distance, float side) {
    const eng::Transform3D e =
        player_->get_node_as<eng::Camera3D>("Head/Camera")->get_global_transform();
    // A camera looks along its negative Z axis. Dropping the Y part before normalizing keeps the
    // robot's distance horizontal even when the view is tilted.
    const Vector3 ahead = glm::normalize(Vector3(-e.basis[2].x, 0.0f, -e.basis[2].z));
    // A quarter turn of `ahead` about the vertical: ahead (0, 0, -1) gives right (1, 0, 0). A
    // negative `side` therefore places the robot to the left.
    const Vector3 right(-ahead.z, 0.0f, ahead.x);
    auto* r = static_cast<Enemy*>(
        enemies_->add_child(eng::SceneRegistry::global().instantiate("scenes/enemies/robot")));
    r->set_global_position(player_->get_global_position() + ahead * distance + right * side);
    // The robot was just moved from where it was instantiated; without this the drawn position
    // could be blended between the two places.
    r->reset_physics_interpolation();
    if (eng::Node* brain = r->get_node("AI"))
      brain->set_process_mode(eng::Node::ProcessMode::DISABLED);
    return r;
  }
  void busy_battle() {
    overlay_->set_enabled(true);
    robot(9.0f, -2.0f);
    robot(14.0f, 3.0f);
    auto* feed = hud_->get_node_as<KillFeed>("KillFeed");
    const auto weapon = [&](int i) {
      return dynamic_cast<Weapon*>(player_->weapons->weapons[static_cast<size_t>(i)]);
    };
    // Five kills fill the feed with rows for the overlap check. The weapons come from slots 0, 1,
    // 2, 3 and 0 again, and the last flag is true for the second and fourth kill.
    for (int i = 0; i < 5; ++i) feed->add_kill(hud_->player_name, weapon(i % 4), i % 2 == 1);
  }
  // Everything drawn on the battle screen that a pad, the stick or a button must not cover, in
  // canvas coordinates.
  std::vector<std::pair<std::string, Rect2>> battle_widgets() const {
    std::vector<std::pair<std::string, Rect2>> out;
    for (eng::PanelContainer* card : hud_->get_slot_panels())
      out.emplace_back(card->get_name(), card->get_global_rect());
    for (const char* widget : {"Health", "Radar"})
      out.emplace_back(widget, hud_->get_node_as<eng::Control>(widget)->get_global_rect());
    // The ammunition's text, not its right-aligned box.
    auto* ammo = hud_->get_node_as<eng::Label>("Ammo");
    const Rect2 box = ammo->get_global_rect();
    const Vector2 text = ammo->get_minimum_size();
    // The text sits in the bottom right corner of its box, so its rectangle is measured back from
    // the end: a box ending at (200, 50) with text of 80×30 gives a rectangle starting at (120,
    // 20).
    out.emplace_back("Ammo", Rect2(box.get_end() - text, text));
    int row_index = 0;
    for (const KillFeed::Row& row : hud_->get_node_as<KillFeed>("KillFeed")->get_rows())
      if (eng::PanelContainer* panel = row.panel.get())
        out.emplace_back(eng::sprintf("KillFeed row %d", ++row_index), panel->get_global_rect());
    if (eng::PanelContainer* stats = overlay_->get_panel())
      out.emplace_back("Stats", stats->get_global_rect());
    return out;
  }
  // Each control element as a circle in canvas coordinates: its centre and its drawn reach.
  std::vector<std::pair<std::string, std::pair<Vector2, float>>> elements() const {
    std::vector<std::pair<std::string, std::pair<Vector2, float>>> out;
    // The control reports its centres in its own coordinates; adding its origin puts them in the
    // same space as the rectangles from battle_widgets(). The few units added to each radius cover
    // what is drawn beyond it.
    const Vector2 origin = touch_->get_global_rect().position;
    out.push_back(
        {"stick", {origin + touch_->get_stick_center(), touch_->get_stick_radius() + 5.0f}});
    // The names follow the order of the Pad values, and there must be PAD_COUNT of them, because
    // the loop indexes this array. A wrong order would also move the exemption for "reload" to
    // another pad.
    const char* pads[] = {"fire", "left fire", "aim", "jump", "crouch", "reload"};
    for (int i = 0; i < TouchControls::PAD_COUNT; ++i)
      out.push_back({pads[i],
                     {origin + touch_->get_pad_center(static_cast<Pad>(i)),
                      touch_->get_pad_radius(static_cast<Pad>(i)) + 3.0f}});
    out.push_back(
        {"pause", {origin + touch_->get_pause_center(), touch_->get_button_radius() + 2.0f}});
    out.push_back(
        {"view", {origin + touch_->get_view_center(), touch_->get_button_radius() + 2.0f}});
    return out;
  }
  static bool touches(const Rect2& r, const Vector2& c, float radius) {
    // Clamping the centre to the rectangle gives its nearest point. For a rectangle from (0, 0) to
    // (100, 50) and a centre at (110, 25) that is (100, 25), 10 away, so a radius of 12 touches
    // and a radius of 10 doesn't. A centre inside has distance 0.
    const Vector2 nearest = glm::clamp(c, r.position, r.get_end());
    return glm::distance(nearest, c) < radius;
  }

  // Declared first, so it captures before the window and client exist and is destroyed after them.
  eng::LogCapture logs_;
  std::unique_ptr<eng::DisplayServer> display_;
  std::unique_ptr<korvane_app::Client> client_;
  // From here down the pointers own nothing: the nodes belong to the client's tree.
  eng::Node* world_ = nullptr;
  Arena* arena_ = nullptr;
  Player* player_ = nullptr;
  KillStreak* streak_ = nullptr;
  RankProgress* ranks_ = nullptr;
  eng::Node3D* enemies_ = nullptr;
  Hud* hud_ = nullptr;
  TouchControls* touch_ = nullptr;
  StatsOverlay* overlay_ = nullptr;
};

TEST_P(ScreenPictures, TheControlsOverABattleAtEverySizeAndOpacity) {
  if (upright()) GTEST_SKIP() << "the rotate hint covers an upright battle";
  busy_battle();
  // Two fingers through SDL: the stick pushed all the way forward (running) and the fire pad.
  const Vector2 stick = touch_->get_stick_center();
  finger(SDL_FINGERDOWN, 1, stick);
  // Canvas Y grows downwards, so pushing the stick forward subtracts a full radius.
  finger(SDL_FINGERMOTION, 1, stick + Vector2(0.0f, -touch_->get_stick_radius()));
  finger(SDL_FINGERDOWN, 2, touch_->get_pad_center(Pad::FIRE));
  run(0.4);
  // Finger 1 also sent mouse events, so a control that counted those as a touch would hold three
  // pointers here.
  EXPECT_EQ(touch_->get_pointers().size(), 2u) << "the mouse events SDL made are not fingers";
  EXPECT_TRUE(touch_->is_running());
  EXPECT_TRUE(eng::Input::get().is_action_pressed("fire"));
  EXPECT_GT(glm::length(player_->velocity), 3.0f);
  eng::Ref<eng::Image> held = draw(name("touch_held_s100_o70"));
  ASSERT_TRUE(held);
  const float s = scale();
  const Vector2 c = to_window(touch_->get_stick_center());
  const float r = touch_->get_stick_radius() * s;
  // The sampled square encloses the stick's circle. The share is small because rings and a knob
  // cover little of it.
  EXPECT_GT(pixel_share(*held, Rect2(c - Vector2(r), Vector2(2.0f * r)), orange), 0.05f)
      << "the stick's rings and knob";
  finger(SDL_FINGERUP, 1, stick);
  finger(SDL_FINGERUP, 2, touch_->get_pad_center(Pad::FIRE));
  run(0.3);
  // Lifting both fingers must also release the action, or the weapon would go on firing with
  // nothing touching the screen.
  EXPECT_TRUE(touch_->get_pointers().empty());
  EXPECT_FALSE(eng::Input::get().is_action_pressed("fire"));

  struct Look {
    float scale, opacity;
  } looks[] = {{0.7f, 0.8f}, {1.0f, 0.7f}, {1.3f, 0.1f}, {1.3f, 0.8f}};
  float faint = 0.0f, strong = 0.0f;
  for (const Look& l : looks) {
    SCOPED_TRACE(testing::Message() << l.scale << " / " << l.opacity);
    touch_->set_appearance(l.scale, l.opacity);
    run(0.1);
    eng::Ref<eng::Image> shot = draw(name(
        eng::sprintf("touch_s%d_o%d", std::lround(l.scale * 100), std::lround(l.opacity * 100))));
    ASSERT_TRUE(shot);
    const Vector2 fire = to_window(touch_->get_pad_center(Pad::FIRE));
    // The radius is read after set_appearance(), so the sampled square grows with the pad and its
    // share can be compared between looks.
    const float fr = touch_->get_pad_radius(Pad::FIRE) * s;
    const float ring =
        pixel_share(*shot, Rect2(fire - Vector2(fr * 1.05f), Vector2(fr * 2.1f)), orange);
    // Only the two looks at scale 1.3 are kept, at opacity 0.1 and 0.8, so the final comparison
    // differs in opacity alone.
    if (l.scale == 1.3f) (l.opacity < 0.5f ? faint : strong) = ring;
    // Nothing of the battle screen lies under a pad, the stick or a button; only at the largest
    // sizes does the reload pad reach up over the oldest rows of a full kill feed.
    for (const auto& [element, circle] : elements())
      for (const auto& [widget, rect] : battle_widgets()) {
        const bool old_row = widget == "KillFeed row 4" || widget == "KillFeed row 5";
        if (l.scale > 1.0f && element == "reload" && old_row) continue;
        EXPECT_FALSE(touches(rect, circle.first, circle.second)) << element << " over " << widget;
      }
  }
  // The strict comparison also fails if no orange was found at either opacity, since 0 isn't
  // greater than 0.
  EXPECT_GT(strong, 2.0f * faint) << "the opacity setting shows";
}

TEST_P(ScreenPictures, TheGrenadesThrowPicturesAndTheSettingsPreview) {
  if (upright()) GTEST_SKIP() << "the rotate hint covers an upright battle";
  const Vector2 card = touch_->to_local(hud_->get_slot_panels()[3]->get_global_rect().get_center());
  finger(SDL_FINGERDOWN, 1, card);
  finger(SDL_FINGERUP, 1, card);
  run(1.2);
  // Index 3 is the fourth slot, whose card was tapped. This is an ASSERT because the picture
  // checks below mean nothing unless the grenade is selected.
  ASSERT_EQ(player_->weapons->selected, 3);
  EXPECT_NEAR(touch_->get_grenade_blend(), 1.0f, 1e-6f);

  // The settings window's preview row, small and large, over the battle.
  auto* layer = world_->add_child(std::make_unique<eng::CanvasLayer>("Preview"));
  // Above the stats overlay, which is on layer 20.
  layer->set_layer(30);
  auto* column = layer->add_child(std::make_unique<eng::VBoxContainer>("Rows"));
  column->set_theme(MenuTheme::get());
  column->set_position(Vector2(40.0f, 140.0f));
  column->add_theme_constant_override("separation", 12);
  std::vector<TouchControls*> previews;
  for (auto [scale, opacity] : {std::pair{0.7f, 0.8f}, {1.0f, 0.8f}, {1.3f, 0.8f}}) {
    auto* panel = column->add_child(std::make_unique<eng::PanelContainer>("Card"));
    panel->set_theme_type_variation("WindowPanel");
    auto preview = std::make_unique<TouchControls>("Preview");
    // Set before the control enters the tree, so it is a preview from the start.
    preview->preview = true;
    // The three previews ask for the same minimum size, so a wider drawn row comes from the button
    // scale and not from the layout.
    preview->set_custom_minimum_size(Vector2(420.0f, 110.0f));
    TouchControls* p = panel->add_child(std::move(preview));
    p->set_appearance(scale, opacity);
    previews.push_back(p);
  }
  run(0.1);
  eng::Ref<eng::Image> shot = draw(name("touch_grenade_and_preview"));
  ASSERT_TRUE(shot);
  const float s = scale();
  const Vector2 fire = to_window(touch_->get_pad_center(Pad::FIRE));
  const float fr = touch_->get_pad_radius(Pad::FIRE) * s;
  // Samples a small square at the pad's centre, 0.24 of its radius wide, where a white symbol
  // would fill many pixels.
  EXPECT_LT(pixel_share(*shot, Rect2(fire - Vector2(0.12f * fr), Vector2(0.24f * fr)), bright),
            0.2f)
      << "the cartridge gave way to the throw";
  // The strip below the centre where the caption stands: 1.4 radii wide, from 0.4 to 0.7 of a
  // radius down.
  EXPECT_GT(pixel_share(*shot,
                        Rect2(fire + Vector2(-0.7f * fr, 0.4f * fr), Vector2(1.4f * fr, 0.3f * fr)),
                        pale_orange),
            0.01f)
      << "the caption ДАЛЬНИЙ";
  // A larger button scale makes a wider preview row.
  std::vector<float> spans;
  for (TouchControls* p : previews) {
    EXPECT_TRUE(p->get_pointers().empty());
    const Rect2 area(to_window(p->get_global_rect().position), p->get_global_rect().size * s);
    // Accepts warm pixels well below the brightness orange() needs, while greys fail because their
    // red equals their blue.
    spans.push_back(
        extent(*shot, area, [](const Color& c) { return c.r > 0.25f && c.r > 1.5f * c.b; }));
  }
  ASSERT_EQ(spans.size(), 3u);
  // Without this an empty first preview would let the next comparison pass for any width. The
  // scale grows by about 43% and then 30%, so asking for 15% leaves room for parts of the row that
  // don't grow with it.
  EXPECT_GT(spans[0], 0.0f);
  EXPECT_GT(spans[1], 1.15f * spans[0]);
  EXPECT_GT(spans[2], 1.15f * spans[1]);
}

TEST_P(ScreenPictures, TheResultScreenDefeatAndVictory) {
  auto* screen = static_cast<DeathScreen*>(
      world_->add_child(eng::SceneRegistry::global().instantiate("scenes/death_screen")));
  // With the tree paused the battle stands still, so the strip compared before and after opening
  // differs because of the screen.
  client_->tree().set_paused(true);
  hud_->hide();
  MatchStats::Summary stats;
  stats.kills = 12;
  stats.seconds = 187.0;
  stats.headshots = 5;
  stats.headshot_ratio = 5.0 / 12.0;
  stats.shots = 164;
  stats.hits = 71;
  stats.accuracy = 71.0 / 164.0;
  stats.best_streak = 4;
  // The experience figures agree with each other: 260 + 185 = 445, and 185 = 125 + 60.
  stats.xp_start = 260;
  stats.xp_end = 445;
  stats.xp_gained = 185;
  stats.xp_kills = 125;
  stats.xp_combo = 60;
  // The baseline is taken after the HUD is hidden and before the screen opens.
  eng::Ref<eng::Image> before = draw("");
  ASSERT_TRUE(before);
  // A full-width strip from 60 to 100 canvas units below the top, converted to pixels.
  const Rect2 sky(0.0f, 60.0f * scale(), static_cast<float>(before->get_width()), 40.0f * scale());
  screen->open(12, 9, 187.0, arena_->title, stats);
  run(3.0, 0.3);
  eng::Ref<eng::Image> defeat = draw(name("result_defeat"));
  ASSERT_TRUE(defeat);
  // This shows that the strip wasn't already dim, without which the next check would prove nothing
  // about the backdrop.
  EXPECT_LT(pixel_share(*before, sky, dim), 0.5f);
  EXPECT_GT(pixel_share(*defeat, sky, dim), 0.9f) << "the backdrop sinks the battle";
  auto* panel = dynamic_cast<eng::Control*>(screen->find_child("Panel"));
  const Rect2 canvas = ui().get_visible_rect();
  const Rect2 rect = panel->get_global_rect();
  EXPECT_TRUE(canvas.encloses(rect)) << "the panel fits the screen without scrolling";
  EXPECT_GT(pixel_share(*defeat, Rect2(to_window(rect.position), rect.size * scale()), bright),
            0.005f)
      << "its texts are drawn";
  // A finger on the play-again button presses it, through the mouse press SDL makes of it.
  int again = 0;
  screen->play_again_requested.connect([&again] { ++again; });
  const Vector2 button = dynamic_cast<eng::Control*>(screen->find_child("PlayAgainButton"))
                             ->get_global_rect()
                             .get_center();
  finger(SDL_FINGERDOWN, 1, button);
  finger(SDL_FINGERUP, 1, button);
  run(0.1);
  // Exactly one press: the finger event and the mouse event made from it must not each trigger the
  // button.
  EXPECT_EQ(again, 1);

  BattleMode::ResultSummary won;
  won.kicker = "ГОНКА ВООРУЖЕНИЙ ПРОЙДЕНА";
  won.title = "ПОБЕДА!";
  won.victory = true;
  won.caption = "ВРЕМЯ ГОНКИ";
  won.value = "03:07.4";
  won.record = "Новый рекорд!  Прежний — 03:41.0";
  won.highlight = true;
  won.footer = "Этапов пройдено — 5 из 5";
  stats.xp_start = 900;
  stats.xp_end = 1760;  // two ranks passed
  stats.xp_gained = 860;
  // The kill and combo figures stay from the defeat, so the parts still add up: 125 + 60 + 675 =
  // 860, and 900 + 860 = 1760.
  stats.xp_mode = 675;
  stats.best_streak = 1;
  // The same screen is opened again without being closed, so `panel` still points at the live
  // panel and the new contents are measured in it.
  screen->open_result(won, arena_->title, stats);
  run(3.4, 0.3);
  ASSERT_TRUE(draw(name("result_victory")));
  EXPECT_TRUE(canvas.encloses(panel->get_global_rect()));
}

TEST_P(ScreenPictures, ThePauseMenuOfflineAndOnline) {
  auto* menu = static_cast<PauseMenu*>(
      world_->add_child(eng::SceneRegistry::global().instantiate("scenes/pause_menu")));
  // The menu gets the same profile object that the progress node uses.
  menu->setup(ranks_->profile);
  client_->tree().set_paused(true);
  hud_->hide();
  menu->open(7, 12, false, arena_->title);
  run(0.4);
  eng::Ref<eng::Image> offline = draw(name("pause_offline"));
  ASSERT_TRUE(offline);
  const Rect2 sky(0.0f, 60.0f * scale(), static_cast<float>(offline->get_width()), 40.0f * scale());
  EXPECT_GT(pixel_share(*offline, sky, [](const Color& c) { return c.r < 0.45f && c.b < 0.55f; }),
            0.9f)
      << "the battle dims behind the menu";
  auto* panel = dynamic_cast<eng::Control*>(menu->find_child("Panel"));
  EXPECT_TRUE(ui().get_visible_rect().encloses(panel->get_global_rect()));

  client_->tree().set_paused(false);  // a network match keeps running underneath
  menu->close();
  // Gives the close time to play out before the menu is switched to its online form and opened
  // again.
  run(0.3);
  menu->set_net_mode(true);
  menu->open_score("УБИЙСТВА  ·  СМЕРТИ", "9  ·  4", "Комната «Тарвен»: 3 игрока, 7 ботов", false,
                   arena_->title);
  menu->show_invite_result("https://korvane.example/?invite=TRV-7K2Q",
                           "Ссылка работает только в вашей сети",
                           /*copied=*/true);
  run(0.4);
  ASSERT_TRUE(draw(name("pause_online")));
  // The online form has a longer subtitle and the invite link, so the fit is measured again.
  EXPECT_TRUE(ui().get_visible_rect().encloses(panel->get_global_rect()));
  auto* hint = dynamic_cast<eng::Label*>(menu->find_child("InviteHint"));
  EXPECT_TRUE(panel->get_global_rect().encloses(hint->get_global_rect()))
      << "the invite link stays inside the panel";
}

TEST_P(ScreenPictures, TheRotateHintThroughItsCycle) {
  // A desktop without a touch screen: the hint is asked for by its setting.
  auto made = std::make_unique<RotateDeviceHint>();
  made->show_on_desktop = true;
  auto* hint = world_->add_child(std::move(made));
  if (!upright()) {
    // Checked before the skip, so the wide sizes still prove that the hint stays hidden there.
    EXPECT_FALSE(hint->is_shown());
    GTEST_SKIP() << "only an upright screen shows the hint";
  }
  ASSERT_TRUE(hint->is_shown());
  double at = 0.0;
  for (double phase : {0.1, 0.4, 0.7}) {
    // Runs only the time missing since the last picture: 0.1, then 0.3 and 0.3 of the period.
    // draw() adds no time, so `at` stays exact.
    run(phase * hint->animation_period - at);
    at = phase * hint->animation_period;
    eng::Ref<eng::Image> shot =
        draw(name(eng::sprintf("hint_%02d", static_cast<int>(phase * 10.0 + 0.5))));
    ASSERT_TRUE(shot);
    const Rect2 card = hint->get_card()->get_global_rect();
    EXPECT_TRUE(ui().get_visible_rect().encloses(card));
    EXPECT_GT(pixel_share(*shot, Rect2(to_window(card.position), card.size * scale()), orange),
              0.01f)
        << "the phone and its arrows";
    // This strip is 40 pixels of the picture, not canvas units, and lies across the full width at
    // the top.
    EXPECT_GT(pixel_share(*shot, Rect2(0.0f, 0.0f, shot->get_width(), 40.0f), dark), 0.9f)
        << "the battle dimmed at the top";
  }
}

// Every test runs at the three sizes. The two battle tests skip the upright one, and the rotate
// hint's pictures are made only there.
INSTANTIATE_TEST_SUITE_P(Sizes, ScreenPictures,
                         testing::Values(Vector2i(1280, 720), Vector2i(2340, 1080),
                                         Vector2i(1080, 2340)),
                         [](const testing::TestParamInfo<Vector2i>& info) {
                           // gtest allows only letters, digits and underscores in these names, so
                           // the size is joined with a plain "x", as in 1280x720.
                           return eng::sprintf("%dx%d", info.param.x, info.param.y);
                         });

}  // namespace
