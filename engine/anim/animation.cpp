/*
 * Stores keyed tracks and samples them at a given time. Keys of all kinds pass through insert_key
 * as a Vector4, and both samplers ask locate for a key index and a weight. In a track, times and
 * values run in parallel with times increasing, so the two must change together. Calls that change
 * which targets the clip drives raise version_; key edits do not, as the samplers read keys
 * afresh.
 */
#include "engine/anim/animation.h"

#include <algorithm>

namespace eng {

namespace {
Vector4 from_quat(const Quaternion& q) { return {q.x, q.y, q.z, q.w}; }
// The constructor takes w first, while the stored vector keeps it last.
Quaternion to_quat(const Vector4& v) { return Quaternion(v.w, v.x, v.y, v.z); }
}  // namespace

void Animation::set_length(double seconds) {
  // NaN, infinite and negative lengths all become 0, so users of the clip must cope with a zero
  // length.
  length_ = std::isfinite(seconds) && seconds > 0.0 ? seconds : 0.0;
}

int Animation::add_track(TrackType type, std::string path) {
  tracks_.push_back({type, Interpolation::LINEAR, std::move(path), {}, {}});
  ++version_;
  return get_track_count() - 1;
}

void Animation::remove_track(int track) {
  if (track < 0 || track >= get_track_count()) return;
  // Later tracks move down by one, so indices held by callers go stale.
  tracks_.erase(tracks_.begin() + track);
  ++version_;
}

int Animation::find_track(std::string_view path, TrackType type) const {
  for (int i = 0; i < get_track_count(); ++i)
    if (tracks_[i].type == type && tracks_[i].path == path) return i;
  return -1;
}

void Animation::track_set_path(int track, std::string path) {
  tracks_.at(track).path = std::move(path);
  ++version_;
}

void Animation::track_set_interpolation_type(int track, Interpolation interpolation) {
  tracks_.at(track).interpolation = interpolation;
}

int Animation::insert_key(int track, double time, const Vector4& value) {
  Track& t = tracks_.at(track);
  // Times are compared as floats: two doubles that round to the same float are one key, and the
  // second overwrites the first.
  const float at = static_cast<float>(time);
  const auto it = std::lower_bound(t.times.begin(), t.times.end(), at);
  const int index = static_cast<int>(it - t.times.begin());
  if (it != t.times.end() && *it == at) {
    t.values[index] = value;
  } else {
    t.times.insert(it, at);
    t.values.insert(t.values.begin() + index, value);
  }
  return index;
}

int Animation::position_track_insert_key(int track, double time, const Vector3& position) {
  return insert_key(track, time, Vector4(position, 0.0f));
}

int Animation::rotation_track_insert_key(int track, double time, const Quaternion& rotation) {
  return insert_key(track, time, from_quat(rotation));
}

int Animation::scale_track_insert_key(int track, double time, const Vector3& scale) {
  return insert_key(track, time, Vector4(scale, 0.0f));
}

void Animation::track_remove_key(int track, int key) {
  Track& t = tracks_.at(track);
  if (key < 0 || key >= static_cast<int>(t.times.size())) return;
  t.times.erase(t.times.begin() + key);
  t.values.erase(t.values.begin() + key);
}

int Animation::locate(const Track& track, double time, float& weight) {
  weight = 0.0f;
  const auto& times = track.times;
  const float at = static_cast<float>(time);
  if (times.size() < 2 || at <= times.front()) return 0;
  if (at >= times.back()) return static_cast<int>(times.size()) - 1;
  // With keys at 0, 0.5 and 1 and a time of 0.6, upper_bound lands on index 2, so k is 1 and the
  // linear weight is 0.1 / 0.5 = 0.2. The returns above ensure that key k + 1 exists.
  const int k =
      static_cast<int>(std::upper_bound(times.begin(), times.end(), at) - times.begin()) - 1;
  if (track.interpolation == Interpolation::LINEAR)
    weight = (at - times[k]) / (times[k + 1] - times[k]);
  return k;
}

Vector3 Animation::position_track_interpolate(int track, double time) const {
  const Track& t = tracks_.at(track);
  // scale_track_interpolate shares this method, so an empty scale track must give ones; zeros
  // would flatten the target.
  if (t.values.empty()) return t.type == TrackType::SCALE ? VECTOR3_ONE : VECTOR3_ZERO;
  float w;
  const int k = locate(t, time, w);
  const Vector3 a(t.values[k]);
  return w > 0.0f ? lerp(a, Vector3(t.values[k + 1]), w) : a;
}

Quaternion Animation::rotation_track_interpolate(int track, double time) const {
  const Track& t = tracks_.at(track);
  if (t.values.empty()) return Quaternion();
  float w;
  const int k = locate(t, time, w);
  const Quaternion a = to_quat(t.values[k]);
  return w > 0.0f ? slerp(a, to_quat(t.values[k + 1]), w) : a;
}

}  // namespace eng
