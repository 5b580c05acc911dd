#include "engine/audio/audio_stream_player_3d.h"

namespace eng {

AudioStreamPlayer3D::AudioStreamPlayer3D(std::string name)
    : Node3D(std::move(name)), playback_([this] {
        return positional_gain(AudioListener::transform(), get_global_position(), unit_size_, max_distance_);
      }) {}

void AudioStreamPlayer3D::notify_enter_tree() {
  Node3D::notify_enter_tree();
  playback_.enter_tree(*this, *get_tree());
}

void AudioStreamPlayer3D::notify_exit_tree() {
  playback_.exit_tree();
  Node3D::notify_exit_tree();
}

}  // namespace eng
