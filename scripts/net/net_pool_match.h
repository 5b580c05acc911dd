#pragma once
// NetPoolMatch: a match as the dedicated server's pool sees it, so the pool (NetServer) can be
// built and tested apart from the match room that implements it. The node the match factory
// makes is a scene node that also implements this (the room owns a world of its own); the
// pool adds it under the server, routes its players' calls to it and frees it when it closes.
//
//   NetServer::set_match_factory([] { return std::make_unique<NetRoom>(); });
//
// Main thread only.

#include <string>

#include "engine/core/math.h"
#include "engine/core/signal.h"
#include "engine/core/variant.h"

class NetPoolMatch {
 public:
  NetPoolMatch() = default;
  NetPoolMatch(const NetPoolMatch&) = delete;
  NetPoolMatch& operator=(const NetPoolMatch&) = delete;
  virtual ~NetPoolMatch() = default;

  // Set by the pool before setup(): the room code, and the bot options when given (a value
  // below 0 keeps the match's own default).
  std::string code;
  double bot_damage = -1.0;
  int bot_grenades = -1;

  // Called before the match enters the tree: it loads its arena in the background and
  // becomes open once its bots stand ready, emitting occupancy_changed.
  virtual void setup(const std::string& map_id, const std::string& scene_path) = 0;
  virtual std::string title() const = 0;
  virtual std::string room_id() const = 0;  // its map
  virtual bool is_open() const = 0;
  // Its arena could not be loaded: it will never open.
  virtual bool failed() const = 0;
  virtual int human_count() const = 0;
  // Seconds for which it has had no players (since its creation while it never had any).
  virtual double empty_time() const = 0;
  // Open, not full, and either empty or live with more than JOIN_CUTOFF left.
  virtual bool can_matchmake() const = 0;

  // The join reply (NetProtocol's join reply, without `code`), or a dictionary with "error".
  virtual eng::Dictionary add_human(int peer, const std::string& name, const std::string& outfit,
                                    const eng::Dictionary& skins, int rank) = 0;
  virtual void remove_human(int peer) = 0;
  virtual void set_ping(int peer, int ms) = 0;

  // A seated player's calls; the match checks every one of them.
  virtual void apply_state(int peer, const eng::ByteArray& bytes) = 0;
  virtual void relay_fire(int peer, int weapon, const eng::Vector3& to) = 0;
  virtual void claim_hit(int peer, int target, double damage, bool headshot, int weapon,
                         const eng::Vector3& offset) = 0;
  virtual void claim_grenade(int peer, const eng::Vector3& start, const eng::Vector3& velocity,
                             bool long_throw, int client_ping) = 0;

  // Its players, its openness or its failure changed.
  eng::Signal<> occupancy_changed;
};
