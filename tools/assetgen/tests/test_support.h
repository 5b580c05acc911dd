#pragma once
// Shared by the asset tests: where the build put its assets, and scratch directories.

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace assetgen::test {

// The asset root of this build (the tests run with KORVANE_ASSET_ROOT set).
inline std::filesystem::path asset_root() {
  const char* env = std::getenv("KORVANE_ASSET_ROOT");
  return env ? std::filesystem::path(env) : std::filesystem::path("assets");
}

inline std::string asset_path(const std::string& relative) {
  return (asset_root() / relative).string();
}

// A fresh empty directory, removed with the object.
class ScratchDir {
 public:
  explicit ScratchDir(const std::string& tag)
      : path_(std::filesystem::temp_directory_path() /
              ("assetgen-" + tag + "-" + std::to_string(::getpid()))) {
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace assetgen::test
