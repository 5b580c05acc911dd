#include "engine/audio/voice_playback.h"

#include <algorithm>

#include "engine/core/math.h"
#include "engine/core/node.h"

namespace eng {
namespace {

// After animation and skeleton modifiers, so a positional voice hears this frame's camera.
constexpr int kHookOrder = 1000;

}  // namespace

void VoicePlayback::enter_tree(Node& node, SceneTree& tree) {
  node_ = &node;
  tree_ = &tree;
  if (AudioServer* server = AudioServer::get()) {
    voice_ = AudioVoice(*server);
    voice_.set_pitch_scale(pitch_scale_);
    apply_bus();
    sent_gain_ = {-1.0f, -1.0f};
    sent_paused_ = false;
  }
  // The hook runs while the tree is paused too: that is how a pausable voice learns of it.
  hook_ = tree.add_hook(
      FrameHook::POST_PROCESS, kHookOrder, [this](double) { update(); }, &node);
}

void VoicePlayback::exit_tree() {
  if (tree_) tree_->remove_hook(hook_);
  voice_ = AudioVoice();  // stops and frees the slot
  tree_ = nullptr;
  node_ = nullptr;
  hook_ = 0;
}

void VoicePlayback::set_stream(std::shared_ptr<const AudioStream> stream) {
  voice_.stop();
  stream_ = std::move(stream);
}

void VoicePlayback::set_volume_db(float db) {
  volume_db_ = db;
  update();
}

void VoicePlayback::set_pitch_scale(float pitch) {
  pitch_scale_ = std::clamp(pitch, 0.5f, 2.0f);
  voice_.set_pitch_scale(pitch_scale_);
}

void VoicePlayback::set_bus(std::string bus) {
  bus_ = std::move(bus);
  apply_bus();
}

void VoicePlayback::apply_bus() {
  if (AudioServer* server = AudioServer::get(); server && voice_.valid()) {
    voice_.set_bus(std::max(server->get_bus_index(bus_), 0));
  }
}

void VoicePlayback::play(double from_seconds) {
  if (!stream_ || !voice_.valid()) return;
  update();  // the first block already has this frame's gain
  voice_.play(stream_, from_seconds);
}

void VoicePlayback::update() {
  if (!voice_.valid()) return;
  const bool paused = !node_->can_process();
  if (paused != sent_paused_) {
    voice_.set_paused(paused);
    sent_paused_ = paused;
  }
  const float level = db_to_linear(volume_db_);
  const StereoGain spatial = spatial_ ? spatial_() : StereoGain{1.0f, 1.0f};
  const StereoGain gain{level * spatial.left, level * spatial.right};
  if (gain.left != sent_gain_.left || gain.right != sent_gain_.right) {
    voice_.set_gain(gain.left, gain.right);
    sent_gain_ = gain;
  }
}

}  // namespace eng
