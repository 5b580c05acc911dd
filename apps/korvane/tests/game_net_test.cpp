// The game online as a player meets it: the real dedicated server binary on a free port of
// 127.0.0.1, the real main scene in the client, the network switched on by a click and the
// match joined by the play button; waits are bounded in real time, and the client's frames
// are paced against the real clock the server runs on.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "apps/korvane/tests/game_world.h"
#include "apps/tests/server_process.h"
#include "engine/core/log.h"
#include "engine/ui/label.h"
#include "scripts/hud.h"
#include "scripts/net/net_match.h"
#include "scripts/pause_menu.h"

namespace game_test {
namespace {

using State = Game::State;
using server_test::free_port;
using server_test::ServerProcess;

// Frames paced to the real clock (the fake OS's clock follows), until `done` or `seconds`.
bool run_real(GameWorld& world, const std::function<bool()>& done, double seconds) {
  const auto end = std::chrono::steady_clock::now() +
                   std::chrono::milliseconds(static_cast<int>(seconds * 1000.0));
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    world.os.advance_usec(static_cast<std::uint64_t>(FRAME * 1e6));
    world.step();
    std::this_thread::sleep_for(std::chrono::microseconds(static_cast<int>(FRAME * 1e6)));
  }
  return done();
}

std::string text_of(const eng::Node* node) {
  const auto* label = dynamic_cast<const eng::Label*>(node);
  return label ? label->get_text() : std::string();
}

class GameOnline : public testing::Test {
 protected:
  void SetUp() override {
    port = free_port();
    server.emplace(std::vector<std::string>{"--port=" + std::to_string(port)});
    ASSERT_TRUE(server->wait_for_output("запущен")) << server->out() << server->err();
  }
  std::string url() const { return "ws://127.0.0.1:" + std::to_string(port); }

  eng::LogCapture quiet;
  std::uint16_t port = 0;
  std::optional<ServerProcess> server;
};

TEST_F(GameOnline, AMatchJoinedByClickPausedWithoutStoppingLeftAndLost) {
  GameWorld world;
  world.start();
  Game& game = *world.game;
  game.profile->server_url = url();
  ASSERT_TRUE(world.wait_for_navigation());
  world.click(world.lobby_part<eng::Control>("NetToggle"));
  ASSERT_TRUE(game.profile->net_enabled);
  ASSERT_TRUE(run_real(world, [&] { return world.net->status() == LobbyNetwork::Status::ONLINE; },
                       10.0));

  world.click(world.lobby_part<eng::Control>("PlayButton"));
  EXPECT_EQ(game.state, State::DEPLOYING);
  ASSERT_TRUE(run_real(world, [&] { return game.state == State::PLAYING; }, 15.0));
  NetMatch& match = *game.net_match.get();
  EXPECT_TRUE(game.net_mode);
  EXPECT_TRUE(match.active);
  EXPECT_TRUE(game.hud.get()->net_mode);
  // Nine others in the match: the bots that hold every free place.
  EXPECT_EQ(match.roster.size(), 10u);
  EXPECT_EQ(match.human_count(), 1);

  // The pause card: the match goes on under it.
  world.tap(eng::Key::Escape);
  EXPECT_EQ(game.state, State::PAUSED);
  EXPECT_FALSE(world.tree().is_paused());
  PauseMenu& menu = *game.pause_menu.get();
  EXPECT_EQ(text_of(menu.find_child("KillsCaption")), "УБИЙСТВА  ·  СМЕРТИ");
  EXPECT_TRUE(text_of(menu.find_child("RecordLabel")).starts_with("Комната «Тарвен»: "))
      << text_of(menu.find_child("RecordLabel"));
  // The invite link goes to the clipboard.
  menu.invite_requested.emit();
  EXPECT_TRUE(world.display.clipboard_get().starts_with("korvane://join/"))
      << world.display.clipboard_get();

  // Back to the lobby: the place goes back to the server.
  menu.exit_requested.emit();
  ASSERT_TRUE(run_real(world, [&] { return game.state == State::LOBBY; }, 5.0));
  EXPECT_FALSE(game.net_mode);
  EXPECT_FALSE(match.active);

  // Again, and then the server goes away: the lobby says why.
  world.click(world.lobby_part<eng::Control>("PlayButton"));
  ASSERT_TRUE(run_real(world, [&] { return game.state == State::PLAYING; }, 15.0));
  server.reset();
  ASSERT_TRUE(run_real(world, [&] { return game.state == State::LOBBY; }, 15.0));
  EXPECT_EQ(world.lobby()->get_net_error(), "Связь с сервером потеряна");
}

// A player copies the invite and leaves (a bot takes the place back); the link as the next
// run's launch argument joins that same room once the lobby has opened.
TEST_F(GameOnline, ALaunchInviteJoinsItsRoom) {
  std::string link, code;
  {
    GameWorld world;
    world.start();
    Game& game = *world.game;
    game.profile->net_enabled = true;
    game.profile->server_url = url();
    world.net->connect_to(url());
    ASSERT_TRUE(world.wait_for_navigation());
    ASSERT_TRUE(run_real(
        world, [&] { return world.net->status() == LobbyNetwork::Status::ONLINE; }, 10.0));
    world.click(world.lobby_part<eng::Control>("PlayButton"));
    ASSERT_TRUE(run_real(world, [&] { return game.state == State::PLAYING; }, 15.0));
    code = game.net_match.get()->room_code;
    world.tap(eng::Key::Escape);
    game.pause_menu.get()->invite_requested.emit();
    link = world.display.clipboard_get();
    game.pause_menu.get()->exit_requested.emit();
    ASSERT_TRUE(run_real(world, [&] { return game.state == State::LOBBY; }, 5.0));
  }
  ASSERT_FALSE(code.empty());
  ASSERT_NE(link.find(code), std::string::npos) << link;
  GameWorld world;
  world.os.set_cmdline({link});
  world.start();
  Game& game = *world.game;
  EXPECT_TRUE(world.lobby()->is_shown());
  ASSERT_TRUE(run_real(world, [&] { return game.state == State::PLAYING; }, 20.0))
      << world.lobby()->get_net_error();
  EXPECT_TRUE(game.net_mode);
  EXPECT_EQ(game.net_match.get()->room_code, code);
  EXPECT_EQ(game.net_match.get()->human_count(), 1);
}

// A room's code from a player on the given map, who then leaves.
std::string room_code_on(const std::string& url, const std::string& map_id) {
  GameWorld world;
  world.start();
  Game& game = *world.game;
  game.profile->net_enabled = true;
  game.profile->server_url = url;
  world.net->connect_to(url);
  world.lobby()->select_map(map_id);
  world.step();
  if (!run_real(world, [&] { return world.net->status() == LobbyNetwork::Status::ONLINE; }, 10.0))
    return "";
  world.click(world.lobby_part<eng::Control>("PlayButton"));
  if (!run_real(world, [&] { return game.state == State::PLAYING; }, 15.0)) return "";
  return game.net_match.get()->room_code;
}

// The room's map decides where the player stands: an arena switched by E while the invite
// waits is switched back; a map this scene lacks gives the place back with the reason.
TEST_F(GameOnline, TheRoomsMapIsTheArenaThePlayerStandsIn) {
  const std::string tarven = room_code_on(url(), "tarven");
  const std::string warehouse = room_code_on(url(), "warehouse");
  ASSERT_FALSE(tarven.empty());
  ASSERT_FALSE(warehouse.empty());
  {
    GameWorld world;
    world.start();
    Game& game = *world.game;
    game.accept_invite(NetProtocol::Invite{url(), tarven, "tarven"});
    world.step();
    world.tap(eng::Key::E);  // the map switch, while the invite waits
    EXPECT_EQ(game.get_arena()->arena_id, "warehouse");
    ASSERT_TRUE(run_real(world, [&] { return game.state == State::PLAYING; }, 20.0))
        << world.lobby()->get_net_error();
    EXPECT_EQ(game.get_arena()->arena_id, "tarven");
  }
  GameWorld world;
  korvane_app::fill_project_settings(eng::ProjectSettings::get());
  world.client = std::make_unique<korvane_app::Client>(world.display);
  register_scenes(eng::SceneRegistry::global());
  world.net = world.tree().get_root()->add_child(std::make_unique<Net>());
  std::unique_ptr<eng::Node> main = eng::SceneRegistry::global().instantiate("scenes/main");
  main->get_node("Arenas/Warehouse")->free();
  world.game = static_cast<Game*>(world.tree().set_current_scene(std::move(main)));
  world.step();
  Game& game = *world.game;
  const auto leaves = [this] {
    server->read();
    std::size_t n = 0;
    for (std::size_t at = server->out().find("вышел"); at != std::string::npos;
         at = server->out().find("вышел", at + 1))
      ++n;
    return n;
  };
  run_real(world, [] { return false; }, 1.0);  // the earlier players' leaves are told
  const std::size_t left_before = leaves();
  game.accept_invite(NetProtocol::Invite{url(), warehouse, "warehouse"});
  ASSERT_TRUE(run_real(world, [&] { return !world.lobby()->get_net_error().empty(); }, 20.0));
  EXPECT_EQ(world.lobby()->get_net_error(), "Карты «Склады» нет в этой версии игры");
  EXPECT_EQ(game.state, State::LOBBY);
  EXPECT_FALSE(game.net_mode);
  EXPECT_EQ(game.get_arena()->arena_id, "tarven");
  // The place went back to the server at once.
  EXPECT_TRUE(run_real(world, [&] { return leaves() > left_before; }, 5.0)) << server->out();
}

TEST_F(GameOnline, AnInviteToAClosedPortGivesUpAfterItsTimeout) {
  GameWorld world;
  world.start();
  Game& game = *world.game;
  const std::uint16_t closed = free_port();
  const std::string address = "ws://127.0.0.1:" + std::to_string(closed);
  game.accept_invite(NetProtocol::Invite{address, "TRV-ABCD", "tarven"});
  EXPECT_TRUE(world.lobby()->is_net_joining());
  // The timeout counts the game's frames: 7.5 s of them and it still waits.
  world.run(7.5);
  EXPECT_TRUE(world.lobby()->is_net_joining());
  world.run(0.6);
  EXPECT_FALSE(world.lobby()->is_net_joining());
  EXPECT_EQ(game.state, State::LOBBY);
  EXPECT_TRUE(world.lobby()->get_net_error().starts_with("Сервер из приглашения не отвечает · ws://"))
      << world.lobby()->get_net_error();
}

}  // namespace
}  // namespace game_test
