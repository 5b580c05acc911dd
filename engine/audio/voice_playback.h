#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/audio/audio_server.h"
#include "engine/audio/positional_gain.h"
#include "engine/core/scene_tree.h"

namespace eng {

class Node;

// What the plain and the positional player share: a voice of the process's AudioServer
// while the node is in the tree, its settings, and a per-frame hook that pauses the voice
// with the node and refreshes its gain. Without a server every call does nothing.
class VoicePlayback {
 public:
  // `spatial` gives the positional share of the gain; none for a plain voice.
  explicit VoicePlayback(std::function<StereoGain()> spatial = {}) : spatial_(std::move(spatial)) {}

  void enter_tree(Node& node, SceneTree& tree);
  void exit_tree();

  // Stops: a new stream starts only with the next play.
  void set_stream(std::shared_ptr<const AudioStream> stream);
  const std::shared_ptr<const AudioStream>& stream() const { return stream_; }
  void set_volume_db(float db);
  float volume_db() const { return volume_db_; }
  // Clamped to 0.5 .. 2.
  void set_pitch_scale(float pitch);
  float pitch_scale() const { return pitch_scale_; }
  // An unknown bus plays on Master.
  void set_bus(std::string bus);
  const std::string& bus() const { return bus_; }

  void play(double from_seconds);
  void stop() { voice_.stop(); }
  bool is_playing() const { return voice_.is_playing(); }
  double playback_position() const { return voice_.playback_position(); }

  // Pauses the voice with the node and sends the gain when either changed.
  void update();

 private:
  void apply_bus();

  std::function<StereoGain()> spatial_;
  Node* node_ = nullptr;
  SceneTree* tree_ = nullptr;
  HookId hook_ = 0;
  AudioVoice voice_;
  std::shared_ptr<const AudioStream> stream_;
  float volume_db_ = 0.0f;
  float pitch_scale_ = 1.0f;
  std::string bus_ = "Master";
  // What the voice was last told, so an unchanged frame costs no lock.
  StereoGain sent_gain_{-1.0f, -1.0f};
  bool sent_paused_ = false;
};

}  // namespace eng
