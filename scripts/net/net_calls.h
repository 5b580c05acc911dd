#pragma once
// NetCalls: every remote call between the game's clients and its server, declared once.
// Each call is a handler here, and its table entry gives its delivery, channel and who may
// make it; the handler's parameters are its argument types on the wire. `Net` implements
// this on both ends: a call only ever runs on the end that receives it (s_ calls on a
// client and only from the server, c_ calls on the server), so each end fills in the half
// that it serves and leaves the other half empty.
//
//   class Net : public eng::Node, public NetCalls { ... void c_hello(int sender, ...) override; };
//   eng::RemoteCalls rpc(NetCalls::table(), static_cast<NetCalls&>(net));
//   rpc.send(eng::SERVER_PEER_ID, "c_hit", target, damage, headshot, weapon, offset);
//
// The first parameter of every handler is the sender's peer id. Slots, weapon codes, ranks
// and pings are `int`: a wire integer beyond int's range does not fit and the call is
// dropped, as every call whose arguments do not match its declaration.
//
// The handshake (c_hello, s_welcome, s_rejected) never changes, so that a client of any
// version is still greeted or told that its version is refused: calls travel by name, and
// these three keep their arguments for good.

#include <cstdint>
#include <string>

#include "engine/core/math.h"
#include "engine/core/variant.h"
#include "engine/net/remote_calls.h"

class NetCalls {
 public:
  virtual ~NetCalls() = default;

  // The table of every call, bound to these handlers.
  static const eng::RemoteCallTable<NetCalls>& table();

  // --- Client to server (received on the server) --------------------------------------

  // The handshake: any integer, so that every version can be refused in words.
  virtual void c_hello(int sender, std::int64_t version) = 0;
  virtual void c_find_match(int sender, const std::string& map_id, const std::string& fighter_name,
                            const std::string& outfit, const eng::Dictionary& skins, int rank) = 0;
  virtual void c_join(int sender, const std::string& room_id, const std::string& fighter_name,
                      const std::string& outfit, const eng::Dictionary& skins, int rank) = 0;
  virtual void c_leave(int sender) = 0;
  // A packed client state (NetProtocol::unpack_state).
  virtual void c_state(int sender, const eng::ByteArray& bytes) = 0;
  virtual void c_fire(int sender, int weapon, const eng::Vector3& to) = 0;
  virtual void c_hit(int sender, int target, double damage, bool headshot, int weapon,
                     const eng::Vector3& offset) = 0;
  virtual void c_grenade(int sender, const eng::Vector3& start, const eng::Vector3& velocity,
                         bool long_throw, int client_ping) = 0;
  virtual void c_ping(int sender, double client_time, int last_ping) = 0;

  // --- Server to client (received on a client, from peer 1 only) ----------------------

  virtual void s_welcome(int sender, const eng::Dictionary& info) = 0;
  virtual void s_rejected(int sender, const std::string& reason) = 0;
  virtual void s_status(int sender, const eng::Dictionary& info) = 0;
  virtual void s_pong(int sender, double client_time, double server_clock) = 0;
  virtual void s_joined(int sender, const eng::Dictionary& info) = 0;
  virtual void s_join_failed(int sender, const std::string& reason) = 0;
  virtual void s_match(int sender, const eng::Dictionary& info) = 0;
  virtual void s_roster(int sender, const eng::Array& roster) = 0;
  virtual void s_pings(int sender, const eng::Int32Array& pings) = 0;
  // A packed snapshot (NetProtocol::unpack_snapshot).
  virtual void s_snapshot(int sender, const eng::ByteArray& bytes) = 0;
  virtual void s_notice(int sender, const std::string& text, const std::string& kind) = 0;
  virtual void s_fire(int sender, int fighter, int weapon, const eng::Vector3& to) = 0;
  virtual void s_hit(int sender, int victim, int attacker, double amount, bool headshot, int weapon,
                     const eng::Vector3& offset) = 0;
  virtual void s_grenade(int sender, std::int64_t id, int thrower, const eng::Vector3& start,
                         const eng::Vector3& velocity, double fuse) = 0;
  virtual void s_explode(int sender, std::int64_t id, int thrower, const eng::Vector3& at) = 0;
  virtual void s_kill(int sender, int killer, int victim, int weapon, bool headshot,
                      double killer_health) = 0;
  virtual void s_hurt(int sender, double amount, double health, const eng::Vector3& from,
                      int attacker, bool headshot) = 0;
  virtual void s_spawn(int sender, int fighter, const eng::Vector3& position, double yaw) = 0;
  virtual void s_correct(int sender, const eng::Vector3& position) = 0;

  // Channels of the unreliable ordered calls.
  static constexpr int CHANNEL_STATES = 1;  // client states and snapshots
  static constexpr int CHANNEL_SHOTS = 2;
  static constexpr int CHANNEL_PINGS = 3;
};
