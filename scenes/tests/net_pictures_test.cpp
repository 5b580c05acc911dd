// Pictures of a network match drawn through the client's own path (its tree, renderer and
// interface pass; SDL's offscreen window on Mesa's software GL) at 960×540 on tarven: remote
// fighters near and at 40 m with their name tags (team mates, opponents, a protected one;
// players and bots before the team is known) holding each weapon, a shotgun shot's tracers,
// the death panel (a known killer, the player's own grenade, a killer who died too), the
// scoreboard live and ended, and four notices. The client is seated on a scripted server on
// 127.0.0.1 that stands in for the match: the snapshots and events are what its calls make the
// Net say. They are test artifacts, looked at by hand; the tests assert what must hold.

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
#include "engine/core/display_server.h"
#include "engine/core/input_map.h"
#include "engine/core/scene_registry.h"
#include "engine/core/text.h"
#include "engine/gl/tests/picture_checks.h"
#include "engine/physics/physics_space.h"
#include "engine/scene3d/camera_3d.h"
#include "engine/scene3d/image.h"
#include "engine/scene3d/world_environment.h"
#include "engine/sdl/sdl_display_server.h"
#include "engine/ui/canvas_item.h"
#include "scenes/scenes.h"
#include "scripts/arena.h"
#include "scripts/enemy_tracer.h"
#include "scripts/game_actions.h"
#include "scripts/game_input.h"
#include "scripts/hud.h"
#include "scripts/kill_streak.h"
#include "scripts/net/net.h"
#include "scripts/net/net_feed.h"
#include "scripts/net/net_fighter.h"
#include "scripts/net/net_fighter_body.h"
#include "scripts/net/net_match.h"
#include "scripts/net/tests/net_test_world.h"
#include "scripts/player.h"
#include "scripts/weapon.h"
#include "scripts/weapon_slots.h"

namespace {

using eng::gl::artifact_path;
using eng::gl::pixel_share;

using eng::Color;
using eng::Dictionary;
using eng::Rect2;
using eng::Vector2;
using eng::Vector3;

// The window is 16:9 and 540 pixels high, so a 720-unit canvas maps to it at 0.75. The pixel boxes
// in the tests derive from this size.
constexpr eng::Vector2i SHOT{960, 540};

// Near a tag's colour: the same hue family and bright.
bool tinted(const Color& c, const Color& tag) {
  // Each channel must lie strictly within 0.2 of the tag's, so a channel of 0.9 accepts values
  // above 0.7. Alpha is not compared.
  return std::abs(c.r - tag.r) < 0.2f && std::abs(c.g - tag.g) < 0.2f &&
         std::abs(c.b - tag.b) < 0.2f;
}

// The numbers are computed from the slot, so rows differ from each other yet repeat from run to
// run. Slot 7 gets 49 % 11 = 5 kills, 21 % 5 = 1 death, rank 7 and 315 % 200 = 115 xp; slot 2, the
// player's own, gets a fixed 340.
Dictionary roster_entry(int slot, const std::string& name, bool human) {
  return Dictionary{{"name", name},
                    {"human", human},
                    {"team", NetProtocol::team_of(slot)},
                    {"outfit", human ? "desert" : ""},
                    {"skins", Dictionary{{"rifle", "gold_standard"},
                                         {"pistol", "crimson_pulse"},
                                         {"shotgun", "tactical_carbon"}}},
                    {"kills", (slot * 7) % 11},
                    {"deaths", (slot * 3) % 5},
                    {"rank", slot % 8},
                    {"xp", slot == 2 ? 340 : (slot * 45) % 200}};
}

// Seats a real client tree on a scripted server, both stepped by one fake clock. A test calls join
// first, then show to feed snapshots or emits the Net's signals directly, then step to let the
// panels move, and draw to take the picture. The raw pointers are borrowed from the tree and stay
// valid until TearDown resets the client.
class NetPictures : public testing::Test {
 protected:
  // The roster, the seat reply and the death events must agree on this slot. Slots 1 and 3 are its
  // team mates, while 5, 7 and 8 are opponents.
  static constexpr int ME = 2;

  void SetUp() override {
    eng::SdlWindowSettings settings;
    settings.size = SHOT;
    settings.vsync = false;
    settings.offscreen = true;
    std::string error;
    // The display has to exist before the Client, which is built on a reference to it. A failure
    // here ends SetUp, and gtest then skips the test body.
    display_ = eng::create_sdl_display_server(settings, &error);
    ASSERT_NE(display_, nullptr) << error;
    client_ = std::make_unique<korvane_app::Client>(*display_);
    // The mouse mode is set on the fake input server, not on the SDL one that draws.
    input_.mouse_set_mode(eng::MouseMode::Captured);
    // Assigning a fresh default map drops what an earlier test in the process bound; the game's
    // actions must be bound after it, or they would be lost.
    eng::InputMap::get() = eng::InputMap::make_default();
    bind_game_actions(eng::InputMap::get());
    GameInput::reset_for_tests();
    NetFighterBody::reset_for_tests();

    eng::SceneRegistry& scenes = eng::SceneRegistry::global();
    register_scenes(scenes);
    // Net hangs from the root beside the Main scene, not inside it, and is in the tree before the
    // match node arrives.
    net_ = client_->tree().get_root()->add_child(std::make_unique<Net>());
    auto main = std::make_unique<eng::Node>("Main");
    arena_ = static_cast<Arena*>(main->add_child(scenes.instantiate("scenes/arenas/tarven")));
    world_ = client_->tree().set_current_scene(std::move(main));
    arena_->set_active(true);
    arena_->set_object_shadows(/*enabled=*/true);
    world_->add_child(std::make_unique<eng::WorldEnvironment>())->environment = arena_->environment;

    std::unique_ptr<eng::Node> node = scenes.instantiate("scenes/player");
    auto* p = static_cast<Player*>(node.get());
    const eng::Transform3D start = arena_->get_player_start();
    // Only the yaw of the arena's start is kept, so a tilted start marker can't lean the player.
    // The transform is set before the node enters the tree.
    p->set_transform(eng::Transform3D(
        eng::basis_from_euler({0.0f, eng::get_euler(start.basis).y, 0.0f}), start.origin));
    player_ = static_cast<Player*>(world_->add_child(std::move(node)));
    player_->set_view_active(true);
    // The tracker, the HUD and the match node below get their links before add_child, so these are
    // already set when each one enters the tree.
    auto series = std::make_unique<KillStreak>();
    series->slots = player_->weapons;
    streak_ = world_->add_child(std::move(series));
    std::unique_ptr<eng::Node> hud_node = scenes.instantiate("scenes/hud");
    auto* h = static_cast<Hud*>(hud_node.get());
    h->slots = player_->weapons;
    h->player = player_;
    h->streak = streak_;
    h->net_mode = true;
    hud_ = static_cast<Hud*>(world_->add_child(std::move(hud_node)));
    auto* layer = world_->add_child(std::make_unique<eng::CanvasLayer>("NetOverlay"));
    layer->set_layer(11);
    feed_ = layer->add_child(std::make_unique<NetFeed>());
    // The lobby's occupancy line, as the scene's assembler hands it over.
    feed_->occupancy_text = [](int humans, int bots) {
      // Russian nouns take one of three forms by count, hence three words for each: 1 игрок, 2
      // игрока, 5 игроков. Three humans and seven bots read "3 игрока · 7 ботов".
      return eng::sprintf("%d %s · %d %s", humans,
                          eng::plural_ru(humans, "игрок", "игрока", "игроков"), bots,
                          eng::plural_ru(bots, "бот", "бота", "ботов"));
    };
    auto m = std::make_unique<NetMatch>();
    m->player = player_;
    m->hud = hud_;
    m->streak = streak_;
    m->feed = feed_;
    m->fighter_scene = scenes.get("scenes/net/fighter");
    match_ = world_->add_child(std::move(m));
    player_->weapons->reset(0);

    // Client and server share the clock, so one step moves both ends and neither runs ahead in
    // virtual time.
    net_world_.add(client_->tree());
    net_world_.add(server_);
    const std::uint16_t port = server_.listen();
    net_->connect_to("ws://127.0.0.1:" + std::to_string(port));
    // Both ends are waited for: the client being online does not by itself prove that the server
    // lists the peer, and front() below needs a non-empty list.
    ASSERT_TRUE(net_world_.run_until(
        [&] { return net_->status() == LobbyNetwork::Status::ONLINE && !server_.peers().empty(); },
        0.1, std::chrono::milliseconds(20000)));
    peer_ = server_.peers().front();
  }
  void TearDown() override {
    // The client goes first and takes its tree along, so no node is still alive when the shared
    // input and fighter-body state is reset.
    client_.reset();
    GameInput::reset_for_tests();
    NetFighterBody::reset_for_tests();
  }

  // The controller's part: a seat answered by the scripted server, then begin.
  void join(int team = 0) {
    // Slots 1, 2 and 7 are players and the rest are bots, whose callsigns are looked up by slot. A
    // test that needs a player or a bot picks its slot from this split.
    eng::Array roster;
    for (int i = 0; i < NetProtocol::MAX_FIGHTERS; ++i) {
      if (i == ME)
        roster.emplace_back(roster_entry(i, "Алый", true));
      else if (i == 1 || i == 7)
        roster.emplace_back(roster_entry(i, i == 1 ? "Синий" : "Вихрь_77", true));
      else
        roster.emplace_back(roster_entry(
            i, NetProtocol::bot_name(NetProtocol::BOT_CALLSIGNS[std::size_t(i)]), false));
    }
    // Phase 0 with winner -1 is a match in progress; the scoreboard test later sends phase 1 with
    // a winner.
    const Dictionary state{{"phase", 0},  {"left", 427.0}, {"score", eng::Array{23, 19}},
                           {"limit", 60}, {"number", 3},   {"winner", -1}};
    // The position and yaw fill out the reply, but join does not move the player to them: places
    // are measured from the arena's start.
    const Dictionary reply{{"slot", ME},
                           {"room", "tarven"},
                           {"title", "Тарвен"},
                           {"name", "Алый"},
                           {"position", Vector3(0.0f)},
                           {"yaw", 0.0},
                           {"roster", roster},
                           {"replaced", ""},
                           {"team", team},
                           {"match_state", state},
                           {"code", "TRV-7K2M"}};
    // The order follows the exchange: the request goes out, the server records c_find_match,
    // s_joined goes back, and the result is read only once the task is done.
    eng::Task<Dictionary> request = net_->request_match("tarven", "Алый", "urban", {}, 3);
    ASSERT_TRUE(net_world_.run_until([&] { return server_.recorder.find("c_find_match"); }, 0.05,
                                     std::chrono::milliseconds(20000)));
    server_.rpc.send(peer_, "s_joined", reply);
    ASSERT_TRUE(net_world_.run_until([&] { return request.is_done(); }, 0.05,
                                     std::chrono::milliseconds(20000)));
    match_->begin(request.result());
  }

  // The floor under a point of the arena.
  Vector3 ground(const Vector3& at) const {
    // The ray starts 3 m above the point and ends 6 m below it, so a point somewhat under a raised
    // floor still finds that floor. With no hit the point comes back unchanged.
    const eng::PhysicsSpace* space = eng::get_physics_space(player_);
    const auto hit = space->intersect_ray({.from = at + Vector3(0.0f, 3.0f, 0.0f),
                                           .to = at - Vector3(0.0f, 6.0f, 0.0f),
                                           .collision_mask = 1});
    return hit ? hit->position : at;
  }
  eng::Transform3D eye() const { return player_->get_camera()->get_global_transform(); }
  // The camera looks along its negative Z axis. Dropping the height and normalizing again keeps
  // distances true on the floor when the view is pitched; the view must not point straight up or
  // down, which would leave a zero vector.
  Vector3 ahead() const {
    const Vector3 f = -eye().basis[2];
    return glm::normalize(Vector3(f.x, 0.0f, f.z));
  }
  // A quarter turn of the flat forward vector: looking along (0, 0, -1) gives (1, 0, 0).
  Vector3 right() const { return Vector3(-ahead().z, 0.0f, ahead().x); }
  // A place `forward` metres ahead and `side` metres right of the player, on the floor.
  Vector3 place(float forward, float side) const {
    // A negative side is to the left: place(5, -2.2) is 5 m ahead and 2.2 m left, then dropped to
    // the floor.
    return ground(player_->get_global_position() + ahead() * forward + right() * side);
  }
  // The farthest open floor ahead within `most` metres (a clear line at tag height).
  Vector3 far_place(float most, float side) const {
    const eng::PhysicsSpace* space = eng::get_physics_space(player_);
    const Vector3 from = player_->get_eye_position();
    // Walks back toward the player a metre at a time and takes the first point in clear view. From
    // 40 the last distance tried is 9; after that the 8 m place is returned without a sight check.
    for (float d = most; d > 8.0f; d -= 1.0f) {
      const Vector3 at = place(d, side);
      const auto hit = space->intersect_ray(
          {.from = from, .to = at + Vector3(0.0f, 1.5f, 0.0f), .collision_mask = 1});
      if (!hit) return at;
    }
    return place(8.0f, side);
  }

  // One fighter to draw. The action is a packed value as weapon() makes it, and flags are extras,
  // since entry() adds the alive flag itself.
  struct Shown {
    int slot;
    Vector3 at;
    int action;
    int flags = 0;
  };
  NetProtocol::SnapshotFighter entry(const Shown& s) const {
    NetProtocol::SnapshotFighter f;
    f.slot = s.slot;
    f.flags = NetProtocol::F_ALIVE | s.flags;
    f.action = s.action;
    f.health = 100.0;
    f.pos = s.at;
    const Vector3 to = player_->get_global_position() - s.at;
    // Turns the fighter to face the player, with zero yaw looking along negative Z. A player due
    // +X gives atan2(-1, 0), a quarter turn negative, which the loop below wraps to three quarters
    // of a full turn.
    f.yaw = std::atan2(-to.x, -to.z);
    while (f.yaw < 0.0) f.yaw += eng::TAU;
    return f;
  }
  // Snapshots of these fighters for `seconds`, in frames of `frame`.
  void show(const std::vector<Shown>& fighters, double seconds, double frame = 0.05) {
    // The small margin absorbs rounding in the summed time, so 1.2 s in frames of 0.05 gives 24
    // snapshots and not an extra one.
    for (double t = 0.0; t < seconds - 1e-9; t += frame) {
      std::vector<NetProtocol::SnapshotFighter> list;
      for (const Shown& s : fighters) list.push_back(entry(s));
      // The snapshot is emitted on the client's own Net and does not cross the socket. Stamping it
      // with the current server time makes successive snapshots advance with the clock.
      net_->snapshot_received.emit(
          NetProtocol::Snapshot{.time = net_->server_time(), .fighters = list});
      step(frame);
    }
  }
  void step(double seconds) {
    net_world_.step(seconds);
    // The clock is fake but the sockets are real, so each step also yields a little real time.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  eng::Ref<eng::Image> draw(const std::string& file) {
    // A step of zero lets the trees settle without advancing any animation. An empty file name
    // takes the picture without saving it; a failed screenshot is reported here, yet callers must
    // still check the result before reading pixels.
    net_world_.step(0.0);
    eng::Ref<eng::Image> image = client_->root().screenshot();
    EXPECT_TRUE(image) << file;
    if (image && !file.empty()) image->save_png(artifact_path(file));
    return image;
  }
  // Canvas units to picture pixels, and a world point to picture pixels.
  float scale() const { return static_cast<float>(SHOT.y) / 720.0f; }
  Vector2 on_screen(const Vector3& at) const {
    // The camera answers in canvas units, so each axis is scaled by the visible size. On a
    // 1280×720 canvas, (640, 360) becomes pixel (480, 270).
    const Vector2 canvas = player_->get_camera()->unproject_position(at);
    const Vector2 visible = client_->root().get_visible_rect_size();
    return {canvas.x * SHOT.x / visible.x, canvas.y * SHOT.y / visible.y};
  }

  eng::test::NetWorld net_world_;  // the fake OS clock
  eng::test::ScriptedEnd server_;
  int peer_ = 0;
  // Declared before client_, so it is destroyed after the client that refers to it. In the same
  // way input_ precedes the override that points at it.
  std::unique_ptr<eng::DisplayServer> display_;
  eng::FakeDisplayServer input_;
  eng::DisplayServerOverride use_input_{input_};
  std::unique_ptr<korvane_app::Client> client_;
  Net* net_ = nullptr;
  eng::Node* world_ = nullptr;
  Arena* arena_ = nullptr;
  Player* player_ = nullptr;
  KillStreak* streak_ = nullptr;
  Hud* hud_ = nullptr;
  NetFeed* feed_ = nullptr;
  NetMatch* match_ = nullptr;
};

int weapon(int code) { return NetProtocol::pack_action(code, 0, true); }

TEST_F(NetPictures, FightersNearAndFarWithTheirTagsAndWeapons) {
  join();
  // far_place may fall back to 8 m, so the check below that this point is over 30 m away guards
  // the meaning of the far picture.
  const Vector3 far = far_place(40.0f, -2.5f);
  const std::vector<Shown> fighters{
      {1, place(5.0f, -2.2f), weapon(NetProtocol::WEAPON_PISTOL)},  // a mate, a player
      {5, place(6.5f, 0.3f), weapon(NetProtocol::WEAPON_RIFLE)},    // an opponent bot
      {7, place(7.5f, 2.6f), weapon(NetProtocol::WEAPON_SHOTGUN),   // an opponent player,
       NetProtocol::F_PROTECTED},                                   // just respawned
      {3, place(4.0f, 3.4f), weapon(NetProtocol::WEAPON_GRENADE)},  // a mate bot
      {8, far, weapon(NetProtocol::WEAPON_RIFLE)},                  // an opponent far away
  };
  show(fighters, 1.2);
  const eng::Ref<eng::Image> shot = draw("net_fighters_near_far.png");
  ASSERT_TRUE(shot);
  EXPECT_GT(glm::distance(far, player_->get_global_position()), 30.0f);
  for (const Shown& s : fighters) {
    NetFighter* f = match_->get_fighter(s.slot);
    ASSERT_NE(f, nullptr) << s.slot;
    EXPECT_EQ(f->get_net_body()->get_shown_weapon(), NetProtocol::action_weapon(s.action));
    // The tag, drawn in its colour above the head.
    const Vector2 tag = on_screen(f->get_global_position() + Vector3(0.0f, 2.08f, 0.0f));
    const Rect2 box(tag - Vector2(40.0f, 8.0f), Vector2(80.0f, 16.0f));
    // The box is 80×16 pixels, so 1% asks for about 13 pixels in the tag's colour: low enough for
    // thin letters and for the small far tag.
    EXPECT_GT(pixel_share(*shot, box, [&](const Color& c) { return tinted(c, f->tag_color()); }),
              0.01f)
        << f->fighter_name;
  }
}

TEST_F(NetPictures, PlayersAndBotsBeforeTheTeamIsKnown) {
  // With team -1 the tags can't tell mates from opponents and take the player and bot colours
  // instead. Slot 1 is a player in the roster and slot 5 a bot.
  join(/*team=*/-1);
  const std::vector<Shown> fighters{
      {1, place(5.0f, -1.6f), weapon(NetProtocol::WEAPON_RIFLE)},   // a player
      {5, place(6.0f, 1.2f), weapon(NetProtocol::WEAPON_SHOTGUN)},  // a bot
  };
  show(fighters, 1.2);
  const eng::Ref<eng::Image> shot = draw("net_fighters_team_unknown.png");
  ASSERT_TRUE(shot);
  EXPECT_EQ(match_->get_fighter(1)->tag_color(), NetFighter::HUMAN_TAG_COLOR);
  EXPECT_EQ(match_->get_fighter(5)->tag_color(), NetFighter::BOT_TAG_COLOR);
}

TEST_F(NetPictures, AShotgunShotsFiveTracers) {
  join();
  // A bot ahead and to the left fires across the view at a point right of the player.
  const std::vector<Shown> fighters{{6, place(9.0f, -3.5f), weapon(NetProtocol::WEAPON_SHOTGUN)}};
  show(fighters, 1.0);
  const Vector3 to = place(4.0f, 5.0f) + Vector3(0.0f, 1.2f, 0.0f);
  // Stands in for a shot relayed by the server. Slot 6 has been shown for a second, so its fighter
  // is there to fire.
  net_->fired.emit(6, NetProtocol::WEAPON_SHOTGUN, to);
  int tracers = 0;
  // Counted before the next step, so the tracers must have been added during the emit itself.
  for (eng::Node* child : match_->get_children())
    tracers += dynamic_cast<EnemyTracer*>(child) != nullptr;
  EXPECT_EQ(tracers, 5);
  step(0.04);
  const eng::Ref<eng::Image> shot = draw("net_shotgun_tracers.png");
  ASSERT_TRUE(shot);
}

TEST_F(NetPictures, TheDeathPanels) {
  join();
  show({{7, place(9.0f, 1.0f), weapon(NetProtocol::WEAPON_RIFLE)}}, 0.8);
  struct Case {
    const char* file;
    int killer;
    double killer_health;
    int code;
    bool headshot;
  };
  for (const Case& c :
       {Case{"net_death_killer.png", 7, 37.2, NetProtocol::WEAPON_RIFLE, true},
        Case{"net_death_own_grenade.png", ME, 0.0, NetProtocol::WEAPON_GRENADE, false},
        Case{"net_death_killer_dead.png", 7, 0.0, NetProtocol::WEAPON_SHOTGUN, false}}) {
    // Each case needs a living player to kill; without this the second death would fall on one
    // already dead.
    player_->respawn();
    // The arguments are killer, victim, weapon, headshot and the killer's health. The player as
    // its own killer gives the own-grenade panel, and slot 7 with zero health gives the killer who
    // died too.
    net_->killed.emit(c.killer, ME, c.code, c.headshot, c.killer_health);
    for (int i = 0; i < 8; ++i) step(0.1);  // the panel in place, the count at 2
    const eng::Ref<eng::Image> shot = draw(c.file);
    ASSERT_TRUE(shot);
    // The panel's red stripe along its top, across the middle of the screen.
    const float top = 0.58f * 720.0f * scale();
    // The top lies at 0.58 × 720 × 0.75 = 313.2 pixels. The box runs from 2 pixels above it to 4
    // below, so a tenth of it being red tolerates a thin or slightly shifted stripe.
    const Rect2 stripe(Vector2(SHOT.x / 2.0f - 150.0f, top - 2.0f), Vector2(300.0f, 6.0f));
    EXPECT_GT(pixel_share(*shot, stripe,
                          [](const Color& px) { return px.r > 0.5f && px.r > 2.0f * px.b; }),
              0.1f)
        << c.file;
    // Eight steps of 0.1 s have passed since the death, and the text must still say 3.
    EXPECT_EQ(feed_->countdown_text(), "Возрождение через 3");
  }
}

TEST_F(NetPictures, TheScoreboardLiveAndEnded) {
  join();
  // The list is indexed by slot: 48 for slot 1, 0 for the player, 134 for slot 7, and -1 for the
  // bots.
  net_->pings_changed.emit(eng::Int32Array{-1, 48, 0, -1, -1, -1, -1, 134, -1, -1});
  show({{5, place(9.0f, 1.0f), weapon(NetProtocol::WEAPON_RIFLE)}}, 0.6);
  match_->toggle_scoreboard();
  for (int i = 0; i < 4; ++i) step(0.05);
  const eng::Ref<eng::Image> live = draw("net_scoreboard_live.png");
  ASSERT_TRUE(live);
  const Rect2 board = feed_->scoreboard_rect();
  const Rect2 pixels(board.position * scale(), board.size * scale());
  // A pixel counts as dark when its channels average under 0.15. Only half the board must pass,
  // which leaves room for text and coloured rows.
  EXPECT_GT(pixel_share(*live, pixels, [](const Color& c) { return c.r + c.g + c.b < 0.45f; }),
            0.5f)
      << "a dark board";
  EXPECT_GE(board.position.y, 104.0f);

  // Closed again first, so the second picture shows what the end of the match brings up by itself.
  match_->toggle_scoreboard();
  // The winner is team 0, the one join seated the player in, so the heading below must announce a
  // victory with the player's own score first.
  Dictionary ended{{"phase", 1},  {"left", 11.2}, {"score", eng::Array{60, 41}},
                   {"limit", 60}, {"number", 3},  {"winner", 0}};
  net_->match_changed.emit(ended);
  for (int i = 0; i < 4; ++i) step(0.05);
  EXPECT_EQ(feed_->scoreboard_heading(), "Победа  ·  60 : 41");
  const eng::Ref<eng::Image> end = draw("net_scoreboard_ended.png");
  ASSERT_TRUE(end);
}

TEST_F(NetPictures, FourNotices) {
  join();
  net_->notice.emit("Игрок Синий вступил в бой за команду «Спецназ» (заменил бота)", "join");
  step(0.3);
  net_->notice.emit("Игрок Вихрь_77 покинул бой — его место занял бот", "leave");
  step(0.3);
  net_->notice.emit("Матч №4 начался — счёт обнулён", "join");
  step(0.3);
  // Deliberately too long for its plate, so the picture shows how the text is cut.
  net_->notice.emit(
      "Очень длинное сообщение сервера, которое не помещается в плашку уведомления и обрезается",
      "server");
  step(0.3);
  const eng::Ref<eng::Image> shot = draw("net_notices.png");
  ASSERT_TRUE(shot);
  // The oldest notice is 1.2 s old by now and must still be listed, or the picture would not hold
  // all four.
  ASSERT_EQ(feed_->get_notices().size(), 4u);
  // The newest plate's left border in the accent colour, at the origin of the notices.
  const Rect2 border(feed_->toasts_origin * scale(), Vector2(3.0f, 30.0f) * scale());
  // Scaled to pixels the strip is only 2.25 wide and 22.5 high, so its edges blend with the
  // background; hence a share of 0.3 and not nearly all of it.
  EXPECT_GT(pixel_share(*shot, border, [&](const Color& c) { return tinted(c, feed_->accent); }),
            0.3f);
}

}  // namespace
