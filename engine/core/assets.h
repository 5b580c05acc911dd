#pragma once
// Where the run-time files (generated models and textures, fonts) are read from.

#include <string>
#include <string_view>

namespace eng {

// Path of a file under the run-time asset root: KORVANE_ASSET_ROOT when set, else the assets
// folder beside the executable, else the build tree's asset folder. The root is found once.
std::string asset_path(std::string_view relative);

}  // namespace eng
