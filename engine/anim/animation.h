#pragma once
// Animation: a clip of position, rotation and scale tracks.
//
//   auto clip = eng::make_ref<eng::Animation>();
//   clip->set_length(1.2);
//   int t = clip->add_track(eng::Animation::TrackType::ROTATION, "Skeleton3D:RightArm");
//   clip->rotation_track_insert_key(t, 0.0, Quaternion());
//   clip->rotation_track_insert_key(t, 0.6, quat_from_axis_angle(VECTOR3_RIGHT, 0.8f));
//   int d = clip->add_track(eng::Animation::TrackType::POSITION, "Door");   // a Node3D
//
// A track's path is a node path from the player's root node, with ":bone" naming a bone of
// a skeleton there. Keys are kept sorted by time; a key at the time of another replaces it.
// Before the first key a track holds the first value, after the last the last.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"

namespace eng {

class Animation : public Resource {
 public:
  enum class TrackType : std::uint8_t { POSITION, ROTATION, SCALE };
  // STEP holds each key until the next; LINEAR lerps vectors and slerps rotations.
  enum class Interpolation : std::uint8_t { STEP, LINEAR };
  enum class LoopMode : std::uint8_t { NONE, LINEAR, PINGPONG };

  double get_length() const { return length_; }
  void set_length(double seconds);
  LoopMode get_loop_mode() const { return loop_mode_; }
  void set_loop_mode(LoopMode mode) { loop_mode_ = mode; }

  int add_track(TrackType type, std::string path);
  void remove_track(int track);
  int get_track_count() const { return static_cast<int>(tracks_.size()); }
  // The track of this type and path, or -1.
  int find_track(std::string_view path, TrackType type) const;
  TrackType track_get_type(int track) const { return tracks_.at(track).type; }
  const std::string& track_get_path(int track) const { return tracks_.at(track).path; }
  void track_set_path(int track, std::string path);
  Interpolation track_get_interpolation_type(int track) const {
    return tracks_.at(track).interpolation;
  }
  void track_set_interpolation_type(int track, Interpolation interpolation);

  // Insert keys; return the key's index. The value type must suit the track.
  int position_track_insert_key(int track, double time, const Vector3& position);
  int rotation_track_insert_key(int track, double time, const Quaternion& rotation);
  int scale_track_insert_key(int track, double time, const Vector3& scale);
  int track_get_key_count(int track) const {
    return static_cast<int>(tracks_.at(track).times.size());
  }
  double track_get_key_time(int track, int key) const { return tracks_.at(track).times.at(key); }
  // Position or scale of a key (xyz), or a rotation's (x, y, z, w).
  Vector4 track_get_key_value(int track, int key) const { return tracks_.at(track).values.at(key); }
  void track_remove_key(int track, int key);

  // The track's value at a time.
  Vector3 position_track_interpolate(int track, double time) const;
  Quaternion rotation_track_interpolate(int track, double time) const;
  Vector3 scale_track_interpolate(int track, double time) const {
    return position_track_interpolate(track, time);
  }

  // Grows when tracks are added, removed or re-targeted (players then bind anew).
  std::uint64_t get_version() const { return version_; }

 private:
  struct Track {
    TrackType type;
    Interpolation interpolation = Interpolation::LINEAR;
    std::string path;
    std::vector<float> times;
    std::vector<Vector4> values;
  };
  int insert_key(int track, double time, const Vector4& value);
  // Index of the last key at or before `time` (0 before the first) and the weight toward the
  // next key.
  static int locate(const Track& track, double time, float& weight);

  std::vector<Track> tracks_;
  double length_ = 1.0;
  LoopMode loop_mode_ = LoopMode::NONE;
  std::uint64_t version_ = 1;
};

}  // namespace eng
