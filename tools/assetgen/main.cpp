// assetgen ASSET_ROOT [--expect LIST]
// Writes every generated asset under ASSET_ROOT. With --expect, the run fails unless it wrote
// exactly the files named in LIST (one relative path a line), so the build's list of outputs
// cannot drift from what the generator makes.

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tools/assetgen/asset_output.h"
#include "tools/assetgen/generate.h"

namespace {

std::vector<std::string> read_list(const std::string& path, bool& ok) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  ok = static_cast<bool>(in);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line[0] != '#') lines.push_back(line);
  }
  return lines;
}

bool same_files(std::vector<std::string> expected, std::vector<std::string> written) {
  std::sort(expected.begin(), expected.end());
  std::sort(written.begin(), written.end());
  bool same = true;
  for (const std::string& f : expected) {
    if (!std::binary_search(written.begin(), written.end(), f)) {
      std::fprintf(stderr, "assetgen: listed but not generated: %s\n", f.c_str());
      same = false;
    }
  }
  for (const std::string& f : written) {
    if (!std::binary_search(expected.begin(), expected.end(), f)) {
      std::fprintf(stderr, "assetgen: generated but not listed: %s\n", f.c_str());
      same = false;
    }
  }
  return same;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && !(argc == 4 && std::string(argv[2]) == "--expect")) {
    std::fprintf(stderr, "usage: assetgen ASSET_ROOT [--expect LIST]\n");
    return 2;
  }
  assetgen::AssetOutput out(argv[1]);
  assetgen::generate_all(out);
  if (!out.ok()) return 1;
  if (argc == 4) {
    bool readable = false;
    const std::vector<std::string> expected = read_list(argv[3], readable);
    if (!readable) {
      std::fprintf(stderr, "assetgen: cannot read %s\n", argv[3]);
      return 1;
    }
    if (!same_files(expected, out.written())) return 1;
  }
  return 0;
}
