/*
 * Attaches the voice after the base class has entered the tree and detaches it before the base
 * leaves.
 */
#include "engine/audio/audio_stream_player.h"

namespace eng {

void AudioStreamPlayer::notify_enter_tree() {
  Node::notify_enter_tree();
  playback_.enter_tree(*this, *get_tree());
}

void AudioStreamPlayer::notify_exit_tree() {
  playback_.exit_tree();
  Node::notify_exit_tree();
}

}  // namespace eng
