/*
 * Works out the feature tags of a run from the compile target, the command line and the build
 * kind, and separately those of a web page from its browser's user agent. In feature_tags the
 * later sources override the earlier ones.
 */
#include "engine/core/feature_tags.h"

#include <algorithm>
#include <cctype>

namespace eng {

namespace {

// The order of the tests matters: Android compilers define __linux__ too, so __ANDROID__ must come
// first.
std::vector<std::string> platform_tags() {
#if defined(__EMSCRIPTEN__)
  return {"web"};
#elif defined(__ANDROID__)
  return {"mobile"};
#elif defined(_WIN32)
  return {"pc", "windows"};
#elif defined(__linux__)
  return {"pc", "linux"};
#else
  return {"pc"};
#endif
}

// Trims spaces, drops empty entries and keeps the first of duplicates: "a, b,,a" gives a, b.
std::vector<std::string> split_tags(std::string_view list) {
  std::vector<std::string> tags;
  while (!list.empty()) {
    const std::size_t comma = list.find(',');
    std::string_view tag = list.substr(0, comma);
    while (!tag.empty() && tag.front() == ' ') tag.remove_prefix(1);
    while (!tag.empty() && tag.back() == ' ') tag.remove_suffix(1);
    if (!tag.empty() && std::find(tags.begin(), tags.end(), tag) == tags.end())
      tags.emplace_back(tag);
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return tags;
}

// Matches a substring regardless of case, not a whole word. The unsigned char casts keep tolower
// defined for bytes above 127.
bool contains_word(std::string_view text, std::string_view word) {
  const auto it =
      std::search(text.begin(), text.end(), word.begin(), word.end(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) ==
               std::tolower(static_cast<unsigned char>(b));
      });
  return it != text.end();
}

}  // namespace

std::vector<std::string> web_feature_tags(std::string_view user_agent, int max_touch_points) {
  std::vector<std::string> tags{"web"};
  // iPads can report a Macintosh user agent, so more than one touch point tells them from a Mac.
  if (contains_word(user_agent, "android")) {
    tags.emplace_back("web_android");
  } else if (contains_word(user_agent, "iphone") || contains_word(user_agent, "ipad") ||
             contains_word(user_agent, "ipod") ||
             (contains_word(user_agent, "macintosh") && max_touch_points > 1)) {
    tags.emplace_back("web_ios");
  }
  return tags;
}

std::vector<std::string> feature_tags(std::span<const std::string> args,
                                      bool dedicated_server_build) {
  std::vector<std::string> tags = platform_tags();
  for (const std::string& arg : args) {
    // Replaces the platform tags rather than adding to them; the last such argument wins.
    if (arg.starts_with(kFeatureTagsFlag))
      tags = split_tags(std::string_view(arg).substr(kFeatureTagsFlag.size()));
  }
  // Erased before it is added, so only the build flag decides this tag and it appears at most
  // once.
  std::erase(tags, "dedicated_server");
  if (dedicated_server_build) tags.emplace_back("dedicated_server");
  return tags;
}

}  // namespace eng
