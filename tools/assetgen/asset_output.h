#pragma once
// Where one generation run writes: paths are relative to the asset root ("textures/noise.png").
// Every file goes to a temporary name first and is renamed into place, so a run that stops
// half-way never leaves a torn file that a later build would take for finished.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace eng {
class Image;
}

namespace assetgen {

class AssetOutput {
 public:
  explicit AssetOutput(std::filesystem::path root) : root_(std::move(root)) {}

  bool write_bytes(const std::string& relative_path, std::span<const std::uint8_t> bytes);
  bool write_png(const std::string& relative_path, const eng::Image& image);

  const std::filesystem::path& root() const { return root_; }
  // Relative paths written so far, in the order written.
  const std::vector<std::string>& written() const { return written_; }
  // False once any write failed (the reason was logged).
  bool ok() const { return ok_; }
  // Marks the run failed for a reason found by the caller, and logs it.
  void fail(const std::string& reason);

 private:
  std::filesystem::path root_;
  std::vector<std::string> written_;
  bool ok_ = true;
};

}  // namespace assetgen
