#include <gtest/gtest.h>

#include "engine/gl/frame_plan.h"
#include "engine/scene3d/primitive_meshes.h"

namespace eng::gl {
namespace {

TEST(FramePlanTest, Builds) {
  RenderFrame frame;
  frame.output_size = {64, 64};
  FramePlan plan;
  plan_frame(frame, plan);
  EXPECT_TRUE(plan.objects.empty());
}

}  // namespace
}  // namespace eng::gl
