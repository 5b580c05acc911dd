#include "engine/core/feature_tags.h"

#include <algorithm>

namespace eng {

namespace {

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

}  // namespace

std::vector<std::string> feature_tags(std::span<const std::string> args,
                                      bool dedicated_server_build) {
  std::vector<std::string> tags = platform_tags();
  for (const std::string& arg : args) {
    if (arg.starts_with(kFeatureTagsFlag))
      tags = split_tags(std::string_view(arg).substr(kFeatureTagsFlag.size()));
  }
  std::erase(tags, "dedicated_server");
  if (dedicated_server_build) tags.emplace_back("dedicated_server");
  return tags;
}

}  // namespace eng
