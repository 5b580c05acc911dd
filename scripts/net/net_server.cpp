/*
 * Drives a pool of matches and a book of clients from one clock, Net::clock(): a frame cuts silent
 * peers, tends the pool, retries waiting requests and then broadcasts the status, in that order.
 * Client calls come in through the on_ methods, which look the sender up in _peers; the room code
 * stored there leads to the match, found again by code on each call instead of being kept as a
 * pointer. A place request is seated at once or waits in _queue until it is seated, refused or too
 * old. Code that changes who is connected or which matches exist sets _status_changed, which
 * brings the next broadcast forward.
 */
#include "scripts/net/net_server.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <type_traits>

#include "engine/core/log.h"
#include "engine/core/scene_tree.h"
#include "engine/core/text.h"
#include "scripts/net/net.h"

namespace {

using eng::Dictionary;

constexpr std::string_view ERROR_ALL_BUSY = "Все матчи заняты — попробуйте ещё раз через минуту";
constexpr std::string_view ERROR_NO_ROOM = "На сервере нет комнаты «%s»";

// A number option: a value that is no number or lies outside [low, high] is refused.
template <class T>
bool read_number(std::string_view key, T& value, double low, double high, std::string_view wanted) {
  // Tells a missing option, which keeps the default, from one given with an empty value, which
  // still has to parse.
  constexpr std::string_view ABSENT = "\x01";  // no argument begins with a control character
  const std::string text = NetProtocol::arg_value(key, ABSENT);
  if (text == ABSENT) return true;
  std::optional<double> number;
  // An integer option is parsed as an integer, not read as a float and cut short by the cast at
  // the end.
  if constexpr (std::is_integral_v<T>) {
    if (const auto i = eng::parse_int(text)) number = static_cast<double>(*i);
  } else {
    number = eng::parse_float(text);
  }
  // Both ends are allowed: a port of 65535 is taken and 65536 is refused. On refusal the setting
  // keeps its old value.
  if (!number || *number < low || *number > high) {
    eng::log_error(
        eng::sprintf("NetServer: неверное значение --%s=%s: нужно %s.", key, text, wanted));
    return false;
  }
  value = static_cast<T>(*number);
  return true;
}

}  // namespace

NetServer::NetServer() : eng::Node("NetServer") { set_process_mode(ProcessMode::ALWAYS); }

NetServer::~NetServer() = default;

// --- Start ---------------------------------------------------------------------------

void NetServer::_ready() {
  _net = Net::find(*this);
  if (!_net) {
    eng::log_error("NetServer: нет службы сети Net — сервер не запущен.");
    get_tree()->quit(1);
    return;
  }
  get_tree()->set_max_fps(max_fps);
  if (!_read_options()) {
    get_tree()->quit(2);
    return;
  }
  _start();
}

bool NetServer::_read_options() {
  // Still fits an int, so the cast in read_number cannot overflow for max_rooms or bot_grenades.
  constexpr double BIG = 1e9;
  // The &= below does not short-circuit, so one start reports every bad option instead of stopping
  // at the first.
  bool ok = true;
  ok &= read_number("port", port, 0, 65535, "целое число от 0 до 65535");
  ok &= read_number("idle", idle_timeout, 5, BIG, "число секунд не меньше 5");
  ok &= read_number("max-rooms", max_rooms, 0, BIG, "целое число не меньше 0");
  ok &= read_number("empty-timeout", empty_room_timeout, 0, BIG, "число секунд не меньше 0");
  ok &= read_number("bot-damage", bot_damage, -1, BIG, "число не меньше −1");
  ok &= read_number("bot-grenades", bot_grenades, -1, BIG, "целое число не меньше −1");
  // Raised to at least one match per map, because _start opens that many without looking at the
  // limit; --max-rooms=0 therefore means just those.
  max_rooms = std::max(max_rooms, static_cast<int>(NetProtocol::ROOMS.size()));
  return ok;
}

// The matches are opened before the port, so the first client to connect already finds the pool
// filled.
void NetServer::_start() {
  const double now = Net::clock();
  // Gives the first frame a time to measure from, so its delta covers only the time since this
  // point.
  _last_frame = now;
  _transport_report_at = now + TRANSPORT_REPORT_INTERVAL;
  for (const NetProtocol::Room& room : NetProtocol::ROOMS) _create_match(room);

  // Clients never reach each other through the server: the transport relays nothing.
  const std::string error = _net->start_server(port, *this, listen_address);
  if (!error.empty()) {
    eng::log_error(eng::sprintf("NetServer: не удалось открыть порт %d (%s)", port, error));
    eng::print_line(eng::sprintf("Сервер не запущен: порт %d занят или недоступен.", port));
    get_tree()->quit(1);
    return;
  }
  // Until this is set _process returns at once, so no upkeep, queue or status runs after a failed
  // start.
  _listening = true;
  // Asked of the transport because port may be 0, which lets the system pick one; the banner and
  // the invitations need the real number.
  const int listening_port = _net->server_port();
  std::vector<std::string> titles;
  for (const NetProtocol::Room& room : NetProtocol::ROOMS) titles.emplace_back(room.title);
  eng::print_line(eng::sprintf(
      "Сервер «Тарвен» v%d запущен: ws://%s:%d, режим 5 на 5, карты: %s, до %d матчей.",
      NetProtocol::VERSION, listen_address, listening_port, eng::join(titles, ", "), max_rooms));
  const std::string lan = NetProtocol::lan_address();
  const std::string address =
      eng::sprintf("ws://%s:%d", lan.empty() ? std::string("127.0.0.1") : lan, listening_port);
  for (const Match& m : _rooms) {
    eng::print_line(eng::sprintf("  %s — код %s, приглашение: %s", m.match->title(), m.code,
                                 NetProtocol::invite_link(address, m.code)));
  }
}

// --- The book of clients ---------------------------------------------------------------

const NetServer::Peer* NetServer::peer(int id) const {
  const auto it = _peers.find(id);
  return it == _peers.end() ? nullptr : &it->second;
}

void NetServer::on_peer_connected(int peer) {
  const double now = Net::clock();
  // Assignment replaces any entry left under the same id, so a new connection starts ungreeted,
  // without a match and with no request spacing to wait out.
  _peers[peer] = Peer{.seen = now, .connected_at = now};
  _status_changed = true;
  eng::print_line(eng::sprintf("Подключился клиент %d — онлайн %d.", peer, peer_count()));
}

void NetServer::on_peer_disconnected(int peer) {
  if (!_peers.contains(peer)) return;
  // The request and the match go first: _take_out_of_match reads the room code from the _peers
  // entry, which the erase below destroys.
  _drop_request(peer);
  _take_out_of_match(peer);
  _peers.erase(peer);
  // A kick left behind would later cut a new client that was given the same id.
  std::erase_if(_pending_kicks, [&](const auto& k) { return k.first == peer; });
  _status_changed = true;
  eng::print_line(eng::sprintf("Отключился клиент %d — онлайн %d.", peer, peer_count()));
}

void NetServer::touch(int peer) {
  const auto it = _peers.find(peer);
  // Never moves backwards: _step sets seen 60 seconds ahead for a peer it is cutting, and a late
  // message must not undo that.
  if (it != _peers.end()) it->second.seen = std::max(it->second.seen, Net::clock());
}

void NetServer::on_hello(int peer, std::int64_t version) {
  const auto it = _peers.find(peer);
  // A peer already being cut gets no second refusal and cannot greet its way back in.
  if (it == _peers.end() || it->second.cut) return;
  touch(peer);
  if (version != NetProtocol::VERSION) {
    _net->send_to(peer, "s_rejected",
                  eng::sprintf("Версия игры (%d) не совпадает с сервером (%d) — обновите игру",
                               version, NetProtocol::VERSION));
    // Marked at once although the kick comes later, so _step leaves the peer alone in between. A
    // refusal at 100.0 is followed by the cut in the first frame from 100.5 on, which gives the
    // message time to go out.
    it->second.cut = true;
    _pending_kicks.emplace_back(peer, Net::clock() + REJECT_DELAY);
    return;
  }
  it->second.greeted = true;
  _net->send_to(peer, "s_welcome", status_info());
}

void NetServer::on_ping(int peer, int ms) {
  const auto it = _peers.find(peer);
  if (it == _peers.end()) return;
  // Stored even when the peer is in no match, because _seat hands the last known ping to the match
  // it joins.
  it->second.ping = ms;
  if (NetPoolMatch* match = _match_of(peer)) match->set_ping(peer, ms);
}

void NetServer::on_leave(int peer) {
  if (!_peers.contains(peer)) return;
  touch(peer);
  _drop_request(peer);
  _take_out_of_match(peer);
}

void NetServer::on_state(int peer, const eng::ByteArray& bytes) {
  // Counts as a sign of life even when the peer has no match and the state itself is dropped.
  touch(peer);
  if (NetPoolMatch* match = _match_of(peer)) match->apply_state(peer, bytes);
}

void NetServer::on_fire(int peer, int weapon, const eng::Vector3& to) {
  if (NetPoolMatch* match = _match_of(peer)) match->relay_fire(peer, weapon, to);
}

void NetServer::on_hit(int peer, int target, double damage, bool headshot, int weapon,
                       const eng::Vector3& offset) {
  if (NetPoolMatch* match = _match_of(peer))
    match->claim_hit(peer, target, damage, headshot, weapon, offset);
}

void NetServer::on_grenade(int peer, const eng::Vector3& start, const eng::Vector3& velocity,
                           bool long_throw, int client_ping) {
  if (NetPoolMatch* match = _match_of(peer))
    match->claim_grenade(peer, start, velocity, long_throw, client_ping);
}

// Null for an unknown peer, for one without a room and for one whose match node is gone; the
// routing methods above then drop the call silently.
NetPoolMatch* NetServer::_match_of(int peer) const {
  const Peer* p = this->peer(peer);
  return p && !p->room.empty() ? match_by_code(p->room) : nullptr;
}

// May be called repeatedly: with the room already empty no match is found and nothing changes. The
// code is cleared even if its match no longer exists.
void NetServer::_take_out_of_match(int peer) {
  const auto it = _peers.find(peer);
  if (it == _peers.end()) return;
  if (NetPoolMatch* match = match_by_code(it->second.room)) match->remove_human(peer);
  it->second.room.clear();
}

// Leaves the entry in _peers for on_peer_disconnected to erase. _step calls this while walking
// _peers, so the entry must outlive the call.
void NetServer::_cut(int peer) {
  _drop_request(peer);
  _take_out_of_match(peer);
  _net->kick(peer);
}

// --- The frame -------------------------------------------------------------------------

void NetServer::_process(double) {
  if (!_listening) return;
  const double now = Net::clock();
  // Measured on the same clock as the deadlines instead of taking the engine's delta, and never
  // negative, so the countdowns in _step cannot grow.
  const double delta = _last_frame ? std::max(0.0, now - *_last_frame) : 0.0;
  _last_frame = now;
  _step(now, delta);
}

void NetServer::_step(double now, double delta) {
  for (auto& [id, p] : _peers) {
    if (p.cut) continue;
    // With the default of 30 seconds, a peer last seen at 100 is cut in the first frame after 130.
    if (now - p.seen > idle_timeout) {
      eng::print_line(eng::sprintf("Клиент %d молчит %.0f с — отключаем.", id, idle_timeout));
    } else if (!p.greeted && now - p.connected_at > GREETING_TIMEOUT) {
      // Pings alone would keep a peer that never says hello for ever.
      eng::print_line(
          eng::sprintf("Клиент %d не поздоровался за %.0f с — отключаем.", id, GREETING_TIMEOUT));
    } else {
      continue;
    }
    p.seen = now + 60.0;  // not cut twice while the disconnection completes
    // Keeps the peer out of the status broadcast later in this same frame and makes on_find_match
    // and on_join ignore it.
    p.greeted = false;
    p.cut = true;
    _cut(id);
  }
  // The due ids are copied out and removed from the list before the first cut, so _cut never runs
  // while _pending_kicks is being walked.
  std::vector<int> due;
  for (const auto& [id, at] : _pending_kicks) {
    if (now >= at) due.push_back(id);
  }
  std::erase_if(_pending_kicks, [&](const auto& k) { return now >= k.second; });
  for (const int id : due) _cut(id);

  // Starts at 0, so the first frame does the upkeep. It is reset to a full second instead of being
  // topped up, so a long frame leads to one upkeep and not several.
  _upkeep_left -= delta;
  if (_upkeep_left <= 0.0) {
    _upkeep_left = 1.0;
    _upkeep();
  }
  // Comes after the upkeep so that a match opened there can take a waiting request in the same
  // frame.
  if (!_queue.empty()) _serve_queue();

  _status_left -= delta;
  // With an interval of 1.0, a change goes out once more than 0.25 has passed since the last
  // broadcast, and without changes one goes out each second. A burst of joins is thus merged into
  // few messages.
  if (_status_left <= 0.0 || (_status_changed && _status_left < 0.75 * status_interval)) {
    _status_left = status_interval;
    _status_changed = false;
    const Dictionary info = status_info();
    for (const auto& [id, p] : _peers) {
      if (p.greeted) _net->send_to(id, "s_status", info);
    }
  }
  if (now >= _transport_report_at) _report_transport();
}

void NetServer::_report_transport() {
  _transport_report_at = Net::clock() + TRANSPORT_REPORT_INTERVAL;
  const eng::TransportStats s = _net->transport_stats();
  // The transport's counters are running totals, so the last report is subtracted: 12 refusals
  // then and 15 now print as 3.
  const auto refused = s.connections_refused - _reported.connections_refused;
  const auto timeouts = s.timeouts - _reported.timeouts;
  const auto cuts = s.cuts - _reported.cuts;
  // Saved even when nothing is printed, so the next difference starts from here.
  _reported = s;
  if (refused + timeouts + cuts == 0) return;
  eng::print_line(eng::sprintf(
      "Сеть за минуту: отказано в подключении %d, отключено по тайм-ауту %d, за нарушения %d.",
      refused, timeouts, cuts));
}

Dictionary NetServer::status_info() const {
  Dictionary rooms;
  for (const NetProtocol::Room& room : NetProtocol::ROOMS) {
    // The code shown is that of the match matchmaking would pick now, or empty when none can take
    // a player.
    const NetPoolMatch* chosen = _choose_match(std::string(room.id));
    rooms.set(std::string(room.id), Dictionary{{"title", std::string(room.title)},
                                               {"code", chosen ? chosen->code : std::string()},
                                               {"humans", 0},
                                               {"bots", 0},
                                               {"matches", 0}});
  }
  for (const Match& m : _rooms) {
    if (!m.node) continue;
    const int humans = m.match->human_count();
    // Empty matches are left out, so spares add neither bots nor matches to the figures.
    if (humans <= 0) continue;
    eng::Variant* entry = rooms.find(m.match->room_id());
    auto* dict = entry ? entry->get_if<Dictionary>() : nullptr;
    if (!dict) continue;
    dict->set("humans", dict->get_int("humans") + humans);
    // Places not held by humans count as bots: if MAX_FIGHTERS is 10, a match with 3 humans adds
    // 7.
    dict->set("bots", dict->get_int("bots") + (NetProtocol::MAX_FIGHTERS - humans));
    dict->set("matches", dict->get_int("matches") + 1);
  }
  // Counts all connected peers, including those that have not greeted yet or are in no match.
  return Dictionary{{"online", static_cast<std::int64_t>(_peers.size())},
                    {"max", static_cast<std::int64_t>(NetProtocol::MAX_FIGHTERS) * max_rooms},
                    {"rooms", std::move(rooms)}};
}

// --- The pool --------------------------------------------------------------------------

std::vector<NetPoolMatch*> NetServer::matches() const {
  std::vector<NetPoolMatch*> out;
  for (const Match& m : _rooms) {
    if (m.node) out.push_back(m.match);
  }
  return out;
}

NetPoolMatch* NetServer::match_by_code(const std::string& code) const {
  // An empty code is how a peer or a request says it has no match, so it must never find one.
  if (code.empty()) return nullptr;
  for (const Match& m : _rooms) {
    // The match pointer owns nothing, and only the weak node beside it tells whether it may still
    // be used.
    if (m.code == code && m.node) return m.match;
  }
  return nullptr;
}

// Does not look at max_rooms; the caller has to. Returns null, leaving the pool as it was, when
// there is no factory or its node is not a NetPoolMatch.
NetPoolMatch* NetServer::_create_match(const NetProtocol::Room& room) {
  if (!_factory) {
    if (!_factory_missing_logged) {
      _factory_missing_logged = true;
      eng::log_warning("NetServer: комнат матчей в этой сборке нет — матчи не открываются.");
    }
    return nullptr;
  }
  std::unique_ptr<eng::Node> node = _factory();
  auto* match = dynamic_cast<NetPoolMatch*>(node.get());
  if (!match) {
    eng::log_error("NetServer: фабрика матчей сделала узел, который не матч.");
    return nullptr;
  }
  // The settings, the code and setup are all in place before add_child puts the match into the
  // tree. A negative setting leaves the match's own value alone.
  if (bot_damage >= 0.0) match->bot_damage = bot_damage;
  if (bot_grenades >= 0) match->bot_grenades = bot_grenades;
  std::string code;
  // Draws again until no live match has the code, since peers and requests find their match by it
  // alone.
  do {
    code = NetProtocol::make_room_code(room.id);
  } while (match_by_code(code));
  match->code = code;
  match->setup(std::string(room.id), std::string(room.scene));
  match->occupancy_changed.connect(this, [this] { _status_changed = true; });
  // The tree takes ownership here; match points into the same node and stays valid after the move.
  eng::Node* added = add_child(std::move(node));
  _rooms.push_back({code, added, match});
  _status_changed = true;
  eng::print_line(eng::sprintf("Матч %s (%s) создан — матчей %d из %d.", code, match->title(),
                               static_cast<int>(_rooms.size()), max_rooms));
  return match;
}

// Reads the match without checking its node, so it must be called with the code of a live match,
// as _upkeep does.
void NetServer::_close_match(const std::string& code) {
  const auto it =
      std::find_if(_rooms.begin(), _rooms.end(), [&](const Match& m) { return m.code == code; });
  if (it == _rooms.end()) return;
  // A copy, because the erase below invalidates the iterator. Once erased, the match can no longer
  // be found by code.
  const Match m = *it;
  _rooms.erase(it);
  for (auto& [id, p] : _peers) {
    if (p.room == code) p.room.clear();
  }
  const double empty = m.match->empty_time();
  const std::string title = m.match->title();
  if (eng::Node* node = m.node.get()) node->queue_free();
  _status_changed = true;
  eng::print_line(eng::sprintf("Матч %s (%s) закрыт: пустой %.0f с — матчей %d.", code, title,
                               empty, static_cast<int>(_rooms.size())));
}

// A failed match is itself the record of the failure: _upkeep never closes it, so its map stays
// failed for as long as the node lives, and it keeps using one of the max_rooms places.
bool NetServer::_map_failed(const std::string& map) const {
  for (const Match& m : _rooms) {
    if (m.node && m.match->room_id() == map && m.match->failed()) return true;
  }
  return false;
}

void NetServer::_upkeep() {
  for (const NetProtocol::Room& room : NetProtocol::ROOMS) {
    const std::string map(room.id);
    if (_map_failed(map)) {
      // Its arena does not load: another match of it would fail the same way.
      if (std::find(_failed_maps_logged.begin(), _failed_maps_logged.end(), map) ==
          _failed_maps_logged.end()) {
        _failed_maps_logged.push_back(map);
        eng::print_line(eng::sprintf(
            "Карта «%s» не загрузилась — матчей на ней не будет до перезапуска сервера.",
            room.title));
      }
    }
    // A spare is a match that has not failed and has no humans, whether or not its is_open() is
    // true yet, so one still getting ready prevents a second from being made.
    int spares = 0;
    for (const Match& m : _rooms) {
      if (m.node && m.match->room_id() == map && !m.match->failed() && m.match->human_count() == 0)
        ++spares;
    }
    if (spares == 0) {
      if (!_map_failed(map) && static_cast<int>(_rooms.size()) < max_rooms) _create_match(room);
      continue;
    }
    // Codes are gathered first because _close_match erases from _rooms, which would break the loop
    // over it.
    std::vector<std::string> closing;
    for (const Match& m : _rooms) {
      // The last spare always stays. With three spares all empty for long enough, the two oldest
      // close and the newest remains.
      if (spares <= 1) break;
      if (!m.node || m.match->room_id() != map || m.match->failed()) continue;
      if (m.match->human_count() == 0 && m.match->is_open() &&
          m.match->empty_time() > empty_room_timeout) {
        closing.push_back(m.code);
        --spares;
      }
    }
    for (const std::string& code : closing) _close_match(code);
  }
}

NetPoolMatch* NetServer::_choose_match(const std::string& map) const {
  NetPoolMatch* best = nullptr;
  for (const Match& m : _rooms) {
    if (!m.node) continue;
    if (map != NetProtocol::ANY_MAP && m.match->room_id() != map) continue;
    if (!m.match->can_matchmake()) continue;
    // Prefers the fullest match, so players gather instead of spreading out. The strict comparison
    // gives ties to the older one: with 3, 7 and 7 humans the first 7 wins.
    if (!best || m.match->human_count() > best->human_count()) best = m.match;
  }
  return best;
}

NetPoolMatch* NetServer::_find_match_for(const Request& request, bool* unservable) const {
  *unservable = false;
  // A request with a code holds out for that match while it exists: if it is not open the result
  // is null and the request waits. Once the match is gone, the search falls through to any match
  // on the request's map.
  if (!request.code.empty()) {
    if (NetPoolMatch* match = match_by_code(request.code)) {
      if (match->failed()) *unservable = true;
      return match->is_open() ? match : nullptr;
    }
  }
  if (NetPoolMatch* match = _choose_match(request.map)) return match;
  // A request for any map is hopeless only when every map has failed; one for a single map, as
  // soon as that map has.
  if (request.map == NetProtocol::ANY_MAP) {
    *unservable = std::all_of(NetProtocol::ROOMS.begin(), NetProtocol::ROOMS.end(),
                              [&](const auto& room) { return _map_failed(std::string(room.id)); });
  } else {
    *unservable = _map_failed(request.map);
  }
  return nullptr;
}

void NetServer::on_find_match(int peer, const std::string& map_id, const std::string& fighter_name,
                              const std::string& outfit, const eng::Variant& skins, int rank) {
  const Peer* p = this->peer(peer);
  if (!p || !p->greeted) return;
  touch(peer);
  // An unknown map is not refused; the request is treated as one for any map.
  const bool known = map_id == NetProtocol::ANY_MAP || NetProtocol::find_room(map_id);
  _wait_for_match({.peer = peer,
                   .map = known ? map_id : std::string(NetProtocol::ANY_MAP),
                   .name = fighter_name,
                   .outfit = outfit,
                   .skins = skins,
                   .rank = rank});
}

void NetServer::on_join(int peer, const std::string& room_id, const std::string& fighter_name,
                        const std::string& outfit, const eng::Variant& skins, int rank) {
  const Peer* p = this->peer(peer);
  if (!p || !p->greeted) return;
  touch(peer);
  // Spaces around the code and its letter case do not matter: " ab12 " is looked up as "AB12".
  const std::string key = eng::to_upper(eng::trim(room_id));
  Request request{
      .peer = peer, .name = fighter_name, .outfit = outfit, .skins = skins, .rank = rank};
  if (const NetPoolMatch* match = match_by_code(key)) {
    request.map = match->room_id();
    request.code = key;
  } else {
    // No live match has this code, but the code may still name a map. The request then goes to
    // matchmaking on that map, with its own code left empty.
    request.map = NetProtocol::room_of_code(key);
    if (request.map.empty()) {
      _net->send_to(peer, "s_join_failed", eng::sprintf(ERROR_NO_ROOM, eng::trim(room_id)));
      return;
    }
  }
  _wait_for_match(std::move(request));
}

// The peer must be in _peers, which both callers have checked. It leaves its current match at
// once, even if the request then waits or fails.
void NetServer::_wait_for_match(Request request) {
  const double now = Net::clock();
  Peer& p = _peers.at(request.peer);
  _take_out_of_match(request.peer);
  // A client asking again and again would be reseated each frame: a request this soon after
  // the previous one waits until the spacing is over.
  request.not_before = std::max(now, p.last_request_at + REQUEST_SPACING);
  // The waiting time runs from the end of the spacing: after a request at 100.0, one at 100.5 is
  // held until 102.0 and by default gives up after 117.0.
  request.until = request.not_before + match_wait;
  // Records when the request arrived, not when it may be served, so asking again during the
  // spacing pushes the next try further back.
  p.last_request_at = now;
  if (request.not_before <= now) {
    bool unservable = false;
    if (NetPoolMatch* match = _find_match_for(request, &unservable)) {
      _drop_request(request.peer);
      _seat(request, *match);
      return;
    }
    if (unservable) {
      _drop_request(request.peer);
      _refuse_unservable(request);
      return;
    }
  }
  // A peer has at most one request in the queue, and the newest replaces the older one.
  _drop_request(request.peer);
  _queue.push_back(std::move(request));
  // Run now instead of up to a second later, so a missing spare is opened before the next frame
  // serves the queue.
  _upkeep();
}

void NetServer::_refuse_unservable(const Request& request) {
  const std::string title =
      request.map == NetProtocol::ANY_MAP ? request.code : NetProtocol::room_title(request.map);
  _net->send_to(request.peer, "s_join_failed", eng::sprintf(ERROR_NO_ROOM, title));
}

void NetServer::_serve_queue() {
  const double now = Net::clock();
  // Works on a taken-out copy, so requests that must go on waiting can be put back into _queue in
  // their old order.
  std::vector<Request> queue = std::move(_queue);
  // A vector that has been moved from is valid but not promised to be empty.
  _queue.clear();
  for (Request& request : queue) {
    if (!_peers.contains(request.peer)) continue;
    if (now < request.not_before) {
      _queue.push_back(std::move(request));
      continue;
    }
    bool unservable = false;
    // Tried before the deadline is looked at, so an overdue request is still seated if a place has
    // just opened.
    if (NetPoolMatch* match = _find_match_for(request, &unservable)) {
      _seat(request, *match);
    } else if (unservable) {
      _refuse_unservable(request);
    } else if (now > request.until) {
      _net->send_to(request.peer, "s_join_failed", std::string(ERROR_ALL_BUSY));
    } else {
      _queue.push_back(std::move(request));
    }
  }
}

void NetServer::_drop_request(int peer) {
  std::erase_if(_queue, [&](const Request& r) { return r.peer == peer; });
}

void NetServer::_seat(const Request& request, NetPoolMatch& match) {
  // Makes sure the peer never sits in two matches, as it may have been given a room since the
  // request was made.
  _take_out_of_match(request.peer);
  const auto* skins = request.skins.get_if<Dictionary>();
  Dictionary reply = match.add_human(request.peer, request.name, request.outfit,
                                     skins ? *skins : Dictionary{}, request.rank);
  // A refusal by the match is final: the peer is told why, keeps no room and is not put back into
  // the queue.
  if (reply.has("error")) {
    _net->send_to(request.peer, "s_join_failed", reply.get_string("error"));
    return;
  }
  Peer& p = _peers.at(request.peer);
  // -1 stands for a ping not reported yet.
  match.set_ping(request.peer, p.ping.value_or(-1));
  reply.set("code", match.code);
  // From here on _match_of finds this match, so the peer's state, shots and grenades are passed to
  // it.
  p.room = match.code;
  _net->send_to(request.peer, "s_joined", std::move(reply));
  _status_changed = true;
}
