// The generator is a pure function of its sources: two runs give the same files, byte for
// byte, and those are the files the build installed in the asset root.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "engine/core/log.h"
#include "tools/assetgen/asset_output.h"
#include "tools/assetgen/generate.h"
#include "tools/assetgen/tests/test_support.h"

namespace {

std::vector<char> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(Determinism, TwoRunsGiveTheSameBytesAsTheBuiltAssets) {
  assetgen::test::ScratchDir first("first"), second("second");
  assetgen::AssetOutput a(first.path()), b(second.path());
  assetgen::generate_all(a);
  assetgen::generate_all(b);
  ASSERT_TRUE(a.ok());
  ASSERT_TRUE(b.ok());
  ASSERT_EQ(a.written(), b.written());
  ASSERT_FALSE(a.written().empty());

  for (const std::string& file : a.written()) {
    SCOPED_TRACE(file);
    const std::vector<char> bytes = read_file(first.path() / file);
    EXPECT_FALSE(bytes.empty());
    EXPECT_EQ(bytes, read_file(second.path() / file));
    EXPECT_EQ(bytes, read_file(assetgen::test::asset_root() / file)) << "the asset root is stale";
  }
}

TEST(Determinism, AFailedWriteIsReported) {
  assetgen::test::ScratchDir dir("blocked");
  // A plain file where the generator wants a directory.
  std::ofstream(dir.path() / "textures") << "in the way";
  eng::LogCapture logs;
  assetgen::AssetOutput out(dir.path());
  assetgen::generate_all(out);
  EXPECT_FALSE(out.ok());
  EXPECT_TRUE(logs.contains_fragment(eng::LogLevel::ERROR, "assetgen: cannot create"));
}

}  // namespace
