#pragma once
// The running game, readable from the page's JavaScript (page_probe.cpp): what the page's
// tests check between frames. Browser builds only.

namespace eng {
class SceneTree;
}

namespace korvane_app {

// Publishes Module.korvaneState() and Module.korvaneControlRect(name) for `tree`, which
// must outlive the page.
void expose_to_page(eng::SceneTree& tree);

}  // namespace korvane_app
