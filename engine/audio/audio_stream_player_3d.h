#pragma once

#include <memory>
#include <string>

#include "engine/audio/voice_playback.h"
#include "engine/core/node3d.h"
#include "engine/core/object.h"

namespace eng {

class Viewport;

// A positional voice, heard from the current camera of its viewport (from the origin, facing
// -z, when there is none): full level within `unit_size`, quieter with the inverse of the
// distance beyond it, silent past `max_distance`, panned by the side it is on. No Doppler
// shift. Otherwise it behaves as AudioStreamPlayer: inside the tree only, paused with its
// process mode. The gain follows the voice and the camera once per frame.
class AudioStreamPlayer3D : public Node3D {
 public:
  explicit AudioStreamPlayer3D(std::string name = "AudioStreamPlayer3D");

  void set_stream(std::shared_ptr<const AudioStream> stream) {
    playback_.set_stream(std::move(stream));
  }
  const std::shared_ptr<const AudioStream>& get_stream() const { return playback_.stream(); }
  void set_volume_db(float db) { playback_.set_volume_db(db); }
  float get_volume_db() const { return playback_.volume_db(); }
  void set_pitch_scale(float pitch) { playback_.set_pitch_scale(pitch); }
  float get_pitch_scale() const { return playback_.pitch_scale(); }
  void set_bus(std::string bus) { playback_.set_bus(std::move(bus)); }
  const std::string& get_bus() const { return playback_.bus(); }

  // Metres within which the voice plays at full level.
  void set_unit_size(float metres) { unit_size_ = metres; }
  float get_unit_size() const { return unit_size_; }
  // Metres beyond which it is silent.
  void set_max_distance(float metres) { max_distance_ = metres; }
  float get_max_distance() const { return max_distance_; }

  void play(double from_seconds = 0.0) { playback_.play(from_seconds); }
  void stop() { playback_.stop(); }
  bool is_playing() const { return playback_.is_playing(); }
  double get_playback_position() const { return playback_.playback_position(); }

 protected:
  void notify_enter_tree() override;
  void notify_exit_tree() override;

 private:
  StereoGain spatial_gain() const;

  Weak<Viewport> viewport_;
  float unit_size_ = 10.0f;
  float max_distance_ = 2000.0f;
  VoicePlayback playback_;
};

}  // namespace eng
