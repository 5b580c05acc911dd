#pragma once
// Small models: the health and ammunition pickups (children "Body", "Halo", "Ground" for the
// pickup scene) and the robot's energy bolt ("Visual" with its "Trail" along +Z, behind a
// bolt that flies toward -Z; full size at scale 1: a ball of radius 0.14 m).

#include "tools/assetgen/model.h"

namespace assetgen {

ModelNode build_health_pickup();
ModelNode build_ammo_pickup();
ModelNode build_energy_bolt();

}  // namespace assetgen
