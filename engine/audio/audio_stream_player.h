#pragma once

#include <memory>
#include <string>

#include "engine/audio/voice_playback.h"
#include "engine/core/node.h"

namespace eng {

// A plain voice: the stream at its volume on both channels. It plays only inside the tree,
// pauses with its process mode (a pausable player falls silent while the tree is paused, an
// ALWAYS one keeps playing), and stops when it leaves the tree.
class AudioStreamPlayer : public Node {
 public:
  explicit AudioStreamPlayer(std::string name = "AudioStreamPlayer") : Node(std::move(name)) {}

  // Setting a stream stops the one playing.
  void set_stream(std::shared_ptr<const AudioStream> stream) {
    playback_.set_stream(std::move(stream));
  }
  const std::shared_ptr<const AudioStream>& get_stream() const { return playback_.stream(); }
  void set_volume_db(float db) { playback_.set_volume_db(db); }
  float get_volume_db() const { return playback_.volume_db(); }
  // Playback rate, 0.5 to 2: pitch and duration change together.
  void set_pitch_scale(float pitch) { playback_.set_pitch_scale(pitch); }
  float get_pitch_scale() const { return playback_.pitch_scale(); }
  void set_bus(std::string bus) { playback_.set_bus(std::move(bus)); }
  const std::string& get_bus() const { return playback_.bus(); }

  // Starts the stream (again) from `from_seconds`.
  void play(double from_seconds = 0.0) { playback_.play(from_seconds); }
  void stop() { playback_.stop(); }
  bool is_playing() const { return playback_.is_playing(); }
  double get_playback_position() const { return playback_.playback_position(); }

 protected:
  void notify_enter_tree() override;
  void notify_exit_tree() override;

 private:
  VoicePlayback playback_;
};

}  // namespace eng
