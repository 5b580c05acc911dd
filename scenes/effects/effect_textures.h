#pragma once
// The effect scenes' textures, read from the asset root once per path and shared by every
// instance, so that materials cached by texture stay few. A missing file gives null (the effect
// then draws plain sprites) and is logged once. Main thread only.
//
//   explosion->fire_texture = effect_texture("textures/explosion_fire.png");

#include <string_view>

#include "engine/core/object.h"
#include "engine/scene3d/texture.h"

eng::Ref<eng::Texture2D> effect_texture(std::string_view path);
