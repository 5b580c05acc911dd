/*
 * Turns a request for a source node into a live navigation mesh by way of two coroutines.
 * build_for() numbers the request and starts _run_request(), which takes the mesh from _cache or
 * starts _bake() and sleeps on _bake_finished. They share _cache and _under_way, both keyed by
 * instance id, so requests for one source wait on a single bake. After each wait a request checks
 * that it is still the newest and that the node is in the tree.
 */
#include "scripts/arena_navigation.h"

#include <chrono>

#include "engine/core/log.h"
#include "engine/core/scene_tree.h"
#include "engine/core/text.h"
#include "engine/nav/navigation_map.h"
#include "engine/nav/navigation_mesh_generator.h"
#include "scripts/arena.h"

namespace {

// The source's name in the log: its arena's title when it is an arena's child.
std::string source_title(const eng::Node& source) {
  if (const auto* arena = dynamic_cast<const Arena*>(source.get_parent())) return arena->title;
  return source.get_name();
}

}  // namespace

eng::Ref<eng::NavigationMesh> ArenaBakeSettings::make_bake_mesh() const {
  auto mesh = eng::make_ref<eng::NavigationMesh>();
  mesh->geometry_collision_mask = geometry_mask;
  mesh->cell_size = cell_size;
  mesh->cell_height = cell_height;
  mesh->agent_radius = agent_radius;
  mesh->agent_height = agent_height;
  mesh->agent_max_climb = agent_max_climb;
  mesh->agent_max_slope = agent_max_slope;
  return mesh;
}

ArenaNavigation::ArenaNavigation(std::string name) : eng::NavigationRegion3D(std::move(name)) {}

eng::Ref<eng::NavigationMesh> ArenaNavigation::get_cached_mesh(const eng::Node* of) const {
  if (!of) return nullptr;
  const auto it = _cache.find(of->get_instance_id());
  return it == _cache.end() ? nullptr : it->second;
}

void ArenaNavigation::_enter_tree() {
  map_ready = false;
  if (eng::NavigationMap* map = get_navigation_map()) {
    map->set_cell_size(cell_size);
    map->set_cell_height(cell_height);
  }
  // The scene's own source is asked for at the end of the frame, but a request made during
  // that frame (the game's start-up activating the profile's arena) is the one that counts.
  _request_at_enter = _request;
  if (source)
    get_tree()->call_deferred(this, [this] {
      if (_request == _request_at_enter && is_inside_tree()) build_for(source.get());
    });
}

void ArenaNavigation::_exit_tree() { map_ready = false; }

void ArenaNavigation::build_for(eng::Node3D* new_source) {
  // Raising the number first makes older coroutines stale: if request 4 is waiting when 5 arrives,
  // _is_current(4) turns false and 4 stops when it next wakes.
  const int request = ++_request;
  source = new_source;
  map_ready = false;
  _run_request(request, new_source);
}

eng::Task<> ArenaNavigation::_run_request(int request, eng::Weak<eng::Node3D> new_source) {
  eng::Node3D* target = new_source.get();
  if (!target) {
    set_navigation_mesh(nullptr);
    co_return;
  }
  const eng::ObjectId key = target->get_instance_id();
  // A loop, because _bake_finished fires for whichever source is done; a woken request must look
  // for its own key again.
  while (!_cache.contains(key)) {
    if (!_under_way.contains(key)) {
      if (!new_source) co_return;  // freed before its bake could start
      _bake(new_source);
    }
    co_await _bake_finished;
    if (!_is_current(request)) co_return;
  }
  if (request != _request) co_return;

  eng::NavigationMap* map = get_navigation_map();
  // Noted before the mesh is handed over, so that a higher number later shows the map has moved on
  // since.
  const std::uint64_t noted = map ? map->get_iteration_id() : 0;
  set_navigation_mesh(_cache[key]);
  for (int step = 0; step < MAP_WAIT_STEPS; ++step) {
    co_await eng::next_physics_frame();
    if (!_is_current(request)) co_return;
    map = get_navigation_map();
    if (map && map->get_iteration_id() > noted) break;
  }
  map_ready = true;
  baked.emit();
}

eng::Task<> ArenaNavigation::_bake(eng::Weak<eng::Node3D> bake_source) {
  const eng::Node3D* target = bake_source.get();
  // Key and title are copied before the first wait, since the node may be freed while the worker
  // runs.
  const eng::ObjectId key = target->get_instance_id();
  const std::string title = source_title(*target);
  _under_way.insert(key);

  const eng::Ref<eng::NavigationMesh> settings = make_bake_mesh();
  const auto started = std::chrono::steady_clock::now();
  eng::NavigationMeshSourceGeometryData geometry;
  eng::parse_source_geometry(*settings, target, geometry);
  const auto collected = std::chrono::steady_clock::now() - started;
  eng::NavigationBake bake = eng::bake_navigation_mesh_async(*settings, std::move(geometry));

  do {
    co_await eng::next_frame();
    if (!is_inside_tree()) {
      // Dropping the handle stops the worker; a later request bakes this source anew.
      _under_way.erase(key);
      _bake_finished.emit();
      co_return;
    }
  } while (!bake.is_done());

  _under_way.erase(key);
  const eng::Ref<eng::NavigationMesh> mesh = bake.get_mesh();
  // Stored before the signal below: a woken request that found its key in neither container would
  // start a second bake.
  _cache[key] = mesh;
  const auto collected_usec =
      std::chrono::duration_cast<std::chrono::microseconds>(collected).count();
  // Collecting plus baking, without the waits between frames; 1500 and 2600 microseconds give 4
  // ms, as the division drops the rest.
  const auto took = (collected_usec + bake.get_bake_usec()) / 1000;
  eng::log_info(eng::sprintf("ArenaNavigation: сетка «%s» построена за %d мс — %d полигонов.",
                             title, static_cast<int>(took), mesh->get_polygon_count()));
  _bake_finished.emit();
}
