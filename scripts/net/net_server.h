#pragma once
// NetServer: the dedicated server, root of the scene "scenes/net/server". It reads its options,
// opens the pool of matches (one spare per network map), listens through the tree's Net,
// prints its banner, and then keeps the book of connected clients (greeting and version check,
// silence time-outs, pings), broadcasts the online status, seats place requests in matches
// (matchmaking, with a short queue) and routes each player's calls to its match.
//
//   auto root = eng::SceneRegistry::global().instantiate(NetServer::SCENE);
//   tree.set_current_scene(std::move(root));   // the Net node must be under the root already
//
// Matches come from the factory that the match room registers (set_match_factory); without
// one no match opens (logged once) and requests wait, then fail. A bad option ends the run
// with exit code 2 before anything listens, a port that cannot be opened with exit code 1.
// Progress goes to standard output in Russian. Main thread only.

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/node.h"
#include "engine/core/object.h"
#include "engine/core/variant.h"
#include "engine/net/transport.h"
#include "scripts/net/net_pool_match.h"
#include "scripts/net/net_protocol.h"

class Net;

class NetServer : public eng::Node {
 public:
  static constexpr std::string_view SCENE = "scenes/net/server";
  // A peer that has not passed the version check this long after connecting is cut.
  static constexpr double GREETING_TIMEOUT = 10.0;
  // A place request this soon after the peer's previous one waits until the time is up.
  static constexpr double REQUEST_SPACING = 2.0;
  // A version refusal is delivered, then the peer is cut this much later.
  static constexpr double REJECT_DELAY = 0.5;
  // The transport's refusals, time-outs and cuts are printed at most this often.
  static constexpr double TRANSPORT_REPORT_INTERVAL = 60.0;

  using MatchFactory = std::function<std::unique_ptr<eng::Node>()>;
  // The match room registers how a match is made; the node must implement NetPoolMatch.
  static void set_match_factory(MatchFactory factory) { _factory = std::move(factory); }
  static void reset_for_tests() { _factory = nullptr; }

  NetServer();
  ~NetServer() override;

  // --- Settings (the command line overrides some at start) -----------------------------

  int port = NetProtocol::DEFAULT_PORT;  // --port=
  double idle_timeout = 30.0;            // --idle=
  double status_interval = 1.0;
  int max_fps = 60;
  int max_rooms = 16;                // --max-rooms=
  double empty_room_timeout = 45.0;  // --empty-timeout=
  double match_wait = 15.0;
  double bot_damage = -1.0;  // --bot-damage=, below 0: the match's own
  int bot_grenades = -1;     // --bot-grenades=
  // Where to listen; tests take 127.0.0.1.
  std::string listen_address = "0.0.0.0";

  // --- Called by Net with the sender's peer id -----------------------------------------

  void on_peer_connected(int peer);
  void on_peer_disconnected(int peer);
  void touch(int peer);
  void on_hello(int peer, std::int64_t version);
  void on_find_match(int peer, const std::string& map_id, const std::string& fighter_name,
                     const std::string& outfit, const eng::Variant& skins, int rank);
  void on_join(int peer, const std::string& room_id, const std::string& fighter_name,
               const std::string& outfit, const eng::Variant& skins, int rank);
  void on_ping(int peer, int ms);
  void on_leave(int peer);
  void on_state(int peer, const eng::ByteArray& bytes);
  void on_fire(int peer, int weapon, const eng::Vector3& to);
  void on_hit(int peer, int target, double damage, bool headshot, int weapon,
              const eng::Vector3& offset);
  void on_grenade(int peer, const eng::Vector3& start, const eng::Vector3& velocity,
                  bool long_throw, int client_ping);
  eng::Dictionary status_info() const;

  // --- State, for tests and the status -------------------------------------------------

  struct Peer {
    std::string room;  // the code of its match, "" for none
    double seen = 0.0;
    bool greeted = false;
    std::optional<int> ping;
    double connected_at = 0.0;
    double last_request_at = -std::numeric_limits<double>::infinity();
    bool cut = false;  // being disconnected by us
  };
  const Peer* peer(int id) const;
  int peer_count() const { return static_cast<int>(_peers.size()); }
  // The matches in creation order.
  std::vector<NetPoolMatch*> matches() const;
  NetPoolMatch* match_by_code(const std::string& code) const;
  int waiting_requests() const { return static_cast<int>(_queue.size()); }
  bool is_listening() const { return _listening; }

  void _ready() override;
  void _process(double delta) override;

 private:
  struct Match {
    std::string code;
    eng::Weak<eng::Node> node;
    NetPoolMatch* match = nullptr;
  };
  struct Request {
    int peer = 0;
    std::string map;   // a map id or "any"
    std::string code;  // a room code, or "" for matchmaking
    std::string name;
    std::string outfit;
    eng::Variant skins;
    int rank = 0;
    double not_before = 0.0;
    double until = 0.0;
  };

  bool _read_options();
  void _start();
  void _step(double now, double delta);
  NetPoolMatch* _create_match(const NetProtocol::Room& room);
  void _close_match(const std::string& code);
  void _upkeep();
  NetPoolMatch* _choose_match(const std::string& map) const;
  // The match for a waiting request; `unservable` is set when no match can ever serve it.
  NetPoolMatch* _find_match_for(const Request& request, bool* unservable) const;
  bool _map_failed(const std::string& map) const;
  void _wait_for_match(Request request);
  void _serve_queue();
  void _seat(const Request& request, NetPoolMatch& match);
  void _refuse_unservable(const Request& request);
  void _take_out_of_match(int peer);
  void _drop_request(int peer);
  NetPoolMatch* _match_of(int peer) const;
  void _cut(int peer);
  void _report_transport();

  static inline MatchFactory _factory;

  Net* _net = nullptr;
  bool _listening = false;
  std::map<int, Peer> _peers;
  std::vector<Match> _rooms;  // creation order
  std::vector<Request> _queue;
  std::vector<std::string> _failed_maps_logged;
  std::vector<std::pair<int, double>> _pending_kicks;  // peer, clock() when due
  bool _factory_missing_logged = false;
  double _status_left = 0.0;
  bool _status_changed = true;
  double _upkeep_left = 0.0;
  std::optional<double> _last_frame;
  double _transport_report_at = 0.0;
  eng::TransportStats _reported;
};
