#pragma once
// AnimationPlayer: plays one clip at a time on the nodes and bones under its root node.
//
//   auto* player = model->find_child_of_type<eng::AnimationPlayer>();
//   player->get_animation("Idle")->set_loop_mode(eng::Animation::LoopMode::LINEAR);
//   player->play("Idle");
//   player->animation_finished.connect(this, [this](const std::string& name) { ... });
//   player->play("Rig|AK_Reload", 0.12);     // cross-fades from the current pose for 0.12 s
//   player->seek(0.0, true);                 // back to the start, posed at once
//
// Clips are applied once per frame in step 4, before the skeleton modifiers; the pose they
// give lasts (skeleton_3d.h). A clip started in a frame is posed at its start in that frame
// and advances from the next. play() of the clip that is already playing changes nothing;
// after the clip finished or was stopped it starts again from the start. A clip without a
// loop ends at its length (or at 0 when playing backward), stays posed there and emits
// animation_finished(name) once; a looping clip never ends. Processing follows the node:
// set_process(false), a disabled process mode or the pause freezes it where it is.
// Main thread only.

#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/animation.h"
#include "engine/core/node.h"
#include "engine/core/scene_tree.h"
#include "engine/core/signal.h"

namespace eng {

class Node3D;
class Skeleton3D;

class AnimationPlayer : public Node {
 public:
  explicit AnimationPlayer(std::string name = "AnimationPlayer");
  ~AnimationPlayer() override;

  Signal<std::string> animation_finished;

  // ---- clips, in the order added
  // Adds the clip, or replaces the one of that name in its place.
  void add_animation(std::string name, Ref<Animation> animation);
  void remove_animation(std::string_view name);
  bool has_animation(std::string_view name) const;
  // Null when there is no such clip.
  Ref<Animation> get_animation(std::string_view name) const;
  const std::vector<std::string>& get_animation_list() const { return names_; }

  // The node the track paths start from, relative to this player.
  void set_root_node(std::string path);
  const std::string& get_root_node() const { return root_node_; }

  // ---- playback
  // An empty name plays the assigned clip. A negative blend takes default_blend_time.
  void play(std::string_view name = {}, double custom_blend = -1.0, double custom_speed = 1.0);
  // Stops and goes back to the start; the pose stays as it is.
  void stop();
  bool is_playing() const { return playing_; }
  // The clip playing, or empty.
  std::string get_current_animation() const { return playing_ ? assigned_ : std::string(); }
  // The last clip played, also once it finished or stopped.
  const std::string& get_assigned_animation() const { return assigned_; }
  double get_current_animation_position() const { return position_; }
  double get_current_animation_length() const;
  // Moves the play position; with `update` the pose is applied now instead of in step 4.
  void seek(double seconds, bool update = false);

  double speed_scale = 1.0;
  double default_blend_time = 0.0;
  double get_playing_speed() const { return playing_ ? speed_scale * custom_speed_ : 0.0; }

 protected:
  void notify_enter_tree() override;
  void notify_exit_tree() override;

 private:
  struct Binding {
    int track;
    Weak<Skeleton3D> skeleton;
    Weak<Node3D> node;
    int bone = -1;
    Vector4 from;  // value when the cross-fade began
  };

  int clip_index(std::string_view name) const;
  void advance(double delta);
  void apply();
  bool bind();
  void capture_blend_start();
  Vector4 current_value(const Binding& b) const;
  void write_value(const Binding& b, const Vector4& value) const;

  std::vector<std::string> names_;
  std::vector<Ref<Animation>> clips_;
  std::string root_node_ = "..";

  std::string assigned_;
  Ref<Animation> clip_;  // the assigned clip
  std::vector<Binding> bindings_;
  std::uint64_t bound_version_ = 0;
  bool rebind_ = true;
  double position_ = 0.0;
  double custom_speed_ = 1.0;
  double direction_ = 1.0;  // -1 on the way back of a ping-pong loop
  double blend_time_ = 0.0;
  double blend_elapsed_ = 0.0;
  bool blend_pending_ = false;  // the cross-fade's start pose is taken at the next posing
  bool playing_ = false;
  bool started_ = false;  // started (or sought) this frame: posed without advancing
  HookId hook_ = 0;
};

}  // namespace eng
