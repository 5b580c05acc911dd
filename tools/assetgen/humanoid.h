#pragma once
// The humanoid fighter: the player's body, the mercenaries, the remote fighters and the lobby
// fighter. Mixamo bone names, parents before children; the bind pose is the neutral pose
// (arms in an A-pose, fingers a little curled, feet flat); no bone is scaled or mirrored.
//
// Frames: the model's root is in metres, +Y up, facing +Z, +X the fighter's left, origin
// between the feet. The skeleton and the mesh vertices are in centimetres, under a node that
// scales them by 0.01, as the outfits' camouflage expects of the full-body models.

#include "tools/assetgen/model.h"

namespace assetgen {

inline constexpr float kFighterUnitsPerMetre = 100.0f;

SkinnedModel build_humanoid();

}  // namespace assetgen
