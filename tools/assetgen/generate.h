#pragma once
// One generation run: every model, map and texture that the game loads.

namespace assetgen {

class AssetOutput;

// Writes every asset under the output's root; out.ok() tells whether all were written.
void generate_all(AssetOutput& out);

}  // namespace assetgen
