/*
 * Compares events with bindings and makes transformed copies of events.
 */
#include "engine/core/input_event.h"

namespace eng {

std::unique_ptr<InputEvent> InputEvent::xformed_by(const Transform2D& t) const {
  // The clone keeps its concrete type, so the virtual xform moves the right fields and the
  // original stays unchanged.
  std::unique_ptr<InputEvent> copy = clone();
  copy->xform(t);
  return copy;
}

bool InputEventKey::is_match(const InputEvent& binding) const {
  const auto* k = binding.as<InputEventKey>();
  // Without the None test, two unset keys would match each other.
  return k != nullptr && k->physical_keycode == physical_keycode && physical_keycode != Key::None;
}

bool InputEventMouseButton::is_match(const InputEvent& binding) const {
  const auto* b = binding.as<InputEventMouseButton>();
  return b != nullptr && b->button_index == button_index && button_index != MouseButton::None;
}

bool InputEventAction::is_match(const InputEvent& binding) const {
  const auto* a = binding.as<InputEventAction>();
  return a != nullptr && a->action == action;
}

}  // namespace eng
