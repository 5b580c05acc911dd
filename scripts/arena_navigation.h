#pragma once
// ArenaNavigation: the navigation region of the main scene. It bakes the navigation mesh of
// the active arena's "Map" (its static colliders) in the background, keeps every baked mesh
// for the run so that returning to an arena bakes nothing, puts the active arena's mesh into
// the region and raises the class-wide map_ready once the navigation map has taken it.
//
//   navigation->build_for(arena->get_map());   // at every arena activation; returns at once
//   if (ArenaNavigation::map_ready) ...        // the enemies, without a reference to the node
//
// Requests are numbered; the newest wins and older ones never raise the flag. One bake runs
// per source; bakes of different sources may overlap, and an overtaken request's bake still
// reaches the cache. Leaving the tree clears the flag and abandons running bakes (nothing is
// kept of them). With `source` set before it enters the tree, the node requests it at the end
// of that frame, unless a request came first. Main thread only.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "engine/core/object.h"
#include "engine/core/signal.h"
#include "engine/core/task.h"
#include "engine/nav/navigation_mesh.h"
#include "engine/nav/navigation_region_3d.h"

// The bake settings of every arena mesh, kept apart so that code baking arenas without this
// node (the match rooms) bakes with the same values: ArenaBakeSettings().make_bake_mesh().
struct ArenaBakeSettings {
  std::uint32_t geometry_mask = 1;  // layers whose static colliders are baked
  // Точность сетки
  float cell_size = 0.15f;   // m, 0.05 to 1
  float cell_height = 0.1f;  // m, 0.05 to 1
  // Агент (робот)
  float agent_radius = 0.45f;     // m, 0 to 2
  float agent_height = 1.9f;      // m, 0.5 to 5
  float agent_max_climb = 0.4f;   // m, 0 to 2
  float agent_max_slope = 46.0f;  // degrees, 0 to 89

  // A new navigation mesh carrying these settings, ready to bake into.
  eng::Ref<eng::NavigationMesh> make_bake_mesh() const;
};

class ArenaNavigation : public eng::NavigationRegion3D, public ArenaBakeSettings {
 public:
  static constexpr int MAP_WAIT_STEPS = 120;  // physics steps, 2 s

  // True only while the latest request's mesh is in the region and the map has taken it
  // (or MAP_WAIT_STEPS have passed). One flag for the whole program.
  static inline bool map_ready = false;
  static void reset_for_tests() { map_ready = false; }

  explicit ArenaNavigation(std::string name = "ArenaNavigation");

  // The node baked at start, when set before entering the tree; the latest request's after.
  eng::Weak<eng::Node3D> source;

  // Emitted when a request's mesh is in use.
  eng::Signal<> baked;

  // Makes the navigation of `new_source` (an arena's "Map") current; null empties the region.
  void build_for(eng::Node3D* new_source);

  // The number of requests so far.
  int get_request_count() const { return _request; }
  // The finished mesh of a source, or null.
  eng::Ref<eng::NavigationMesh> get_cached_mesh(const eng::Node* source) const;

 protected:
  void _enter_tree() override;
  void _exit_tree() override;

 private:
  eng::Task<> _run_request(int request, eng::Weak<eng::Node3D> new_source);
  eng::Task<> _bake(eng::Weak<eng::Node3D> bake_source);
  bool _is_current(int request) const { return request == _request && is_inside_tree(); }

  int _request = 0;
  int _request_at_enter = 0;
  std::unordered_map<eng::ObjectId, eng::Ref<eng::NavigationMesh>> _cache;
  std::unordered_set<eng::ObjectId> _under_way;
  // After every finished (or abandoned) bake: wakes the waiting requests.
  eng::Signal<> _bake_finished;
};
