#pragma once
// GrenadeThrowState: where a hand grenade's throw stands, as the grenade weapon publishes it
// and every fighter body poses it. Its own header so the bodies, the network code and the
// grenade weapon share one phase order and one timeline without including each other; the
// grenade weapon takes `Phase` and the timing constants from here as its own.
//
//   GrenadeThrowState s = grenade->get_throw_state();
//   if (s.phase == GrenadeThrowState::SWING && s.t >= GrenadeThrowState::RELEASE_AT) ...
//
// A default record is what a reader assumes of missing data: a grenade ready in hand, a long
// throw, nothing released. Phase values travel over the network in three bits, so the order
// is fixed; a value outside the list reads as IDLE wherever a pose is chosen.

struct GrenadeThrowState {
  enum Phase : int {
    IDLE = 0,    // a grenade in hand, waiting for a button
    PULL = 1,    // the left hand pulls the pin, the right hand presents the grenade
    WINDUP = 2,  // the arm draws back
    COCKED = 3,  // the arm waits drawn back while the throw's button is held
    SWING = 4,   // the throwing swing; the grenade leaves the hand at RELEASE_AT
    HIDDEN = 5,  // hand and arms out of view after the throw
    DRAW = 6,    // a new grenade comes up into view
    EMPTY = 7,   // nothing in hand; waiting for the switch back to a gun
  };

  // Seconds.
  static constexpr float PULL_TIME = 0.34f;
  static constexpr float WINDUP_TIME = 0.3f;
  static constexpr float RELEASE_AT = 0.075f;  // into SWING
  static constexpr float SWING_TIME = 0.4f;
  static constexpr float HIDE_TIME = 0.4f;
  static constexpr float DRAW_TIME = 0.5f;

  Phase phase = IDLE;
  float t = 0.0f;          // seconds in the phase
  bool long_throw = true;  // thrown with "fire" (long) rather than "aim" (short)
  bool released = false;   // the grenade has left the hand in this throw

  bool operator==(const GrenadeThrowState&) const = default;
};
