#pragma once
// QueryMeter: how often one kind of query ran and how long it took in all, for a caller that
// profiles its share of a service (PhysicsSpace::set_ray_meter, NavigationMap::set_query_meters).
// A service times its queries only while a meter is set, so an unmetered query costs one test.
//
//   eng::QueryMeter rays;
//   space->set_ray_meter(&rays);
//   ...                                   // rays.calls, rays.time
//   space->set_ray_meter(nullptr);        // before the meter goes
//
// Main thread only.

#include <chrono>
#include <cstdint>

namespace eng {

struct QueryMeter {
  std::uint64_t calls = 0;
  std::chrono::nanoseconds time{0};
};

// Adds one call and its duration to a meter, when there is one, as the scope ends.
class MeteredQuery {
 public:
  explicit MeteredQuery(QueryMeter* meter) : meter_(meter) {
    if (meter_) started_ = std::chrono::steady_clock::now();
  }
  ~MeteredQuery() {
    if (!meter_) return;
    ++meter_->calls;
    meter_->time += std::chrono::steady_clock::now() - started_;
  }
  MeteredQuery(const MeteredQuery&) = delete;
  MeteredQuery& operator=(const MeteredQuery&) = delete;

 private:
  QueryMeter* meter_;
  std::chrono::steady_clock::time_point started_{};
};

}  // namespace eng
