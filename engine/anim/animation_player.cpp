/*
 * Turns the assigned clip and a play position into values written to nodes and bones. play() only
 * sets state; the frame hook calls advance(), which moves position_ and then calls apply().
 * apply() resolves track paths into bindings_ when they are stale, captures the start of a
 * cross-fade, samples the clip and writes the results. names_ and clips_ are parallel lists. Only
 * play() sets playing_, after clip_ is set, so advance() can use clip_ without a null check.
 */
#include "engine/anim/animation_player.h"

#include <algorithm>

#include "engine/anim/skeleton_3d.h"
#include "engine/core/log.h"
#include "engine/core/node3d.h"
#include "engine/core/text.h"

namespace eng {

namespace {
Vector4 from_quat(const Quaternion& q) { return {q.x, q.y, q.z, q.w}; }
Quaternion to_quat(const Vector4& v) { return Quaternion(v.w, v.x, v.y, v.z); }
}  // namespace

AnimationPlayer::AnimationPlayer(std::string name) : Node(std::move(name)) {}

AnimationPlayer::~AnimationPlayer() = default;

// ---------------------------------------------------------------------------------------
// Clips

int AnimationPlayer::clip_index(std::string_view name) const {
  const auto it = std::find(names_.begin(), names_.end(), name);
  return it == names_.end() ? -1 : static_cast<int>(it - names_.begin());
}

void AnimationPlayer::add_animation(std::string name, Ref<Animation> animation) {
  if (!animation) return;
  if (name == assigned_) {
    clip_ = animation;
    // Each clip counts versions from 1 on its own, so two clips with three tracks can both be at
    // 4, and the version check in apply() would miss the swap.
    rebind_ = true;
  }
  const int index = clip_index(name);
  if (index >= 0) {
    clips_[index] = std::move(animation);
    return;
  }
  names_.push_back(std::move(name));
  clips_.push_back(std::move(animation));
}

void AnimationPlayer::remove_animation(std::string_view name) {
  const int index = clip_index(name);
  if (index < 0) return;
  if (name == assigned_) {
    // Playback has to end before clip_ becomes null, because advance() reads clip_ unchecked.
    stop();
    assigned_.clear();
    clip_.reset();
    bindings_.clear();
  }
  names_.erase(names_.begin() + index);
  clips_.erase(clips_.begin() + index);
}

bool AnimationPlayer::has_animation(std::string_view name) const { return clip_index(name) >= 0; }

Ref<Animation> AnimationPlayer::get_animation(std::string_view name) const {
  const int index = clip_index(name);
  return index < 0 ? nullptr : clips_[index];
}

void AnimationPlayer::set_root_node(std::string path) {
  root_node_ = std::move(path);
  rebind_ = true;
}

// ---------------------------------------------------------------------------------------
// Playback

void AnimationPlayer::play(std::string_view name, double custom_blend, double custom_speed) {
  const std::string wanted(name.empty() ? std::string_view(assigned_) : name);
  const int index = clip_index(wanted);
  if (index < 0) {
    log_error(sprintf("AnimationPlayer: no animation \"%s\".", wanted));
    return;
  }
  if (playing_ && wanted == assigned_) return;
  if (wanted != assigned_ || clip_ != clips_[index]) {
    assigned_ = wanted;
    clip_ = clips_[index];
    rebind_ = true;
  }
  custom_speed_ = custom_speed;
  direction_ = 1.0;
  // Backward playback starts at the end: with speed_scale 1 and custom_speed -1, a clip of 2 s
  // begins at 2.
  position_ = speed_scale * custom_speed < 0.0 ? clip_->get_length() : 0.0;
  const double blend = custom_blend < 0.0 ? default_blend_time : custom_blend;
  blend_time_ = blend > 0.0 ? blend : 0.0;
  blend_elapsed_ = 0.0;
  // The start pose is not read here because bindings_ may still belong to the previous clip;
  // apply() captures it after binding. A fade begun during another one therefore starts from the
  // mixed pose.
  blend_pending_ = blend_time_ > 0.0;
  playing_ = true;
  started_ = true;
}

void AnimationPlayer::stop() {
  playing_ = false;
  started_ = false;
  position_ = 0.0;
  direction_ = 1.0;
  blend_time_ = 0.0;
  blend_pending_ = false;
}

double AnimationPlayer::get_current_animation_length() const {
  return clip_ ? clip_->get_length() : 0.0;
}

void AnimationPlayer::seek(double seconds, bool update) {
  if (!clip_) return;
  const double length = clip_->get_length();
  // Only positions outside a looping clip wrap: with a length of 2 s, -0.5 becomes 1.5 and 4.5
  // becomes 0.5, while 2 stays at the end. Without a loop the clamp below holds the position at
  // the nearer end.
  if (clip_->get_loop_mode() != Animation::LoopMode::NONE && length > 0.0 &&
      (seconds < 0.0 || seconds > length))
    seconds = fposmod(seconds, length);
  position_ = std::clamp(seconds, 0.0, length);
  started_ = true;
  if (update) apply();
}

// ---------------------------------------------------------------------------------------
// The frame

void AnimationPlayer::notify_enter_tree() {
  Node::notify_enter_tree();
  hook_ = get_tree()->add_hook(
      FrameHook::POST_PROCESS, HOOK_ORDER_ANIMATION,
      [this](double delta) {
        if (playing_ && is_processing() && can_process()) advance(delta);
      },
      this);
}

void AnimationPlayer::notify_exit_tree() {
  // The hook's function captures this, so the hook must not outlive the player's time in the tree.
  get_tree()->remove_hook(hook_);
  hook_ = 0;
  Node::notify_exit_tree();
}

void AnimationPlayer::advance(double delta) {
  bool finished = false;
  if (!started_) {
    // Fades run on unscaled time, so playback speed does not change their duration.
    blend_elapsed_ += delta;
    const double length = clip_->get_length();
    double step = delta * speed_scale * custom_speed_ * direction_;
    switch (clip_->get_loop_mode()) {
      case Animation::LoopMode::NONE:
        position_ += step;
        if (step > 0.0 && position_ >= length) {
          position_ = length;
          finished = true;
        } else if (step < 0.0 && position_ <= 0.0) {
          position_ = 0.0;
          finished = true;
        }
        break;
      case Animation::LoopMode::LINEAR:
        position_ = length > 0.0 ? fposmod(position_ + step, length) : 0.0;
        break;
      case Animation::LoopMode::PINGPONG:
        if (length <= 0.0) {
          position_ = 0.0;
          break;
        }
        // A round trip of 2 * length returns to the same place and direction, so whole trips are
        // dropped and the loop below stays short even after a huge step. With length 2, position
        // 1.5 and step 1, the position 2.5 reflects to 1.5 and direction_ flips.
        position_ += std::fmod(step, 2.0 * length);
        while (position_ > length || position_ < 0.0) {  // bounce off either end
          position_ = position_ > length ? 2.0 * length - position_ : -position_;
          direction_ = -direction_;
        }
        break;
    }
  }
  started_ = false;
  // The end pose is written here, since the hook stops calling advance() once playing_ is false.
  apply();
  if (finished) {
    playing_ = false;
    const std::string name = assigned_;
    animation_finished.emit(name);  // last: a handler may play another clip
  }
}

bool AnimationPlayer::bind() {
  bindings_.clear();
  rebind_ = false;
  bound_version_ = clip_->get_version();
  const Node* root = get_node(root_node_);
  if (!root) return false;
  for (int t = 0; t < clip_->get_track_count(); ++t) {
    const std::string& path = clip_->track_get_path(t);
    const std::size_t colon = path.find(':');
    // Without a colon, substr keeps the whole path. "Skeleton3D:RightArm" gives the node
    // "Skeleton3D" and the bone "RightArm"; ":RightArm" looks for the bone on the root itself.
    const std::string_view node_path = std::string_view(path).substr(0, colon);
    Node* node = node_path.empty() ? const_cast<Node*>(root) : root->get_node(node_path);
    Binding b{t, {}, {}, -1, {}};
    if (colon != std::string::npos) {
      auto* skeleton = dynamic_cast<Skeleton3D*>(node);
      b.bone = skeleton ? skeleton->find_bone(std::string_view(path).substr(colon + 1)) : -1;
      // A track without a target is skipped, so bindings_ can be shorter than the track list;
      // b.track keeps the track's own index.
      if (b.bone < 0) continue;
      b.skeleton = skeleton;
    } else {
      auto* target = dynamic_cast<Node3D*>(node);
      if (!target) continue;
      b.node = target;
    }
    bindings_.push_back(std::move(b));
  }
  return true;
}

// Returns the layout the keys use, with a rotation as x, y, z, w, so apply() can mix it with a
// sampled value. A binding whose target is gone gives zeros, which apply() does not write.
Vector4 AnimationPlayer::current_value(const Binding& b) const {
  const Animation::TrackType type = clip_->track_get_type(b.track);
  if (const Skeleton3D* s = b.skeleton.get()) {
    const BonePose& p = s->get_bone_animated_pose(b.bone);
    if (type == Animation::TrackType::ROTATION) return from_quat(p.rotation);
    return Vector4(type == Animation::TrackType::POSITION ? p.position : p.scale, 0.0f);
  }
  if (const Node3D* n = b.node.get()) {
    if (type == Animation::TrackType::ROTATION) return from_quat(n->get_quaternion());
    return Vector4(type == Animation::TrackType::POSITION ? n->get_position() : n->get_scale(),
                   0.0f);
  }
  return {};
}

void AnimationPlayer::write_value(const Binding& b, const Vector4& v) const {
  const Animation::TrackType type = clip_->track_get_type(b.track);
  if (Skeleton3D* s = b.skeleton.get()) {
    switch (type) {
      case Animation::TrackType::POSITION:
        s->set_bone_pose_position(b.bone, Vector3(v));
        break;
      case Animation::TrackType::ROTATION:
        s->set_bone_pose_rotation(b.bone, to_quat(v));
        break;
      case Animation::TrackType::SCALE:
        s->set_bone_pose_scale(b.bone, Vector3(v));
        break;
    }
  } else if (Node3D* n = b.node.get()) {
    switch (type) {
      case Animation::TrackType::POSITION:
        n->set_position(Vector3(v));
        break;
      case Animation::TrackType::ROTATION:
        n->set_quaternion(to_quat(v));
        break;
      case Animation::TrackType::SCALE:
        n->set_scale(Vector3(v));
        break;
    }
  }
}

void AnimationPlayer::capture_blend_start() {
  for (Binding& b : bindings_) b.from = current_value(b);
}

void AnimationPlayer::apply() {
  if (!clip_) return;
  if (rebind_ || clip_->get_version() != bound_version_) bind();
  if (blend_pending_) {
    capture_blend_start();
    blend_pending_ = false;
  }
  float w = 1.0f;
  if (blend_time_ > 0.0) {
    // The first posing after play() has 0 elapsed, so w is 0 and the captured pose is written
    // back. In a fade of 0.12 s, w is 0.25 after 0.03 s.
    w = static_cast<float>(std::min(blend_elapsed_ / blend_time_, 1.0));
    if (w >= 1.0f) blend_time_ = 0.0;
  }
  for (const Binding& b : bindings_) {
    if (!b.skeleton.get() && !b.node.get()) {
      rebind_ = true;  // a target went away: look the paths up again next time
      continue;
    }
    Vector4 v;
    if (clip_->track_get_type(b.track) == Animation::TrackType::ROTATION) {
      const Quaternion q = clip_->rotation_track_interpolate(b.track, position_);
      v = from_quat(w < 1.0f ? slerp(to_quat(b.from), q, w) : q);
    } else {
      const Vector3 p = clip_->position_track_interpolate(b.track, position_);
      v = Vector4(w < 1.0f ? lerp(Vector3(b.from), p, w) : p, 0.0f);
    }
    write_value(b, v);
  }
}

}  // namespace eng
