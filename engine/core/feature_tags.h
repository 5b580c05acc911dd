#pragma once
// Feature tags: what the build is and where it runs. "dedicated_server" for the server build;
// "pc" with "linux" or "windows" on a desktop; "web" in a browser (with "web_android" or
// "web_ios" on a phone's browser); "mobile" on a phone or tablet.

#include <span>
#include <string>
#include <vector>

namespace eng {

// The command-line flag that replaces the platform's tags, to take the touch and phone paths
// on a desktop: --feature-tags=mobile,web_android (an empty list removes them all).
inline constexpr std::string_view kFeatureTagsFlag = "--feature-tags=";

// The platform's tags, replaced by those of the flag when `args` hold it (the last one wins).
// The build's "dedicated_server" is kept either way: it says what the program is, not where.
std::vector<std::string> feature_tags(std::span<const std::string> args,
                                      bool dedicated_server_build);

// The tags of a browser from its user agent and its number of touch points: "web", with
// "web_android" on Android and "web_ios" on iPhones, iPods and iPads (an iPad's browser
// names itself a Macintosh but has a touch screen).
std::vector<std::string> web_feature_tags(std::string_view user_agent, int max_touch_points);

}  // namespace eng
