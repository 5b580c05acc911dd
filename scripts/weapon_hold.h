#pragma once
// The weapon hold vocabulary: how a humanoid holds a gun (grips, finger curls, placement).
// Its own header so the fighter poses can read holds without the lobby fighter; the table
// of holds and the builder are LobbyFighter::HOLDS and LobbyFighter::make_hold.
//
// Frames: a grip's point and directions are in the weapon frame (the display model's own
// frame: barrel toward -z, +y the top); a spec's grip_pos and aim are in the body model's
// frame (+y up, the figure facing +z, its right side toward -x). Lengths in metres, angles
// in degrees.

#include <array>
#include <optional>
#include <string_view>

#include "engine/core/math.h"

// One hand's hold on the weapon.
struct HandGrip {
  eng::Vector3 point{0.0f};       // what the closed hand surrounds
  eng::Vector3 fingers{0.0f};     // where the straight fingers point (wrist toward knuckles)
  eng::Vector3 thumb_side{0.0f};  // across the knuckles, little finger toward index finger
  float depth = 0.03f;            // palm centre to point along the palm's inner normal

  bool operator==(const HandGrip&) const = default;
};

// How far each finger of one hand bends: three joint angles (knuckle first), positive toward
// the palm. A finger without an entry is not bent.
class FingerCurls {
 public:
  enum Finger : int { THUMB = 0, INDEX, MIDDLE, RING, PINKY };
  static constexpr std::array<std::string_view, 5> FINGER_NAMES{"thumb", "index", "middle", "ring",
                                                                "pinky"};

  FingerCurls() = default;
  constexpr FingerCurls(eng::Vector3 thumb, eng::Vector3 index, eng::Vector3 middle,
                        eng::Vector3 ring, eng::Vector3 pinky)
      : angles_{thumb, index, middle, ring, pinky} {}

  // The finger's angles, or null when it has none.
  const eng::Vector3* find(Finger finger) const {
    const auto& a = angles_[static_cast<std::size_t>(finger)];
    return a ? &*a : nullptr;
  }
  void set(Finger finger, eng::Vector3 angles) {
    angles_[static_cast<std::size_t>(finger)] = angles;
  }
  void erase(Finger finger) { angles_[static_cast<std::size_t>(finger)].reset(); }
  bool empty() const {
    for (const auto& a : angles_)
      if (a) return false;
    return true;
  }

  bool operator==(const FingerCurls&) const = default;

 private:
  std::array<std::optional<eng::Vector3>, 5> angles_;
};

// One gun's grip specification. The bodies copy one and lay their own stance over it.
struct GripSpec {
  eng::Vector3 grip_pos{0.0f};          // where the right grip point goes (body model frame)
  eng::Vector3 aim{0.0f, 0.0f, -1.0f};  // where the barrel points; any length
  float roll = 0.0f;                    // turn about the barrel, degrees
  HandGrip right;
  std::optional<HandGrip> left;  // none: the left arm stays unposed
  FingerCurls curl_right;
  FingerCurls curl_left;

  bool operator==(const GripSpec&) const = default;
};

// What make_hold gives and the poses read.
struct HoldRecord {
  HandGrip right;                // point already scaled by the fit factor
  std::optional<HandGrip> left;  // likewise, when the spec has one
  FingerCurls curl_right;
  FingerCurls curl_left;
  // One set for both hands, taken by the poses for a hand whose own set is empty; make_hold
  // never writes it.
  std::optional<FingerCurls> curl;
  // Placement of the node that holds the weapon, in the body model's frame: a rotation
  // without scale (the display model sits in a child scaled by the fit factor) and an origin.
  eng::Transform3D weapon;

  bool operator==(const HoldRecord&) const = default;
};
