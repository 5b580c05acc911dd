#pragma once
// Net: the process's one network service, a node under the tree's root beside the current
// scene ("Net"), living as long as the tree and running while the game is paused. Both apps
// add it before the main scene; code finds it through its own tree, never a global, so a
// test can run a server tree and client trees side by side.
//
//   Net* net = Net::find(*this);
//   net->connect_to(profile.server_url);                 // the lobby
//   eng::Dictionary reply = co_await net->request_match(map, name, outfit, skins, rank);
//   if (reply.has("error")) lobby->show_net_error(reply.get_string("error"));
//   net->snapshot_received.connect(this, &NetMatch::_on_snapshot);
//
// On a client it keeps the connection to the game server (retried every `retry_interval`
// while wanted), measures the ping, estimates the server's clock, sends every client call and
// turns every server call into a signal. On the dedicated server it owns the listening
// transport and hands every client call, with the sender's peer id, to the NetServer.
// At start it decides whether the process is a server (and then swaps the main scene for the
// server scene at the end of the first frame), finds an invite among the arguments and
// registers the invite scheme on Windows. Its time is clock(): the OS's monotonic ticks, not
// the frame time, so a pause stops neither a connection attempt nor a request's time limit.
// Main thread only.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/node.h"
#include "engine/core/signal.h"
#include "engine/core/task.h"
#include "engine/core/variant.h"
#include "engine/net/remote_calls.h"
#include "scripts/lobby_network.h"
#include "scripts/net/net_calls.h"
#include "scripts/net/net_protocol.h"

class NetServer;

class Net : public eng::Node, public NetCalls, public LobbyNetwork {
 public:
  static constexpr std::string_view NODE_NAME = "Net";
  static constexpr std::string_view SERVER_SCENE = "scenes/net/server";
  // A place request that has no answer after this long fails.
  static constexpr double REQUEST_TIMEOUT = 20.0;

  Net();
  ~Net() override;

  // The service of the tree `node` is in; null outside a tree or when it has none.
  static Net* find(const eng::Node& node);

  // --- Settings ------------------------------------------------------------------------

  double retry_interval = 3.0;  // s after a failure, or after opening, before the next try
  double connect_timeout = 5.0;
  double ping_interval = 1.0;

  // --- State ---------------------------------------------------------------------------

  Status status() const override { return _status; }
  const std::string& url() const override { return _url; }
  const std::string& last_error() const override { return _last_error; }
  int ping_ms() const override { return _ping_ms; }
  const eng::Dictionary& online() const override { return _online; }
  const std::string& copied_invite() const override { return _copied_invite; }
  bool want_online() const { return _want_online; }
  // The map of the match the player sits in, its code, the player's slot and team.
  const std::string& room() const { return _room; }
  const std::string& room_code() const { return _room_code; }
  int slot() const { return _slot; }
  int team() const { return _team; }
  const eng::Dictionary& match_info() const { return _match_info; }
  // The invite found among the arguments at start.
  const std::optional<NetProtocol::Invite>& launch_invite() const { return _launch_invite; }
  bool is_server() const { return _is_server; }
  NetServer* server() const { return _server.get(); }

  // --- Client --------------------------------------------------------------------------

  void connect_to(const std::string& server_url) override;
  void disconnect_from_server() override;
  // A place in a match, by map (`NetProtocol::ANY_MAP` lets the server choose) or by room
  // code or map id: the join reply, or a dictionary with the single key "error".
  eng::Task<eng::Dictionary> request_match(std::string map_id, std::string fighter_name,
                                           std::string outfit, eng::Dictionary skins = {},
                                           int rank = 0);
  eng::Task<eng::Dictionary> request_join(std::string room_id, std::string fighter_name,
                                          std::string outfit, eng::Dictionary skins = {},
                                          int rank = 0);
  void leave_room();
  // Dropped silently unless online, seated and the server's socket is open.
  void send_state(const eng::ByteArray& bytes);
  void send_fire(int weapon, const eng::Vector3& to);
  void send_hit(int target, double damage, bool headshot, int weapon, const eng::Vector3& offset);
  void send_grenade(const eng::Vector3& start, const eng::Vector3& velocity, bool long_throw);

  std::string invite_link(const std::string& room_id = "") override;
  CopiedInvite copy_invite(const std::string& room_id = "") override;
  bool invite_is_lan_only() const override;
  // In a web page, the page's origin and path (the base of web invite links); else "".
  std::string web_page_url() const;

  // Seconds since the program started, from the OS's monotonic ticks (µs resolution).
  static double clock();
  // The server's own clock on the server; on a client the estimate of it.
  double server_time() const;

  // --- Server --------------------------------------------------------------------------

  // Listens on the port at `address` ("0.0.0.0": every interface); calls go to `host`.
  // Returns "" on success, else the transport's error text (and listens on nothing).
  std::string start_server(int port, NetServer& host, const std::string& address = "0.0.0.0");
  // The port listened on (the one the OS chose for port 0); 0 when not serving.
  int server_port() const;
  bool peer_open(int peer) const;
  void kick(int peer);
  // Sends a server call to one client; false when it does not go.
  template <class... Args>
  bool send_to(int peer, std::string_view call, Args&&... args) {
    return _rpc.send(peer, call, std::forward<Args>(args)...);
  }
  eng::TransportStats transport_stats() const { return _rpc.transport().stats(); }
  const eng::RemoteCallStats& call_stats() const { return _rpc.stats(); }

  // --- Client signals (arguments as in the server's calls) -----------------------------

  eng::Signal<eng::Array> roster_changed;
  eng::Signal<eng::Dictionary> match_changed;
  eng::Signal<eng::Int32Array> pings_changed;
  eng::Signal<NetProtocol::Snapshot> snapshot_received;
  eng::Signal<std::string, std::string> notice;
  eng::Signal<int, int, eng::Vector3> fired;
  eng::Signal<int, int, double, bool, int, eng::Vector3> hit_seen;
  eng::Signal<std::int64_t, int, eng::Vector3, eng::Vector3, double> grenade_thrown;
  eng::Signal<std::int64_t, int, eng::Vector3> grenade_exploded;
  eng::Signal<int, int, int, bool, double> killed;
  eng::Signal<double, double, eng::Vector3, int, bool> hurt;
  eng::Signal<int, eng::Vector3, double> spawned;
  eng::Signal<eng::Vector3> corrected;

  // --- The remote calls (run by the remote-call layer, never by the game) -------------

  void c_hello(int sender, std::int64_t version) override;
  void c_find_match(int sender, const std::string& map_id, const std::string& fighter_name,
                    const std::string& outfit, const eng::Dictionary& skins, int rank) override;
  void c_join(int sender, const std::string& room_id, const std::string& fighter_name,
              const std::string& outfit, const eng::Dictionary& skins, int rank) override;
  void c_leave(int sender) override;
  void c_state(int sender, const eng::ByteArray& bytes) override;
  void c_fire(int sender, int weapon, const eng::Vector3& to) override;
  void c_hit(int sender, int target, double damage, bool headshot, int weapon,
             const eng::Vector3& offset) override;
  void c_grenade(int sender, const eng::Vector3& start, const eng::Vector3& velocity,
                 bool long_throw, int client_ping) override;
  void c_ping(int sender, double client_time, int last_ping) override;

  void s_welcome(int sender, const eng::Dictionary& info) override;
  void s_rejected(int sender, const std::string& reason) override;
  void s_status(int sender, const eng::Dictionary& info) override;
  void s_pong(int sender, double client_time, double server_clock) override;
  void s_joined(int sender, const eng::Dictionary& info) override;
  void s_join_failed(int sender, const std::string& reason) override;
  void s_match(int sender, const eng::Dictionary& info) override;
  void s_roster(int sender, const eng::Array& roster) override;
  void s_pings(int sender, const eng::Int32Array& pings) override;
  void s_snapshot(int sender, const eng::ByteArray& bytes) override;
  void s_notice(int sender, const std::string& text, const std::string& kind) override;
  void s_fire(int sender, int fighter, int weapon, const eng::Vector3& to) override;
  void s_hit(int sender, int victim, int attacker, double amount, bool headshot, int weapon,
             const eng::Vector3& offset) override;
  void s_grenade(int sender, std::int64_t id, int thrower, const eng::Vector3& start,
                 const eng::Vector3& velocity, double fuse) override;
  void s_explode(int sender, std::int64_t id, int thrower, const eng::Vector3& at) override;
  void s_kill(int sender, int killer, int victim, int weapon, bool headshot,
              double killer_health) override;
  void s_hurt(int sender, double amount, double health, const eng::Vector3& from, int attacker,
              bool headshot) override;
  void s_spawn(int sender, int fighter, const eng::Vector3& position, double yaw) override;
  void s_correct(int sender, const eng::Vector3& position) override;

  void _ready() override;
  void _process(double delta) override;

 private:
  struct WaitingRequest {
    int number = 0;
    double deadline = 0.0;  // clock()
  };

  eng::Task<eng::Dictionary> _place_request(std::string call, std::string key,
                                            std::string fighter_name, std::string outfit,
                                            eng::Dictionary skins, int rank);
  void _answer(int number, const eng::Dictionary& reply);
  void _answer_all(const eng::Dictionary& reply);
  void _open_connection();
  void _close_connection();
  void _fail(const std::string& reason);
  void _set_status(Status status);
  void _feed_clock(double sample);
  void _on_connected();
  void _on_connection_failed(const std::string& reason);
  void _on_server_disconnected(const std::string& reason);
  void _on_peer_connected(int peer);
  void _on_peer_disconnected(int peer);
  void _step_client();
  bool _may_send_match_call() const;
  NetServer* _host() const;

  eng::RemoteCalls _rpc;
  Status _status = Status::OFFLINE;
  std::string _url;
  std::string _last_error;
  int _ping_ms = -1;
  eng::Dictionary _online;
  bool _want_online = false;
  std::string _room;
  std::string _room_code;
  int _slot = -1;
  int _team = -1;
  eng::Dictionary _match_info;
  std::optional<NetProtocol::Invite> _launch_invite;
  std::string _copied_invite;
  bool _is_server = false;
  eng::Weak<NetServer> _server;

  double _connect_left = 0.0;
  double _retry_left = 0.0;
  double _ping_left = 0.0;
  double _clock_offset = 0.0;
  bool _clock_offset_set = false;
  std::vector<WaitingRequest> _waiting;
  int _request_counter = 0;
  std::optional<double> _last_frame;
  // Carries the answer of a place request: its number and the reply.
  eng::Signal<int, eng::Dictionary> _answered;
};
