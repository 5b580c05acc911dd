/*
 * Turns each handler call into a `Call` that a test can look up by handler name. The overrides
 * share one path: the handler passes its own name, the sender and its typed parameters to
 * `record`, which wraps each argument in a Variant and appends the result to `calls`. `find`,
 * `last` and `count` then scan that list, whose order is the order in which the calls arrived. The
 * class itself removes no entry, so a test that reuses a recorder sees earlier calls too.
 */
#pragma once

// A NetCalls endpoint for tests that keeps every call as it reached its handler: the
// arguments come back from the handler's typed parameters, so a recorded value has the
// handler's type. Both halves: it can stand for a client or for a server.

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/variant.h"
#include "scripts/net/net_calls.h"

namespace eng::test {

using eng::Array;
using eng::ByteArray;
using eng::Dictionary;
using eng::Int32Array;
using eng::Variant;
using eng::Vector3;

class Recorder final : public NetCalls {
 public:
  struct Call {
    std::string name;
    int sender;
    // The handler's parameters without the sender, in declaration order. For `c_hit(2, 4, 30.0,
    // false, 0, offset)` the sender is 2 and `args[0]` is the target 4, not the 2.
    Array args;
  };
  // Public, so a test can also walk or clear it. Appending may move the entries, so a pointer from
  // `find` or `last` must not be used after another call is recorded.
  std::vector<Call> calls;

  // Gives the earliest call of that name, or null if there was none, so a test has to check the
  // pointer before reading `args`.
  const Call* find(std::string_view name) const {
    for (const Call& c : calls) {
      if (c.name == name) return &c;
    }
    return nullptr;
  }
  // Scans from the back for the newest call of that name; `&*it` turns the reverse iterator into a
  // plain pointer to the entry.
  const Call* last(std::string_view name) const {
    for (auto it = calls.rbegin(); it != calls.rend(); ++it) {
      if (it->name == name) return &*it;
    }
    return nullptr;
  }
  int count(std::string_view name) const {
    int n = 0;
    // The comparison binds tighter than `+=`, so each match adds 1 and the others add 0.
    for (const Call& c : calls) n += c.name == name;
    return n;
  }

  // The name is spelled out by hand here and in the other handlers. It must equal the text a test
  // searches for, as a mismatch shows up only as a call not found.
  void c_hello(int s, std::int64_t version) override { record("c_hello", s, version); }
  void c_find_match(int s, const std::string& map_id, const std::string& name,
                    const std::string& outfit, const Dictionary& skins, int rank) override {
    record("c_find_match", s, map_id, name, outfit, skins, rank);
  }
  void c_join(int s, const std::string& room_id, const std::string& name, const std::string& outfit,
              const Dictionary& skins, int rank) override {
    record("c_join", s, room_id, name, outfit, skins, rank);
  }
  // With no arguments beyond the sender, the pack in `record` is empty and so is `args`.
  void c_leave(int s) override { record("c_leave", s); }
  void c_state(int s, const ByteArray& bytes) override { record("c_state", s, bytes); }
  void c_fire(int s, int weapon, const Vector3& to) override { record("c_fire", s, weapon, to); }
  void c_hit(int s, int target, double damage, bool headshot, int weapon,
             const Vector3& offset) override {
    record("c_hit", s, target, damage, headshot, weapon, offset);
  }
  void c_grenade(int s, const Vector3& start, const Vector3& velocity, bool long_throw,
                 int client_ping) override {
    record("c_grenade", s, start, velocity, long_throw, client_ping);
  }
  void c_ping(int s, double client_time, int last_ping) override {
    record("c_ping", s, client_time, last_ping);
  }
  void s_welcome(int s, const Dictionary& info) override { record("s_welcome", s, info); }
  void s_rejected(int s, const std::string& reason) override { record("s_rejected", s, reason); }
  void s_status(int s, const Dictionary& info) override { record("s_status", s, info); }
  void s_pong(int s, double client_time, double server_clock) override {
    record("s_pong", s, client_time, server_clock);
  }
  void s_joined(int s, const Dictionary& info) override { record("s_joined", s, info); }
  void s_join_failed(int s, const std::string& reason) override {
    record("s_join_failed", s, reason);
  }
  void s_match(int s, const Dictionary& info) override { record("s_match", s, info); }
  void s_roster(int s, const Array& roster) override { record("s_roster", s, roster); }
  void s_pings(int s, const Int32Array& pings) override { record("s_pings", s, pings); }
  void s_snapshot(int s, const ByteArray& bytes) override { record("s_snapshot", s, bytes); }
  void s_notice(int s, const std::string& text, const std::string& kind) override {
    record("s_notice", s, text, kind);
  }
  void s_fire(int s, int fighter, int weapon, const Vector3& to) override {
    record("s_fire", s, fighter, weapon, to);
  }
  void s_hit(int s, int victim, int attacker, double amount, bool headshot, int weapon,
             const Vector3& offset) override {
    record("s_hit", s, victim, attacker, amount, headshot, weapon, offset);
  }
  void s_grenade(int s, std::int64_t id, int thrower, const Vector3& start, const Vector3& velocity,
                 double fuse) override {
    record("s_grenade", s, id, thrower, start, velocity, fuse);
  }
  void s_explode(int s, std::int64_t id, int thrower, const Vector3& at) override {
    record("s_explode", s, id, thrower, at);
  }
  void s_kill(int s, int killer, int victim, int weapon, bool headshot,
              double killer_health) override {
    record("s_kill", s, killer, victim, weapon, headshot, killer_health);
  }
  void s_hurt(int s, double amount, double health, const Vector3& from, int attacker,
              bool headshot) override {
    record("s_hurt", s, amount, health, from, attacker, headshot);
  }
  void s_spawn(int s, int fighter, const Vector3& position, double yaw) override {
    record("s_spawn", s, fighter, position, yaw);
  }
  void s_correct(int s, const Vector3& position) override { record("s_correct", s, position); }

 private:
  // Deduces each type from the handler's parameter, so an `int` and a `std::int64_t` each reach
  // the Variant constructor as themselves.
  template <class... A>
  void record(const char* name, int sender, const A&... args) {
    calls.push_back({name, sender, Array{Variant(args)...}});
  }
};

}  // namespace eng::test
