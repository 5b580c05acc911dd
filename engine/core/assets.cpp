/*
 * Builds asset paths below a root that is chosen on the first call and then kept, so later changes
 * to the environment have no effect.
 */
#include "engine/core/assets.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace eng {

std::string asset_path(std::string_view relative) {
  static const std::string root = [] {
    // A variable that is set but empty counts as unset.
    if (const char* env = std::getenv("KORVANE_ASSET_ROOT"); env && *env) return std::string(env);
#if defined(__EMSCRIPTEN__)
    return std::string("/assets");  // where the page's data package unpacks
#else
    char exe[4096];
    // readlink adds no terminating zero, so the string is built from the returned length.
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    if (n > 0) {
      std::string dir(exe, static_cast<size_t>(n));
      dir.resize(dir.rfind('/'));
      const std::string beside = dir + "/assets";
      if (std::filesystem::is_directory(beside)) return beside;
    }
    return std::string(KORVANE_ASSET_DIR);
#endif
  }();
  return root + "/" + std::string(relative);
}

}  // namespace eng
