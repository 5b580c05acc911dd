#pragma once
// MenuSettings: what the pause menu needs of the settings window it holds as its child
// "SettingsWindow", so that the menu can be built and tested with any window. The lobby's
// SettingsWindow is the real one: a control that also implements this.
//
//   class SettingsWindow : public eng::PanelContainer, public MenuSettings { ... };
//   menu->add_child(std::make_unique<SettingsWindow>());   // named "SettingsWindow"
//
// Being inside the menu, the window sees a cancel press before the menu does: while open it
// closes itself on that press and marks the press handled, so the menu stays open. Main
// thread only.

#include "engine/core/object.h"
#include "engine/core/signal.h"

class PlayerProfile;

class MenuSettings {
 public:
  MenuSettings() = default;
  MenuSettings(const MenuSettings&) = delete;
  MenuSettings& operator=(const MenuSettings&) = delete;
  virtual ~MenuSettings() = default;

  // The profile whose settings the window shows and changes.
  virtual void setup(eng::Ref<PlayerProfile> profile) = 0;
  virtual void open() = 0;
  // Saves the profile when it has unsaved changes; nothing when not open.
  virtual void close() = 0;

  eng::Signal<> closed;            // the window closed itself or was closed
  eng::Signal<> settings_changed;  // a setting changed: the game applies them all
};
