/*
 * Runs one network node that acts either as a game client or, once start_server has succeeded, as
 * the dedicated server. Each frame it polls the remote-call layer, which delivers incoming
 * messages to the c_ and s_ methods. A client then steps its timers, which drive connecting,
 * pinging and retrying from the current status. On a server the c_ methods pass what they receive
 * to the host object. On a client the s_ methods update the stored room, clock and lobby state,
 * emit signals, and wake the coroutines waiting for a place in a match. Failures go through _fail,
 * which closes the connection before it announces the new status.
 */
#include "scripts/net/net.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/display_server.h"
#include "engine/core/log.h"
#include "engine/core/os.h"
#include "engine/core/scene_registry.h"
#include "engine/core/scene_tree.h"
#include "engine/core/text.h"
#include "engine/net/websocket_client.h"
#include "engine/net/websocket_server.h"
#include "scripts/net/invite_scheme.h"
#include "scripts/net/net_server.h"

namespace {

using eng::Dictionary;
using eng::SERVER_PEER_ID;

// The first three texts can end a place request as its "error" reply. All but the first two can
// also become _last_error through _fail, ERROR_LOST serving both ways.
constexpr std::string_view ERROR_NOT_ONLINE = "Нет связи с сервером";
constexpr std::string_view ERROR_NO_ANSWER = "Сервер не ответил";
constexpr std::string_view ERROR_LOST = "Связь с сервером потеряна";
constexpr std::string_view ERROR_BAD_ADDRESS = "Неверный адрес сервера";
constexpr std::string_view ERROR_UNREACHABLE = "Сервер недоступен";
constexpr std::string_view ERROR_TIMED_OUT = "Сервер не отвечает";
constexpr std::string_view ERROR_FULL = "Сервер переполнен — попробуйте позже";

Dictionary error_reply(std::string_view text) { return Dictionary{{"error", std::string(text)}}; }

// The skins as text keys to text ids; anything else in them does not travel.
Dictionary text_skins(const Dictionary& skins) {
  Dictionary out;
  for (const auto& [key, value] : skins) {
    if (key.is_string() && value.is<std::string>()) out.set(key, value);
  }
  return out;
}

}  // namespace

// The call layer gets this object as its NetCalls, so an incoming call runs the overrides below.
// ALWAYS keeps _process running in a paused tree; without it polling, pings and time limits would
// stop with the game.
Net::Net()
    : eng::Node(std::string(NODE_NAME)), _rpc(NetCalls::table(), static_cast<NetCalls&>(*this)) {
  set_process_mode(ProcessMode::ALWAYS);
}

Net::~Net() = default;

Net* Net::find(const eng::Node& node) {
  const eng::SceneTree* tree = node.get_tree();
  if (!tree || !tree->get_root()) return nullptr;
  return tree->get_root()->get_node_as<Net>(NODE_NAME);
}

// Microseconds to seconds: 2,500,000 ticks give 2.5.
double Net::clock() { return static_cast<double>(eng::os().get_ticks_usec()) / 1e6; }

// Until the first sample _clock_offset is 0, so a client's estimate is its own clock. After a
// reconnect the old offset stays in use until a new sample replaces it.
double Net::server_time() const { return _is_server ? clock() : clock() + _clock_offset; }

// --- Start-up and the frame ----------------------------------------------------------

void Net::_ready() {
  _rpc.peer_connected.connect(this, &Net::_on_peer_connected);
  _rpc.peer_disconnected.connect(this, &Net::_on_peer_disconnected);
  _rpc.connected_to_server.connect(this, &Net::_on_connected);
  _rpc.connection_failed.connect(this, &Net::_on_connection_failed);
  _rpc.server_disconnected.connect(this, &Net::_on_server_disconnected);

  // A server process returns from this branch, so it neither looks for an invite nor registers the
  // link scheme.
  if (NetProtocol::wants_server()) {
    // The game's main scene has started already; it runs its start-up once and goes.
    get_tree()->call_deferred(this, [this] {
      eng::SceneTree* tree = get_tree();
      const eng::Node* current = tree->get_current_scene();
      // When the server scene is already the current one it is left running; changing to it again
      // would start it a second time.
      if (current && current->get_scene_file_path() == SERVER_SCENE) return;
      tree->change_scene_to(eng::SceneRegistry::global().instantiate(SERVER_SCENE));
    });
    return;
  }
  const eng::OS& os = eng::os();
  for (const auto* args : {&os.get_cmdline_args(), &os.get_cmdline_user_args()}) {
    for (const std::string& arg : *args) {
      // The first argument that parses wins. The break leaves only the inner loop, but the second
      // list then stops at its first argument for the same reason.
      if (_launch_invite) break;
      _launch_invite = NetProtocol::parse_invite(arg);
    }
  }
  // The page's query string is read only when no argument held an invite, so an argument takes
  // precedence.
  if (const auto page = os.get_page_location(); !_launch_invite && page)
    _launch_invite = NetProtocol::parse_invite(page->search);
  InviteScheme::register_for_user(eng::os());
}

void Net::_process(double) {
  // Polling comes before the client step, so an answer that has already arrived is delivered
  // before its request can be found expired.
  _rpc.poll();
  if (!_is_server) _step_client();
}

void Net::_step_client() {
  const double now = clock();
  // The countdowns lose at most one second a frame. After a 10 s stall _connect_left drops by 1.0,
  // not 10, so the connection gets further polls before it is called timed out. The first step has
  // no previous time and counts as 0.
  const double delta = _last_frame ? std::clamp(now - *_last_frame, 0.0, 1.0) : 0.0;
  _last_frame = now;

  // Each request's own limit, in real time; a newer request never answers an older one.
  std::vector<int> expired;
  // Numbers are gathered first because _answer erases from _waiting, which would invalidate this
  // loop's iterator. Deadlines are absolute, unlike the countdowns: a request made at clock 100.0
  // expires in the first step at or after 120.0, even after a stall.
  for (const WaitingRequest& w : _waiting) {
    if (now >= w.deadline) expired.push_back(w.number);
  }
  for (const int number : expired) _answer(number, error_reply(ERROR_NO_ANSWER));

  switch (_status) {
    case Status::CONNECTING:
      _connect_left -= delta;
      if (_connect_left <= 0.0) _fail(std::string(ERROR_TIMED_OUT));
      break;
    case Status::ONLINE:
      _ping_left -= delta;
      if (_ping_left <= 0.0 && _rpc.transport().is_open(SERVER_PEER_ID)) {
        _ping_left = ping_interval;
        // The server echoes the clock value back, so s_pong needs no record of pings sent. The
        // second value is the last measured ping, still -1 before the first pong.
        _rpc.send(SERVER_PEER_ID, "c_ping", clock(), static_cast<std::int64_t>(_ping_ms));
      }
      break;
    case Status::OFFLINE:
    case Status::FAILED:
      // Both idle states retry, but only while a connection is wanted. disconnect_from_server and
      // s_rejected clear that flag, so after them nothing is tried until connect_to is called.
      if (_want_online && !_url.empty()) {
        _retry_left -= delta;
        if (_retry_left <= 0.0) _open_connection();
      }
      break;
  }
}

// --- The connection --------------------------------------------------------------------

void Net::connect_to(const std::string& server_url) {
  // wants_server covers the time before start_server has set _is_server, so a process meant to be
  // a server does not open a client connection meanwhile.
  if (_is_server || NetProtocol::wants_server()) return;
  const std::string normalized = NetProtocol::normalize_url(server_url);
  _want_online = true;
  // Repeating the address in use keeps the connection and the seat. After a failure the same call
  // gets past this test and tries at once, without waiting for _retry_left.
  if (normalized == _url && (_status == Status::CONNECTING || _status == Status::ONLINE)) return;
  _url = normalized;
  _open_connection();
}

void Net::disconnect_from_server() {
  _want_online = false;
  _close_connection();
  _set_status(Status::OFFLINE);
}

// Any earlier connection is closed first, which also ends its waiting requests with an error. An
// address the client refuses goes to _fail and, being still wanted, is tried again after
// retry_interval.
void Net::_open_connection() {
  _close_connection();
  auto client = std::make_unique<eng::WebSocketClient>();
  _retry_left = retry_interval;
  if (!client->connect(_url)) {
    _fail(std::string(ERROR_BAD_ADDRESS));
    return;
  }
  _rpc.set_transport(std::move(client));
  _connect_left = connect_timeout;
  _set_status(Status::CONNECTING);
}

void Net::_close_connection() {
  // Waiting requests are answered here because no reply can reach them once the transport is gone;
  // otherwise their callers would wait for the time limit.
  _answer_all(error_reply(ERROR_LOST));
  _room.clear();
  _room_code.clear();
  _slot = -1;
  _ping_ms = -1;
  // Only the flag is reset, so the next sample replaces the offset outright instead of being
  // blended into the one from the previous connection.
  _clock_offset_set = false;
  _rpc.transport().close();
  _rpc.set_transport(nullptr);  // offline: calls go nowhere
}

// The reason is stored before the status changes, so a status_changed listener can already read
// last_error(). Requests still waiting get the connection-lost text whatever the reason is.
// _want_online is left alone, so _step_client tries again after retry_interval.
void Net::_fail(const std::string& reason) {
  _last_error = reason;
  _close_connection();
  _retry_left = retry_interval;
  _set_status(Status::FAILED);
}

void Net::_set_status(Status status) {
  // An unchanged status emits nothing: a second failure straight from FAILED, such as a refused
  // address on retry, updates _last_error without a signal.
  if (status == _status) return;
  _status = status;
  // The server's lobby information is valid only while online, so it is emptied and announced
  // before status_changed goes out.
  if (status != Status::ONLINE) {
    _online = {};
    online_changed.emit(_online);
  }
  status_changed.emit(status);
}

void Net::_on_connected() {
  if (_is_server) return;
  _last_error.clear();
  // Zero makes the next client step send a ping at once, so the ping is known without waiting a
  // full ping_interval.
  _ping_left = 0.0;
  _set_status(Status::ONLINE);
  _rpc.send(SERVER_PEER_ID, "c_hello", NetProtocol::VERSION);
}

void Net::_on_connection_failed(const std::string& reason) {
  if (_is_server) return;
  // Only the full-server reason gets its own text; any other is shown as unreachable. Both leave
  // the connection wanted, so retries go on.
  _fail(std::string(reason == eng::SERVER_FULL_REASON ? ERROR_FULL : ERROR_UNREACHABLE));
}

void Net::_on_server_disconnected(const std::string&) {
  if (_is_server) return;
  _fail(std::string(ERROR_LOST));
}

// --- Place requests --------------------------------------------------------------------

eng::Task<Dictionary> Net::request_match(std::string map_id, std::string fighter_name,
                                         std::string outfit, Dictionary skins, int rank) {
  co_return co_await _place_request("c_find_match", std::move(map_id), std::move(fighter_name),
                                    std::move(outfit), std::move(skins), rank);
}

eng::Task<Dictionary> Net::request_join(std::string room_id, std::string fighter_name,
                                        std::string outfit, Dictionary skins, int rank) {
  co_return co_await _place_request("c_join", std::move(room_id), std::move(fighter_name),
                                    std::move(outfit), std::move(skins), rank);
}

// Parameters are taken by value because the coroutine outlives the call that started it. Each
// request gets its own number and is listed in _waiting before it is sent, so every path that
// answers, whether reply, time limit or lost connection, can find it.
eng::Task<Dictionary> Net::_place_request(std::string call, std::string key,
                                          std::string fighter_name, std::string outfit,
                                          Dictionary skins, int rank) {
  if (_status != Status::ONLINE) co_return error_reply(ERROR_NOT_ONLINE);
  const int number = ++_request_counter;
  _waiting.push_back({.number = number, .deadline = clock() + REQUEST_TIMEOUT});
  _rpc.send(SERVER_PEER_ID, call, key, fighter_name, outfit, text_skins(skins),
            static_cast<std::int64_t>(rank));
  // _answered reaches every waiting coroutine, so each one compares the number and waits again
  // when the answer belongs to another request.
  for (;;) {
    auto [answered, reply] = co_await _answered;
    if (answered == number) co_return reply;
  }
}

void Net::_answer(int number, const Dictionary& reply) {
  const auto it = std::find_if(_waiting.begin(), _waiting.end(),
                               [&](const WaitingRequest& w) { return w.number == number; });
  if (it == _waiting.end()) return;  // answered already
  // Erased before the signal goes out, so a request is answered once at most, and a listener that
  // starts a new request can change _waiting without harm to this iterator.
  _waiting.erase(it);
  _answered.emit(number, reply);
}

void Net::_answer_all(const Dictionary& reply) {
  // The numbers are copied because _answer shrinks _waiting. A request added by a listener
  // meanwhile is not in the copy and does not receive this reply.
  std::vector<int> numbers;
  for (const WaitingRequest& w : _waiting) numbers.push_back(w.number);
  for (const int number : numbers) _answer(number, reply);
}

void Net::leave_room() {
  // The send must come before the clearing, since it depends on _room. The local seat is given up
  // even when offline, and _may_send_match_call then holds back further match calls.
  if (_status == Status::ONLINE && !_room.empty()) _rpc.send(SERVER_PEER_ID, "c_leave");
  _room.clear();
  _slot = -1;
  _team = -1;
  _match_info = {};
}

bool Net::_may_send_match_call() const {
  return _status == Status::ONLINE && !_room.empty() && _rpc.transport().is_open(SERVER_PEER_ID);
}

void Net::send_state(const eng::ByteArray& bytes) {
  if (_may_send_match_call()) _rpc.send(SERVER_PEER_ID, "c_state", bytes);
}

void Net::send_fire(int weapon, const eng::Vector3& to) {
  if (_may_send_match_call())
    _rpc.send(SERVER_PEER_ID, "c_fire", static_cast<std::int64_t>(weapon), to);
}

void Net::send_hit(int target, double damage, bool headshot, int weapon,
                   const eng::Vector3& offset) {
  if (_may_send_match_call()) {
    _rpc.send(SERVER_PEER_ID, "c_hit", static_cast<std::int64_t>(target), damage, headshot,
              static_cast<std::int64_t>(weapon), offset);
  }
}

void Net::send_grenade(const eng::Vector3& start, const eng::Vector3& velocity, bool long_throw) {
  if (_may_send_match_call()) {
    // An unmeasured ping is -1 and is sent as 0.
    _rpc.send(SERVER_PEER_ID, "c_grenade", start, velocity, long_throw,
              static_cast<std::int64_t>(std::max(_ping_ms, 0)));
  }
}

// --- Invites ---------------------------------------------------------------------------

std::string Net::invite_link(const std::string& room_id) {
  if (_status != Status::ONLINE) return {};
  // With no room_id the player's own room code is used. Otherwise, or when that code is empty, it
  // is looked up by map among the "rooms" last sent by the server. Offline, or with no code found,
  // the link is empty.
  std::string code = room_id.empty() ? _room_code : std::string();
  if (code.empty()) {
    const std::string map = room_id.empty() ? _room : room_id;
    const eng::Variant rooms = _online.get("rooms");
    if (const auto* by_map = rooms.get_if<Dictionary>()) {
      const eng::Variant entry = by_map->get(map);
      if (const auto* room = entry.get_if<Dictionary>()) code = room->get_string("code");
    }
  }
  if (code.empty()) return {};
  return NetProtocol::invite_link(NetProtocol::shareable_url(_url), code, web_page_url());
}

LobbyNetwork::CopiedInvite Net::copy_invite(const std::string& room_id) {
  CopiedInvite copy{.link = invite_link(room_id)};
  if (copy.link.empty()) return copy;
  // Kept before the clipboard is tried, so the link can still be shown when the clipboard is
  // absent or refuses it. An empty link leaves the previous one in place.
  _copied_invite = copy.link;
  eng::DisplayServer& display = eng::DisplayServer::get();
  copy.on_clipboard = display.has_clipboard() && display.clipboard_set(copy.link);
  return copy;
}

std::string Net::web_page_url() const {
  const auto page = eng::os().get_page_location();
  return page ? page->origin + page->pathname : std::string();
}

bool Net::invite_is_lan_only() const {
  const std::string url = NetProtocol::normalize_url(_url);
  const std::size_t at = url.find("://") + 3;
  const std::size_t end = std::min(url.find_first_of(":/", at), url.size());
  return NetProtocol::is_loopback(std::string_view(url).substr(at, end - at));
}

// --- Server ----------------------------------------------------------------------------

std::string Net::start_server(int port, NetServer& host, const std::string& address) {
  auto server = std::make_unique<eng::WebSocketServer>();
  std::string error;
  // Checked before the narrowing cast, which would turn 65536 into 0, the value that lets the OS
  // choose a port.
  if (port < 0 || port > 65535) return "port out of range";
  if (!server->listen(static_cast<std::uint16_t>(port), error, address)) return error;
  // Set only after listening has succeeded, so a failed start leaves the node a client. The host
  // is in place before the transport, ready for the first peer.
  _is_server = true;
  _server = &host;
  _rpc.set_transport(std::move(server));
  return {};
}

int Net::server_port() const {
  if (!_is_server) return 0;
  // The cast relies on _is_server being set only in start_server, together with a WebSocketServer
  // transport.
  return static_cast<const eng::WebSocketServer&>(_rpc.transport()).port();
}

bool Net::peer_open(int peer) const {
  const eng::Transport& t = _rpc.transport();
  if (t.is_server()) {
    // On a server the id must be among the current peers as well as open.
    const auto peers = t.peers();
    return std::find(peers.begin(), peers.end(), peer) != peers.end() && t.is_open(peer);
  }
  return t.is_open(peer);
}

void Net::kick(int peer) {
  if (_is_server) _rpc.transport().disconnect_peer(peer);
}

// Null on a client, so the peer handlers and c_ methods that go through it do nothing there. The
// host is held weakly and is not owned by this node.
NetServer* Net::_host() const { return _is_server ? _server.get() : nullptr; }

void Net::_on_peer_connected(int peer) {
  if (NetServer* host = _host()) host->on_peer_connected(peer);
}

void Net::_on_peer_disconnected(int peer) {
  if (NetServer* host = _host()) host->on_peer_disconnected(peer);
}

// --- Client calls, on the server ---------------------------------------------------------

void Net::c_hello(int sender, std::int64_t version) {
  if (NetServer* host = _host()) host->on_hello(sender, version);
}

void Net::c_find_match(int sender, const std::string& map_id, const std::string& fighter_name,
                       const std::string& outfit, const Dictionary& skins, int rank) {
  if (NetServer* host = _host())
    host->on_find_match(sender, map_id, fighter_name, outfit, skins, rank);
}

void Net::c_join(int sender, const std::string& room_id, const std::string& fighter_name,
                 const std::string& outfit, const Dictionary& skins, int rank) {
  if (NetServer* host = _host()) host->on_join(sender, room_id, fighter_name, outfit, skins, rank);
}

void Net::c_leave(int sender) {
  if (NetServer* host = _host()) host->on_leave(sender);
}

void Net::c_state(int sender, const eng::ByteArray& bytes) {
  if (NetServer* host = _host()) host->on_state(sender, bytes);
}

void Net::c_fire(int sender, int weapon, const eng::Vector3& to) {
  if (NetServer* host = _host()) host->on_fire(sender, weapon, to);
}

void Net::c_hit(int sender, int target, double damage, bool headshot, int weapon,
                const eng::Vector3& offset) {
  if (NetServer* host = _host()) host->on_hit(sender, target, damage, headshot, weapon, offset);
}

void Net::c_grenade(int sender, const eng::Vector3& start, const eng::Vector3& velocity,
                    bool long_throw, int client_ping) {
  if (NetServer* host = _host()) host->on_grenade(sender, start, velocity, long_throw, client_ping);
}

void Net::c_ping(int sender, double client_time, int last_ping) {
  NetServer* host = _host();
  if (!host) return;
  host->touch(sender);
  host->on_ping(sender, last_ping);
  // The client's time goes back unchanged beside the server's clock, which gives s_pong both the
  // round trip and an offset sample.
  _rpc.send(sender, "s_pong", client_time, clock());
}

// --- Server calls, on a client -----------------------------------------------------------

void Net::s_welcome(int, const Dictionary& info) {
  _online = info;
  online_changed.emit(_online);
}

void Net::s_status(int sender, const Dictionary& info) { s_welcome(sender, info); }

void Net::s_rejected(int, const std::string& reason) {
  // Cleared before _fail, or the client would keep returning to a server that has turned it away.
  _want_online = false;
  _fail(reason);
}

void Net::s_pong(int, double client_time, double server_clock) {
  // Both times are the client's own, so the clocks need not agree. Sent at 100.00 and back at
  // 100.08 is 0.08 s, a ping of 80 ms.
  const double round_trip = std::max(0.0, clock() - client_time);
  // A server's echo is not trusted to fit an int.
  constexpr double MAX_MS = std::numeric_limits<int>::max();
  // The limit is applied while the value is still a double, because converting an out-of-range
  // double to int is undefined in C++.
  _ping_ms = static_cast<int>(std::min(std::round(round_trip * 1000.0), MAX_MS));
  ping_changed.emit(_ping_ms);
  // Assumes the server answered halfway through the trip: with its clock at 250.00 and the times
  // above, 250.00 + 0.04 - 100.08 gives 149.96. This only seeds the estimate; later samples come
  // from snapshots.
  if (!_clock_offset_set) _feed_clock(server_clock + round_trip / 2.0 - clock());
}

// A snapshot's sample is low by its travel time, so a higher sample had less delay and is followed
// quickly, a lower one slowly. From 149.96, a sample of 150.06 raises the offset by 0.03, while
// 149.86 lowers it by only 0.0004.
void Net::_feed_clock(double sample) {
  if (!_clock_offset_set) {
    _clock_offset = sample;
    _clock_offset_set = true;
  } else if (sample > _clock_offset) {
    _clock_offset += 0.3 * (sample - _clock_offset);
  } else {
    _clock_offset += 0.004 * (sample - _clock_offset);
  }
}

void Net::s_joined(int, const Dictionary& info) {
  // A late answer finds no request waiting: the player is not in that match, so the seat is
  // given back rather than left to ping on.
  if (_waiting.empty()) {
    _rpc.send(SERVER_PEER_ID, "c_leave");
    return;
  }
  // The seat is stored before the requests are answered, so a caller that resumes can already read
  // room(), slot() and match_info(). No request number is read from the reply, so it goes to every
  // request still waiting.
  _room = info.get_string("room");
  _room_code = info.get_string("code");
  _slot = static_cast<int>(info.get_int("slot", -1));
  _team = static_cast<int>(info.get_int("team", -1));
  const eng::Variant state = info.get("match_state");
  _match_info = state.is<Dictionary>() ? *state.get_if<Dictionary>() : Dictionary{};
  _answer_all(info);
}

void Net::s_join_failed(int, const std::string& reason) { _answer_all(error_reply(reason)); }

void Net::s_match(int, const Dictionary& info) {
  _match_info = info;
  match_changed.emit(info);
}

void Net::s_roster(int, const eng::Array& roster) { roster_changed.emit(roster); }

void Net::s_pings(int, const eng::Int32Array& pings) { pings_changed.emit(pings); }

void Net::s_snapshot(int, const eng::ByteArray& bytes) {
  const auto snapshot = NetProtocol::unpack_snapshot(bytes);
  // Bytes that do not unpack are dropped before they can move the clock estimate or reach a
  // listener.
  if (!snapshot) return;
  // The clock is fed first, so listeners to the snapshot see a server_time() that already includes
  // it.
  _feed_clock(snapshot->time - clock());
  snapshot_received.emit(*snapshot);
}

// From here on the handlers only pass the server's values to their signals and keep no state. The
// unnamed first parameter is the sender, which a client does not use.
void Net::s_notice(int, const std::string& text, const std::string& kind) {
  notice.emit(text, kind);
}

void Net::s_fire(int, int fighter, int weapon, const eng::Vector3& to) {
  fired.emit(fighter, weapon, to);
}

void Net::s_hit(int, int victim, int attacker, double amount, bool headshot, int weapon,
                const eng::Vector3& offset) {
  hit_seen.emit(victim, attacker, amount, headshot, weapon, offset);
}

void Net::s_grenade(int, std::int64_t id, int thrower, const eng::Vector3& start,
                    const eng::Vector3& velocity, double fuse) {
  grenade_thrown.emit(id, thrower, start, velocity, fuse);
}

void Net::s_explode(int, std::int64_t id, int thrower, const eng::Vector3& at) {
  grenade_exploded.emit(id, thrower, at);
}

void Net::s_kill(int, int killer, int victim, int weapon, bool headshot, double killer_health) {
  killed.emit(killer, victim, weapon, headshot, killer_health);
}

void Net::s_hurt(int, double amount, double health, const eng::Vector3& from, int attacker,
                 bool headshot) {
  hurt.emit(amount, health, from, attacker, headshot);
}

void Net::s_spawn(int, int fighter, const eng::Vector3& position, double yaw) {
  spawned.emit(fighter, position, yaw);
}

// The position is not kept, so a correction that arrives with no listener connected is lost.
void Net::s_correct(int, const eng::Vector3& position) { corrected.emit(position); }
