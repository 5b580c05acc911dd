/*
 * Derives the data directory from a fixed home path and delegates persistence to an external
 * function.
 */
#include "engine/core/web_storage.h"

#include "engine/core/os.h"

extern "C" void korvane_storage_persist();

namespace eng {

std::string web_user_data_dir() { return user_data_dir_from(std::nullopt, "/home/web_user"); }

void persist_user_data() { korvane_storage_persist(); }

}  // namespace eng
