/*
 * Plays through the same tree hooks as the plain player, with a callback that supplies the gain
 * from the current camera. The viewport is looked up on entry, before playback starts using it,
 * and dropped on exit once playback has let go.
 */
#include "engine/audio/audio_stream_player_3d.h"

#include "engine/scene3d/camera_3d.h"
#include "engine/scene3d/viewport.h"

namespace eng {

AudioStreamPlayer3D::AudioStreamPlayer3D(std::string name)
    : Node3D(std::move(name)), playback_([this] { return spatial_gain(); }) {}

StereoGain AudioStreamPlayer3D::spatial_gain() const {
  // Keeps its default when the viewport is gone or has no camera.
  Transform3D listener;
  if (const Viewport* viewport = viewport_.get()) {
    if (const Camera3D* camera = viewport->get_camera_3d())
      listener = camera->get_global_transform();
  }
  return positional_gain(listener, get_global_position(), unit_size_, max_distance_);
}

void AudioStreamPlayer3D::notify_enter_tree() {
  Node3D::notify_enter_tree();
  viewport_ = Viewport::find_for(this);
  playback_.enter_tree(*this, *get_tree());
}

void AudioStreamPlayer3D::notify_exit_tree() {
  playback_.exit_tree();
  viewport_.reset();
  Node3D::notify_exit_tree();
}

}  // namespace eng
