#include "engine/core/feature_tags.h"

#include <gtest/gtest.h>

namespace eng {
namespace {

using Tags = std::vector<std::string>;

TEST(FeatureTagsTest, PlatformTagsAndTheirOverride) {
#if defined(__linux__)
  const Tags desktop{"pc", "linux"};
#elif defined(_WIN32)
  const Tags desktop{"pc", "windows"};
#endif
  struct Case {
    Tags args;
    bool server;
    Tags expected;
  };
  const Case cases[] = {
      {{}, false, desktop},
      {{"--server"},
       true,
       [&] {
         Tags t = desktop;
         t.push_back("dedicated_server");
         return t;
       }()},
      {{"--feature-tags=mobile"}, false, {"mobile"}},
      {{"--feature-tags=web, web_android,web"}, false, {"web", "web_android"}},
      {{"--feature-tags=mobile", "--", "--feature-tags=web,web_ios"}, false, {"web", "web_ios"}},
      {{"--feature-tags="}, false, {}},
      {{"--feature-tags=dedicated_server,mobile"}, false, {"mobile"}},  // a client never claims it
      {{"--feature-tags=mobile"}, true, {"mobile", "dedicated_server"}},
      {{"--feature-tagsmobile", "feature-tags=mobile"}, false, desktop},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(feature_tags(c.args, c.server), c.expected) << (c.args.empty() ? "" : c.args.front());
  }
}

}  // namespace
}  // namespace eng
