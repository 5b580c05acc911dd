#pragma once
// A client in a network match on a plain floor, on the fake OS clock: the real player scene
// with its guns and grenade, the HUD, the kill-series tracker, the sound node (the generated
// bank on the null audio device), the network overlay and the match node with the real
// fighter scene; the game's Net is connected to a scripted server on 127.0.0.1 that records
// every call the client makes. The tests play the server (its calls, or the Net's signals
// as its calls make them) and the game controller (the place request, begin, the respawn).
//
//   MatchWorld w;
//   w.join();                                     // seated in slot 2 of team 0
//   w.service->killed.emit(7, 2, 0, false, 64.0);  // what s_kill makes the Net say
//   w.step(10);

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio_device.h"
#include "engine/audio/audio_server.h"
#include "engine/audio/audio_stream_player.h"
#include "engine/audio/audio_stream_player_3d.h"
#include "engine/core/scene_registry.h"
#include "engine/ui/canvas_item.h"
#include "engine/ui/canvas_viewport.h"
#include "scripts/audio/game_audio.h"
#include "scripts/audio/sound_bank.h"
#include "scripts/hud.h"
#include "scripts/kill_feed.h"
#include "scripts/kill_streak.h"
#include "scripts/net/net.h"
#include "scripts/net/net_feed.h"
#include "scripts/net/net_fighter.h"
#include "scripts/net/net_fighter_body.h"
#include "scripts/net/net_match.h"
#include "scripts/net/tests/net_test_world.h"
#include "scripts/tests/enemy_world.h"

// Reaches the match's physics step at any step length.
struct NetMatchTestAccess {
  static void physics_step(NetMatch& match, double delta) { match._physics_process(delta); }
};

namespace match_test {

using eng::Dictionary;
using eng::Vector3;

constexpr double FRAME = 1.0 / 60.0;

// A roster entry as the server makes it.
inline Dictionary entry(int slot, const std::string& name, bool human,
                        const std::string& outfit = "", int kills = 0) {
  return Dictionary{
      {"name", name},
      {"human", human},
      {"team", NetProtocol::team_of(slot)},
      {"outfit", outfit},
      {"skins", Dictionary{{"rifle", "factory"}, {"pistol", "factory"}, {"shotgun", "factory"}}},
      {"kills", kills},
      {"deaths", 0},
      {"rank", 2},
      {"xp", 0}};
}

// Ten places: the local player "Алый" in `slot`, the player "Синий" in 7, bots elsewhere.
inline eng::Array roster(int slot = 2) {
  eng::Array out;
  for (int i = 0; i < NetProtocol::MAX_FIGHTERS; ++i) {
    if (i == slot)
      out.emplace_back(entry(i, "Алый", true, "urban"));
    else if (i == 7)
      out.emplace_back(entry(i, "Синий", true, "desert"));
    else
      out.emplace_back(entry(i,
                             std::string(NetProtocol::BOT_PREFIX) +
                                 std::string(NetProtocol::BOT_CALLSIGNS[std::size_t(i)]),
                             false));
  }
  return out;
}

inline Dictionary match_state(int number = 1, int phase = NetProtocol::PHASE_LIVE,
                              double left = 600.0) {
  return Dictionary{{"phase", phase}, {"left", left},     {"score", eng::Array{3, 5}},
                    {"limit", 60},    {"number", number}, {"winner", -1}};
}

inline Dictionary join_reply(int slot = 2) {
  return Dictionary{{"slot", slot},
                    {"room", "tarven"},
                    {"title", "Тарвен"},
                    {"name", "Алый"},
                    {"position", Vector3(0.0f)},
                    {"yaw", 0.0},
                    {"roster", roster(slot)},
                    {"replaced", "[БОТ] Гром"},
                    {"team", NetProtocol::team_of(slot)},
                    {"match_state", match_state()},
                    {"code", "TRV-7K2M"}};
}

// A living fighter of a snapshot.
inline NetProtocol::SnapshotFighter alive(int slot, const Vector3& pos,
                                          const Vector3& velocity = Vector3(0.0f), int action = 0,
                                          int flags = 0) {
  NetProtocol::SnapshotFighter f;
  f.slot = slot;
  f.flags = NetProtocol::F_ALIVE | flags;
  f.action = action;
  f.health = 100.0;
  f.pos = pos;
  f.velocity = velocity;
  return f;
}

class MatchWorld {
 public:
  eng::AudioServer audio_server;  // made first, gone last
  eng::NullAudioDevice* device = nullptr;
  eng::test::NetWorld net;  // the fake OS clock
  eng::test::ScriptedEnd server;
  EnemyWorld world;
  eng::CanvasViewport ui{world.tree};
  Net* service = nullptr;
  Player* player = nullptr;
  Hud* hud = nullptr;
  KillStreak* streak = nullptr;
  NetFeed* feed = nullptr;
  NetMatch* match = nullptr;
  GameAudio* audio = nullptr;
  eng::Node* interface = nullptr;
  int peer = 0;
  // Sounds the sound node started on positional voices, by id.
  std::vector<std::string> heard;

  // `before` may change the match node before it becomes ready.
  explicit MatchWorld(const std::function<void(NetMatch&)>& before = {}) {
    NetFighterBody::reset_for_tests();
    static_cast<eng::Viewport*>(world.tree.get_root())->size = {1280, 720};
    auto null = std::make_unique<eng::NullAudioDevice>();
    device = null.get();
    audio_server.set_device(std::move(null));
    SoundBank::warm_up();
    SoundBank::wait();
    service = world.tree.get_root()->add_child(std::make_unique<Net>());
    world.add_box({0.0f, -0.5f, 0.0f}, {80.0f, 1.0f, 80.0f});
    audio = world.scene->add_child(std::make_unique<GameAudio>());
    player = world.spawn_player({0.0f, 0.0f, 0.0f});
    audio->player = player;

    auto series = std::make_unique<KillStreak>();
    series->slots = player->weapons;
    streak = world.scene->add_child(std::move(series));
    std::unique_ptr<eng::Node> hud_node = eng::SceneRegistry::global().instantiate("scenes/hud");
    auto* h = static_cast<Hud*>(hud_node.get());
    h->slots = player->weapons;
    h->player = player;
    h->streak = streak;
    h->net_mode = true;
    // The interface beside the 3D world, as in the main scene: no canvas lives below 3D nodes.
    interface = world.tree.get_root()->add_child(std::make_unique<eng::Node>("Interface"));
    hud = static_cast<Hud*>(interface->add_child(std::move(hud_node)));
    // The overlay over the battle view, on a layer of its own above the HUD.
    auto* layer = interface->add_child(std::make_unique<eng::CanvasLayer>("NetOverlay"));
    layer->set_layer(11);
    feed = layer->add_child(std::make_unique<NetFeed>());

    auto node = std::make_unique<NetMatch>();
    node->player = player;
    node->hud = hud;
    node->streak = streak;
    node->feed = feed;
    node->fighter_scene = eng::SceneRegistry::global().get("scenes/net/fighter");
    if (before) before(*node);
    match = world.scene->add_child(std::move(node));

    net.add(world.tree);
    net.add(server);
    const std::uint16_t port = server.listen();
    service->connect_to("ws://127.0.0.1:" + std::to_string(port));
    EXPECT_TRUE(net.run_until([&] {
      return service->status() == LobbyNetwork::Status::ONLINE && !server.peers().empty();
    }));
    if (!server.peers().empty()) peer = server.peers().front();
  }
  ~MatchWorld() {
    world.tree.set_current_scene(nullptr);
    interface->free();
    GameAudio::reset_for_tests();
    NetFighterBody::reset_for_tests();
  }
  MatchWorld(const MatchWorld&) = delete;
  MatchWorld& operator=(const MatchWorld&) = delete;

  // The controller's part: a place request answered by the server with `reply`, then begin.
  void join(const Dictionary& reply = join_reply()) {
    eng::Task<Dictionary> request = service->request_match("tarven", "Алый", "urban", {}, 3);
    ASSERT_TRUE(net.run_until([&] { return server.recorder.find("c_find_match") != nullptr; }));
    server.rpc.send(peer, "s_joined", reply);
    ASSERT_TRUE(net.run_until([&] { return request.is_done(); }));
    match->begin(request.result());
  }

  // Frames of the virtual clock (1/60 s each); what the sound node starts is heard.
  void step(int frames = 1) {
    for (int i = 0; i < frames; ++i) {
      net.step(FRAME);
      ui.update_layout();  // as the client's frame lays the interface out before drawing
      for (eng::Node* node : audio->get_children()) {
        if (auto* voice = dynamic_cast<eng::AudioStreamPlayer3D*>(node)) {
          if (voice->is_playing() && voice->get_playback_position() == 0.0)
            heard.push_back(sound_of(voice->get_stream()));
        } else if (auto* plain = dynamic_cast<eng::AudioStreamPlayer*>(node)) {
          if (plain->is_playing() && plain->get_playback_position() == 0.0)
            heard.push_back(sound_of(plain->get_stream()));
        }
      }
      device->render(eng::kAudioMixRate / 60);
    }
  }
  void run(double seconds) { step(static_cast<int>(seconds / FRAME + 0.5)); }
  // Rounds until the server has recorded `count` calls of that name (real time for sockets).
  bool wait_for_call(std::string_view name, int count = 1) {
    return net.run_until([&] { return server.recorder.count(name) >= count; });
  }
  int count_heard(std::string_view id) const {
    int n = 0;
    for (const std::string& s : heard) n += s == id ? 1 : 0;
    return n;
  }

  // A snapshot at `ago` seconds before the server's clock now, as the Net hands it over.
  void snapshot(double ago, std::vector<NetProtocol::SnapshotFighter> fighters) {
    service->snapshot_received.emit(NetProtocol::Snapshot{.time = service->server_time() - ago,
                                                          .fighters = std::move(fighters)});
  }

  // The rows of the HUD's kill feed, newest first.
  const KillFeed* kill_feed() const { return hud->get_node_as<KillFeed>("KillFeed"); }

 private:
  template <class Stream>
  static std::string sound_of(const Stream& stream) {
    for (const SoundBank::Sound& sound : SoundBank::SOUNDS)
      for (const auto& variant : SoundBank::get_variants(sound.id))
        if (variant == stream) return std::string(sound.id);
    return "?";
  }
};

}  // namespace match_test
