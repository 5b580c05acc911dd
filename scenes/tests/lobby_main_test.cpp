// The lobby end to end in the real main scene, with both arenas, the player's weapons, the
// lobby camera, fighter and stand, a scripted network service and a profile in a temporary
// data directory, driven only by mouse and key events from the platform through the input
// stages and the interface, on the virtual clock. The test answers the lobby as the game
// controller will (lobby_controller.h). A second tree on the same profile.cfg finds every
// choice again. The layout is checked at 1280×720 and 2340×1080 with the mouse and the touch
// interface, in every section and with network play on.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/os.h"
#include "engine/core/scene_registry.h"
#include "engine/core/text.h"
#include "engine/ui/button.h"
#include "engine/ui/color_rect.h"
#include "engine/ui/containers.h"
#include "engine/ui/font.h"
#include "engine/ui/label.h"
#include "engine/ui/line_edit.h"
#include "engine/ui/option_button.h"
#include "engine/ui/range.h"
#include "scenes/scenes.h"
#include "scenes/tests/lobby_controller.h"
#include "scripts/arsenal_panel.h"
#include "scripts/fighter_outfits.h"
#include "scripts/lobby.h"
#include "scripts/outfit_chip.h"
#include "scripts/outfit_switch.h"
#include "scripts/settings_window.h"
#include "scripts/skin_card.h"
#include "scripts/tests/lobby_weapons.h"
#include "scripts/tests/lobby_world.h"
#include "scripts/tests/scripted_net.h"
#include "scripts/weapon_skins.h"

namespace {

using eng::Rect2;
using eng::Vector2;
using eng::Vector2i;
using lobby_test::LobbyController;
using Status = LobbyNetwork::Status;

// A tree with the main scene as its current scene (the interface's layers are found only
// outside the 3D world), the lobby answered by the test's controller.
class LobbyRun {
 public:
  explicit LobbyRun(Vector2i window, lobby_test::LobbyLoadout& loadout,
                    lobby_test::ScriptedNet& net)
      : world(window) {
    // As the client lays its interface out: the 1280×720 base widened to the window's aspect.
    world.viewport().content_scale_mode = eng::Viewport::ContentScaleMode::CanvasItems;
    world.viewport().content_scale_aspect = eng::Viewport::ContentScaleAspect::Expand;
    world.viewport().content_scale_size = {1280, 720};
    register_scenes(eng::SceneRegistry::global());
    main = world.tree.set_current_scene(lobby_test::main_scene_without_game());
    profile = eng::make_ref<PlayerProfile>();
    profile->load_from_disk();
    game = std::make_unique<LobbyController>(*main, profile, loadout.list(), &net);
    lobby = game->lobby;
    lobby->open();
    world.run(1.0);
  }

  template <class T>
  T* part(const char* name) const {
    return dynamic_cast<T*>(lobby->find_child(name));
  }
  std::string text(const char* name) const {
    if (auto* l = part<eng::Label>(name)) return l->get_text();
    if (auto* b = part<eng::Button>(name)) return b->get_text();
    return "<none>";
  }
  // The platform's pointer, in window pixels.
  Vector2 window_point(Vector2 canvas) const { return canvas * world.ui.get_content_scale(); }
  Vector2 centre(const eng::Control* c) {
    world.ui.update_layout();
    return window_point(c->get_global_rect().get_center());
  }
  void click(const eng::Control* c) { click_at(centre(c)); }
  void click_at(Vector2 at) {
    world.mouse_to(at);
    world.button(eng::MouseButton::Left, true);
    world.button(eng::MouseButton::Left, false);
    world.step();
  }
  void hover(const eng::Control* c) {
    world.mouse_to(centre(c));
    world.step();
  }
  void key(eng::Key k) {
    world.display.script_input(eng::InputEventKey(k, true));
    world.display.script_input(eng::InputEventKey(k, false));
    world.step();
  }
  void type(const std::string& text) {
    world.display.script_input(eng::InputEventText(text));
    world.step();
  }
  // A press on a slider at a share of its width, a move to another share, a release.
  void drag_slider(const eng::Control* s, float from, float to) {
    world.ui.update_layout();
    const Rect2 r = s->get_global_rect();
    world.mouse_to(window_point(Vector2(r.position.x + r.size.x * from, r.get_center().y)));
    world.button(eng::MouseButton::Left, true);
    world.mouse_to(window_point(Vector2(r.position.x + r.size.x * to, r.get_center().y)));
    world.button(eng::MouseButton::Left, false);
    world.step();
  }

  lobby_test::LobbyWorld world;
  eng::Node* main = nullptr;
  eng::Ref<PlayerProfile> profile;
  std::unique_ptr<LobbyController> game;
  Lobby* lobby = nullptr;
};

class LobbyMainTest : public testing::Test {
 protected:
  void SetUp() override {
    FighterOutfits::reset_for_tests();
    WeaponSkins::reset_for_tests();
    // The player so far: 700 XP (Сержант) opens the urban outfit and the carbon skin.
    PlayerProfile before;
    before.xp = 700;
    before.map_id = "tarven";
    before.save_to_disk();
  }
  void TearDown() override {
    FighterOutfits::reset_for_tests();
    WeaponSkins::reset_for_tests();
  }
  PlayerProfile on_disk() const {
    PlayerProfile p;
    p.load_from_disk();
    return p;
  }

  eng::FakeOS os;
  eng::OSOverride use_os{os};
  lobby_test::LobbyLoadout loadout;
  lobby_test::ScriptedNet net;
};

TEST_F(LobbyMainTest, EveryChoiceByClicksAndKeysComesBackAfterARestart) {
  auto run = std::make_unique<LobbyRun>(Vector2i{1280, 720}, loadout, net);
  LobbyRun& r = *run;
  LobbyController& game = *r.game;
  ASSERT_TRUE(r.lobby->is_shown());
  EXPECT_EQ(game.outfits, std::vector<std::string>{"field"});  // the first refresh dresses
  EXPECT_TRUE(game.fighter->is_shown());

  // ---- every tab and back: Escape leaves the arsenal and the settings for home
  r.click(r.part<eng::Control>("ArsenalTab"));
  EXPECT_EQ(r.lobby->get_section(), Lobby::ARSENAL);
  EXPECT_FALSE(game.stand->is_shown());  // the stand waits for the camera
  r.world.run(1.0);
  EXPECT_EQ(game.views_reached, 1);
  EXPECT_TRUE(game.stand->is_shown());
  EXPECT_TRUE(r.part<eng::Control>("ArsenalPanel")->is_visible());
  EXPECT_FALSE(r.part<eng::Control>("Home")->is_visible());
  r.key(eng::Key::Escape);
  EXPECT_EQ(r.lobby->get_section(), Lobby::HOME);
  EXPECT_FALSE(game.stand->is_shown());
  r.click(r.part<eng::Control>("SettingsTab"));
  r.world.run(0.8);
  EXPECT_EQ(r.lobby->get_section(), Lobby::SETTINGS);
  EXPECT_TRUE(r.part<SettingsWindow>("SettingsWindow")->is_open());
  r.key(eng::Key::Escape);
  EXPECT_EQ(r.lobby->get_section(), Lobby::HOME);
  EXPECT_FALSE(r.part<SettingsWindow>("SettingsWindow")->is_open());
  r.world.run(0.3);  // the settings fade out above home
  r.click(r.part<eng::Control>("WeaponChip"));
  EXPECT_EQ(r.lobby->get_section(), Lobby::ARSENAL);
  r.world.run(0.8);
  r.click(r.part<eng::Control>("HomeTab"));
  r.world.run(0.8);
  EXPECT_EQ(game.sections, (std::vector<std::string>{"arsenal", "home", "settings", "home",
                                                      "arsenal", "home"}));
  EXPECT_TRUE(r.part<eng::Control>("Home")->is_visible());
  EXPECT_FALSE(r.part<eng::Control>("ArsenalPanel")->is_visible());

  // ---- Q and E: the veil, and the switch wraps at both ends
  r.key(eng::Key::E);
  EXPECT_EQ(game.maps, std::vector<std::string>{"warehouse"});
  EXPECT_TRUE(r.part<eng::Control>("MapFade")->is_visible());
  EXPECT_NEAR(r.part<eng::Control>("MapFade")->get_modulate().a, 0.66f, 0.05f);  // 0.7, a frame on
  EXPECT_EQ(r.text("MapName"), "СКЛАДЫ");
  EXPECT_TRUE(game.find("warehouse")->is_visible());
  r.world.run(0.4);
  EXPECT_FALSE(r.part<eng::Control>("MapFade")->is_visible());
  r.key(eng::Key::E);
  r.key(eng::Key::Q);
  r.click(r.part<eng::Control>("NextMap"));
  r.click(r.part<eng::Control>("PrevMap"));
  EXPECT_EQ(game.maps,
            (std::vector<std::string>{"warehouse", "tarven", "warehouse", "tarven", "warehouse"}));
  EXPECT_EQ(r.text("MapName"), "СКЛАДЫ");

  // ---- mode and enemy buttons, their subtitles and records
  const auto subtitle = [&] {
    return static_cast<eng::Label*>(r.lobby->get_node("Root/Home/PlayPlate/Content/Subtitle"))
        ->get_text();
  };
  EXPECT_EQ(subtitle(), Lobby::ENEMY_SUBTITLES[0].second);
  r.click(r.part<eng::Control>("RobotsButton"));
  EXPECT_EQ(subtitle(), Lobby::ENEMY_SUBTITLES[1].second);
  r.click(r.part<eng::Control>("WavesButton"));
  EXPECT_EQ(subtitle(), Lobby::MODE_SUBTITLES[0].second);
  EXPECT_EQ(r.text("RecordCaption"), "РЕКОРД ВОЛНЫ");
  EXPECT_EQ(r.text("ModeRecord"), "Рекорда пока нет — продержитесь подольше");
  r.click(r.part<eng::Control>("ArmsButton"));
  EXPECT_EQ(subtitle(), Lobby::MODE_SUBTITLES[1].second);
  EXPECT_EQ(r.text("MapRecord"), "ВРЕМЯ  —");
  r.click(r.part<eng::Control>("MercsButton"));
  EXPECT_EQ(subtitle(), Lobby::MODE_SUBTITLES[1].second);  // the mode's text whatever the kind
  r.click(r.part<eng::Control>("RobotsButton"));
  r.click(r.part<eng::Control>("WavesButton"));
  EXPECT_EQ(game.kinds, (std::vector<std::string>{"robots", "mercs", "robots"}));
  EXPECT_EQ(game.modes, (std::vector<std::string>{"waves", "arms", "waves"}));
  EXPECT_TRUE(r.part<eng::BaseButton>("WavesButton")->is_pressed());
  EXPECT_FALSE(r.part<eng::BaseButton>("ArmsButton")->is_pressed());

  // ---- a twenty-letter Cyrillic name and Enter
  r.click(r.part<eng::Control>("NameEdit"));
  r.part<eng::LineEdit>("NameEdit")->set_text("");
  r.type("Командирбатальонасвя");
  r.key(eng::Key::Enter);
  EXPECT_EQ(r.profile->player_name, "Командирбатальон");
  EXPECT_EQ(on_disk().player_name, "Командирбатальон");

  // ---- a locked outfit chip, then an open one
  auto* plate = r.part<OutfitSwitch>("OutfitPlate");
  OutfitChip* desert = plate->get_chip(2);
  ASSERT_TRUE(desert->is_locked());
  r.click(desert);
  r.world.step(0.03);
  EXPECT_NE(desert->get_swatch()->get_position().x, OutfitChip::MARGIN);  // it shakes
  EXPECT_EQ(r.text("OutfitLine"), "Откроется со звания «Лейтенант» — ещё 300 XP");
  EXPECT_EQ(r.profile->outfit_id, "field");
  r.click(plate->get_chip(1));
  EXPECT_EQ(game.outfits, (std::vector<std::string>{"field", "urban"}));
  EXPECT_EQ(game.fighter->get_outfit()->id, "urban");
  EXPECT_EQ(on_disk().outfit_id, "urban");

  // ---- slots by click and by key 3; a locked skin, then an open one
  r.click(r.part<eng::Control>("ArsenalTab"));
  r.world.run(0.8);
  auto* arsenal = r.part<ArsenalPanel>("ArsenalPanel");
  r.click(arsenal->get_slot_button(1));
  EXPECT_EQ(r.profile->weapon_slot, 1);
  EXPECT_EQ(game.stand->get_selected(), 1);
  r.key(eng::Key::Num3);
  EXPECT_EQ(r.profile->weapon_slot, 2);
  EXPECT_EQ(on_disk().weapon_slot, 2);
  r.click(arsenal->get_card(2));  // crimson pulse: rank 4 or 50 kills
  EXPECT_EQ(on_disk().get_weapon_skin("shotgun"), "factory");
  EXPECT_EQ(loadout.shotgun->skin, WeaponSkins::get_skin("factory"));
  r.click(arsenal->get_card(1));  // tactical carbon: rank 2
  EXPECT_EQ(on_disk().get_weapon_skin("shotgun"), "tactical_carbon");
  EXPECT_EQ(loadout.shotgun->skin, WeaponSkins::get_skin("tactical_carbon"));
  r.key(eng::Key::Escape);
  EXPECT_EQ(r.text("WeaponValue"), loadout.shotgun->weapon_name);
  EXPECT_EQ(game.fighter->get_shown_index(), 2);

  // ---- settings: three field-of-view drags in 0.3 s, a swatch, shadows, a resolution, the card
  r.click(r.part<eng::Control>("SettingsTab"));
  r.world.run(0.8);
  auto* fov = r.part<eng::Control>("FovSlider");
  r.drag_slider(fov, 0.2f, 0.4f);  // the grabber to a known place first
  r.world.run(0.5);
  const int before = game.settings;
  const double fov_on_disk = on_disk().fov;
  r.drag_slider(fov, 0.4f, 0.5f);
  r.world.run(0.1);
  r.drag_slider(fov, 0.5f, 0.6f);
  r.world.run(0.1);
  r.drag_slider(fov, 0.6f, 0.8f);
  EXPECT_EQ(game.settings - before, 3);
  const double chosen_fov = r.profile->fov;
  r.world.run(0.35);
  EXPECT_DOUBLE_EQ(on_disk().fov, fov_on_disk);
  r.world.run(0.1);
  EXPECT_DOUBLE_EQ(on_disk().fov, chosen_fov);
  auto* settings = r.part<SettingsWindow>("SettingsWindow");
  r.click(settings->get_color_buttons()[3]);
  r.click(settings->get_shadow_buttons()[1]);
  auto* option = r.part<eng::OptionButton>("ResolutionOption");
  r.click(option);
  ASSERT_TRUE(option->is_popup_open());
  for (int i = 0; i < 3; ++i) r.key(eng::Key::Down);
  r.key(eng::Key::Enter);
  EXPECT_FALSE(option->is_popup_open());
  EXPECT_FALSE(r.profile->resolution.empty());
  const std::string resolution = r.profile->resolution;
  r.hover(r.part<eng::Control>("ButtonSizeSlider"));
  r.world.run(0.3);
  EXPECT_TRUE(settings->is_touch_card_shown());
  r.click(r.part<eng::Control>("HomeTab"));
  r.world.run(0.8);
  EXPECT_EQ(on_disk().crosshair_color, "cyan");
  EXPECT_EQ(on_disk().shadow_quality, PlayerProfile::LOW);
  EXPECT_EQ(on_disk().resolution, resolution);

  // ---- network play on, an address typed
  r.click(r.part<eng::Control>("NetToggle"));
  EXPECT_TRUE(r.profile->net_enabled);
  EXPECT_EQ(net.connects, std::vector<std::string>{""});
  EXPECT_FALSE(static_cast<eng::Control*>(r.lobby->get_node("Root/Home/PlayPlate/Content/Mode"))
                   ->is_visible_in_tree());
  r.click(r.part<eng::Control>("NetAddress"));
  r.type("10.1.2.3:7777");
  r.key(eng::Key::Enter);
  EXPECT_EQ(net.connects.back(), "10.1.2.3:7777");
  EXPECT_EQ(r.text("PlayButton"), "ПОДКЛЮЧЕНИЕ…");
  r.click(r.part<eng::Control>("PlayButton"));
  EXPECT_EQ(game.plays, 0);  // disabled until the service is online
  net.set_status(Status::ONLINE);
  EXPECT_EQ(r.text("PlayButton"), "ИГРАТЬ 5 НА 5");
  r.click(r.part<eng::Control>("PlayButton"));
  EXPECT_EQ(game.plays, 1);

  // ---- a new tree on the same profile.cfg: every choice is back
  run.reset();
  FighterOutfits::reset_for_tests();
  WeaponSkins::reset_for_tests();
  lobby_test::LobbyLoadout fresh_weapons;
  lobby_test::ScriptedNet fresh_net;
  LobbyRun again(Vector2i{1280, 720}, fresh_weapons, fresh_net);
  EXPECT_EQ(again.part<eng::LineEdit>("NameEdit")->get_text(), "Командирбатальон");
  EXPECT_EQ(again.text("MapName"), "СКЛАДЫ");
  EXPECT_TRUE(again.game->find("warehouse")->is_visible());
  EXPECT_TRUE(again.part<eng::BaseButton>("WavesButton")->is_pressed());
  EXPECT_TRUE(again.part<eng::BaseButton>("RobotsButton")->is_pressed());
  EXPECT_TRUE(again.part<OutfitSwitch>("OutfitPlate")->get_chip(1)->is_pressed());
  EXPECT_EQ(again.game->fighter->get_outfit()->id, "urban");
  EXPECT_EQ(again.text("WeaponValue"), fresh_weapons.shotgun->weapon_name);
  EXPECT_EQ(fresh_weapons.shotgun->skin, WeaponSkins::get_skin("tactical_carbon"));
  EXPECT_EQ(again.game->fighter->get_shown_index(), 2);
  EXPECT_TRUE(again.part<eng::BaseButton>("NetToggle")->is_pressed());
  EXPECT_EQ(again.part<eng::LineEdit>("NetAddress")->get_text(), "10.1.2.3:7777");
  EXPECT_EQ(fresh_net.connects, std::vector<std::string>{"10.1.2.3:7777"});
  again.click(again.part<eng::Control>("SettingsTab"));
  again.world.run(0.8);
  EXPECT_NEAR(again.part<eng::HSlider>("FovSlider")->get_value(), chosen_fov, 1e-9);
  auto* again_settings = again.part<SettingsWindow>("SettingsWindow");
  EXPECT_TRUE(again_settings->get_color_buttons()[3]->is_pressed());
  EXPECT_TRUE(again_settings->get_shadow_buttons()[1]->is_pressed());
  auto* again_option = again.part<eng::OptionButton>("ResolutionOption");
  EXPECT_EQ(again_option->get_selected_metadata().get_string(), resolution);
}

// ---- the layout

struct LayoutCase {
  const char* name;
  Vector2i window;
  bool touch;
};

class LobbyLayout : public LobbyMainTest, public testing::WithParamInterface<LayoutCase> {
 protected:
  // Every visible control of the lobby inside the canvas, every label's text within its rect
  // (one cut with an ellipsis excepted), and no two plates over each other.
  void check(LobbyRun& r, const std::string& face) {
    SCOPED_TRACE(face);
    r.world.ui.update_layout(/*force=*/true);
    const Rect2 canvas = r.world.ui.get_visible_rect().grow(0.5f);
    std::vector<std::pair<std::string, Rect2>> plates;
    int labels = 0;
    for (eng::Control* c : r.lobby->find_children_of_type<eng::Control>()) {
      if (!c->is_visible_in_tree()) continue;
      const Rect2 rect = c->get_global_rect();
      const std::string name = c->get_path();
      if (c->get_name() == "MapFade" || c->get_name() == "Backdrop" ||
          c->get_name() == "DragArea" || c->get_name() == "Dim")
        continue;
      EXPECT_TRUE(canvas.encloses(rect)) << name << " " << rect.position.x << "," << rect.position.y
                                         << " " << rect.size.x << "×" << rect.size.y;
      if (auto* label = dynamic_cast<eng::Label*>(c); label && !label->get_text().empty()) {
        ++labels;
        const Vector2 need = label->get_minimum_size();
        if (label->get_text_overrun_behavior() != eng::Label::Overrun::ELLIPSIS) {
          EXPECT_LE(need.x, rect.size.x + 0.5f) << name << " «" << label->get_text() << "»";
        }
        EXPECT_LE(need.y, rect.size.y + 0.5f) << name << " «" << label->get_text() << "»";
      }
      // The touch preview card is shown over the window while its sliders are used.
      if (c->get_theme_type_variation() == "LobbyPanel" && c->get_name() != "TouchPreviewCard") {
        plates.emplace_back(name, rect);
        // Plates keep their margin from the screen's edges: none grew past its anchors.
        EXPECT_TRUE(canvas.grow(-8.0f).encloses(rect)) << name << " " << rect.position.x << ","
                                                       << rect.position.y << " " << rect.size.x
                                                       << "×" << rect.size.y;
      }
    }
    EXPECT_GT(labels, 10);
  EXPECT_EQ(r.world.ui.get_canvas_size().y, 720.0f);
    for (size_t i = 0; i < plates.size(); ++i)
      for (size_t j = i + 1; j < plates.size(); ++j) {
        const bool nested = plates[j].first.starts_with(plates[i].first + "/") ||
                            plates[i].first.starts_with(plates[j].first + "/");
        if (nested) continue;
        EXPECT_FALSE(plates[i].second.grow(-0.5f).intersects(plates[j].second.grow(-0.5f)))
            << plates[i].first << " and " << plates[j].first;
      }
  }
};

TEST_P(LobbyLayout, EverySectionFitsWithoutScrolling) {
  const LayoutCase& c = GetParam();
  LobbyRun r(c.window, loadout, net);
  if (c.touch) {
    GameInput::touch_ui = true;
    GameInput::events.changed.emit(true);
  }
  r.world.run(0.2);
  check(r, "home");
  r.click(r.part<eng::Control>("ArsenalTab"));
  r.world.run(1.0);
  check(r, "arsenal");
  r.key(eng::Key::Num4);  // the grenade's rows
  check(r, "arsenal grenade");
  r.click(r.part<eng::Control>("SettingsTab"));
  r.world.run(1.0);
  check(r, "settings");
  r.hover(r.part<eng::Control>("ButtonAlphaSlider"));
  r.world.run(0.3);
  EXPECT_TRUE(r.part<SettingsWindow>("SettingsWindow")->is_touch_card_shown() != c.touch);
  check(r, "settings with the touch card");
  r.click(r.part<eng::Control>("HomeTab"));
  r.world.run(1.0);

  // The network face: on, online with matches, an invite copied, one on the clipboard.
  r.click(r.part<eng::Control>("NetToggle"));
  net.set_status(Status::ONLINE);
  net.set_ping(48);
  eng::Dictionary rooms;
  rooms.set("tarven", eng::Dictionary{{"title", std::string("Тарвен")},
                                      {"humans", 13},
                                      {"bots", 17},
                                      {"matches", 3}});
  net.set_online(eng::Dictionary{{"online", 13}, {"rooms", rooms}});
  net.lan_only = true;
  r.click(r.part<eng::Control>("InviteButton"));
  r.world.display.clipboard_set("Залетай: " + net.invite_link("warehouse"));
  r.lobby->open();
  r.world.run(1.0);
  EXPECT_TRUE(r.part<eng::Control>("JoinInviteButton")->is_visible_in_tree());
  check(r, "network");
  r.lobby->show_net_error("Сервер из приглашения не отвечает · ws://10.20.30.40:7777");
  check(r, "network error");
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, LobbyLayout,
    testing::Values(LayoutCase{"Desktop", {1280, 720}, false},
                    LayoutCase{"DesktopTouch", {1280, 720}, true},
                    LayoutCase{"Phone", {2340, 1080}, false},
                    LayoutCase{"PhoneTouch", {2340, 1080}, true}),
    [](const testing::TestParamInfo<LayoutCase>& i) { return std::string(i.param.name); });

}  // namespace
