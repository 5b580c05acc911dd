#pragma once
// NetBotBrain: what a match room asks of the brain of a server bot, kept apart so the room
// can be built and tested before the bots. The bots register how a brain is made for a room
// slot (NetRoom::set_bot_factory); the room makes one whenever a place becomes a bot's and
// drops it when a player takes the place over. Without a factory bots stand at their spawns
// and every brain call is skipped.
//
//   NetRoom::set_bot_factory([](NetRoom& room, int slot) {
//     return eng::make_ref<NetBot>(room, slot);
//   });
//
// The brain reads and writes its slot (NetRoom::slots) and acts through the room's queries,
// bot_shoot and throw_grenade. Main thread only.

class NetBotBrain {
 public:
  NetBotBrain() = default;
  NetBotBrain(const NetBotBrain&) = delete;
  NetBotBrain& operator=(const NetBotBrain&) = delete;
  virtual ~NetBotBrain() = default;

  // One fixed step of the bot: while its slot lives, the match is live with players present
  // and the room's navigation is ready.
  virtual void think(double delta) = 0;
  // At every spawn of its slot.
  virtual void reset() = 0;
  // Damage from another fighter reached the bot (the attacker's slot, -1 for none).
  virtual void on_hit(int attacker) = 0;
  // Its target is gone: died, its place changed hands, a match started or ended.
  virtual void on_target_lost() = 0;
  // The slot it fights, -1 for none.
  virtual int target() const = 0;
  // It has a target and saw it less than 2 s ago.
  virtual bool is_fighting() const = 0;
};
