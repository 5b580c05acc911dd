/*
 * Writes generated files below one root folder and keeps the outcome of the whole run. PNG images
 * are encoded in memory first, then take the same path as raw bytes. Each failure is logged and
 * clears a flag that nothing here sets again, though later writes are still attempted.
 */
#include "tools/assetgen/asset_output.h"

#include <fstream>
#include <system_error>

#include "engine/core/log.h"
#include "engine/scene3d/image.h"

namespace assetgen {

void AssetOutput::fail(const std::string& reason) {
  eng::log_error("assetgen: " + reason);
  ok_ = false;
}

bool AssetOutput::write_bytes(const std::string& relative_path,
                              std::span<const std::uint8_t> bytes) {
  const std::filesystem::path target = root_ / relative_path;
  std::error_code ec;
  std::filesystem::create_directories(target.parent_path(), ec);
  if (ec) {
    fail("cannot create " + target.parent_path().string() + ": " + ec.message());
    return false;
  }
  std::filesystem::path temp = target;
  // Appended to the full name, so "noise.png" becomes "noise.png.part" in the same folder and the
  // rename stays within one directory.
  temp += ".part";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      fail("cannot write " + temp.string());
      return false;
    }
  }
  std::filesystem::rename(temp, target, ec);
  if (ec) {
    fail("cannot rename " + temp.string() + ": " + ec.message());
    return false;
  }
  // Reached only after the rename, so failed files are not listed; a path written twice appears
  // twice.
  written_.push_back(relative_path);
  return true;
}

bool AssetOutput::write_png(const std::string& relative_path, const eng::Image& image) {
  const std::vector<std::uint8_t> png = image.save_png_to_buffer();
  if (png.empty()) {
    fail("cannot encode " + relative_path);
    return false;
  }
  return write_bytes(relative_path, png);
}

}  // namespace assetgen
