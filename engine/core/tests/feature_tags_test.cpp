/*
 * Compares the feature tags worked out from command line arguments and from a browser's user agent
 * with tables of expected lists. Order counts in both, since whole vectors are compared. The first
 * function falls back to the tags of the platform the test is compiled for, and the second adds a
 * mobile tag to "web" when agent and touch points call for one.
 */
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
  // An option replaces the platform's tags, and the later of two wins, even after "--". Lists are
  // trimmed and freed of duplicates: "web, web_android,web" gives web and web_android. An empty
  // list gives no tags. Without the leading dashes or the '=' an argument isn't the option, so the
  // platform's tags stay.
  const Case cases[] = {
      {{}, false, desktop},
      {{"--server"},
       true,
       [&] {
         // The server tag comes last, after the platform's own or the overriding ones.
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
    // front() on an empty vector is undefined, and the first case has no arguments.
    EXPECT_EQ(feature_tags(c.args, c.server), c.expected) << (c.args.empty() ? "" : c.args.front());
  }
}

TEST(WebFeatureTags, ComeFromTheBrowsersUserAgentAndTouchPoints) {
  using Tags = std::vector<std::string>;
  struct Case {
    const char* agent;
    int touch_points;
    Tags expected;
  };
  // Touch points decide only for an agent that calls itself a Mac: 5 make it web_ios, 0 leave it
  // plain web. The Windows agent stays web even with 10, and so does an empty agent.
  const Case cases[] = {
      {"Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 Chrome/120.0 Safari/537.36", 0, {"web"}},
      {"Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 Chrome/120.0 Mobile",
       5,
       {"web", "web_android"}},
      {"Mozilla/5.0 (iPhone; CPU iPhone OS 17_2 like Mac OS X) AppleWebKit/605.1.15",
       5,
       {"web", "web_ios"}},
      {"Mozilla/5.0 (iPad; CPU OS 16_0 like Mac OS X) AppleWebKit/605.1.15", 5, {"web", "web_ios"}},
      // An iPad's browser names itself a Mac; a real Mac has no touch screen.
      {"Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 Safari/605.1",
       5,
       {"web", "web_ios"}},
      {"Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 Safari/605.1",
       0,
       {"web"}},
      // A Windows laptop with a touch screen is no phone.
      {"Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 Chrome/120.0", 10, {"web"}},
      {"", 0, {"web"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(web_feature_tags(c.agent, c.touch_points), c.expected) << c.agent;
}

}  // namespace
}  // namespace eng
