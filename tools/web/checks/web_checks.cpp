// web_checks: the engine's browser backends exercised in a real page, for `make test-web`
// (tools/web/tests/web.test.mjs). The page's query names the check; each result is a line
// "CHECK <check> <key>=<value> ..." on the page's console.
//
//   web_checks.html?check=storage   the player's profile, saved, is there again after a
//                                   reload: visits=1, 2, ...
//   web_checks.html?check=net&join=<code>@<host>:<port>
//                                   the page's invite, joined on a real korvane-server
//                                   through the browser's WebSocket: status, then the place
//   web_checks.html?check=touch     touches on the canvas as the platform hands them on
//   web_checks.html?check=tags      the feature tags and what the game derives from them
//   web_checks.html?check=clipboard the display's clipboard: a copy at start (no click yet),
//                                   then one for each mouse press

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "apps/frame_loop.h"
#include "engine/core/display_server.h"
#include "engine/core/input.h"
#include "engine/core/input_event.h"
#include "engine/core/node.h"
#include "engine/core/os.h"
#include "engine/core/platform_input.h"
#include "engine/core/scene_tree.h"
#include "engine/core/task.h"
#include "engine/core/web_os.h"
#include "engine/sdl/sdl_display_server.h"
#include "scripts/game_input.h"
#include "scripts/net/net.h"
#include "scripts/player_profile.h"
#include "scripts/screen_resolution.h"

namespace {

void report(const std::string& line) {
  std::printf("CHECK %s\n", line.c_str());
  std::fflush(stdout);
}

std::string query_value(const std::string& search, const std::string& key) {
  const std::string needle = key + "=";
  std::size_t at = 0;
  while ((at = search.find(needle, at)) != std::string::npos) {
    if (at > 0 && (search[at - 1] == '?' || search[at - 1] == '&')) {
      const std::size_t end = search.find('&', at);
      return search.substr(at + needle.size(),
                           end == std::string::npos ? std::string::npos : end - at - needle.size());
    }
    at += needle.size();
  }
  return {};
}

// The player's profile file, as the game loads and saves it: each visit adds experience.
void check_storage() {
  PlayerProfile profile;
  const bool found = std::filesystem::exists(PlayerProfile::file_path());
  profile.load_from_disk();
  const std::int64_t visits = profile.xp / 10 + 1;
  profile.add_xp(10);
  const bool first = profile.player_name == PlayerProfile::DEFAULT_NAME;
  profile.set_player_name("Проверка");
  profile.map_id = "warehouse";
  profile.save_to_disk();
  PlayerProfile again;
  again.load_from_disk();
  report("storage found=" + std::to_string(found) + " visits=" + std::to_string(visits) +
         " saved=" + std::to_string(again.xp == profile.xp) +
         " text=" + (first ? std::string("-") : profile.player_name) + " map=" + again.map_id);
}

void check_tags() {
  std::string tags;
  for (const std::string& tag : eng::os().get_features()) tags += (tags.empty() ? "" : ",") + tag;
  report("tags features=" + tags + " mobile=" + std::to_string(GameInput::is_mobile_platform()) +
         " resolutions=" + std::to_string(ScreenResolution::is_supported()));
}

// Joins the page's invite as the game does: connect to its server, then ask for its room.
class NetCheck final : public eng::Node {
 public:
  NetCheck() : eng::Node("NetCheck") {}

  void _ready() override { _run(); }

 private:
  eng::Task<> _run() {
    Net* net = Net::find(*this);
    if (!net || !net->launch_invite()) {
      const auto page = eng::os().get_page_location();
      report(std::string("net error=no-invite net=") + (net ? "1" : "0") +
             " search=" + (page ? page->search : std::string("-")));
      co_return;
    }
    const NetProtocol::Invite invite = *net->launch_invite();
    report("net invite url=" + invite.url + " code=" + invite.code + " room=" + invite.room);
    net->connect_to(invite.url);
    while (net->status() == Net::Status::CONNECTING) co_await eng::next_frame();
    report("net status=" + std::to_string(static_cast<int>(net->status())) +
           " error=" + (net->last_error().empty() ? "-" : net->last_error()));
    if (net->status() != Net::Status::ONLINE) co_return;
    const eng::Dictionary reply = co_await net->request_join(invite.code, "Браузер", "field");
    if (reply.has("error")) {
      report("net joined=0 error=" + reply.get("error").get_string());
      co_return;
    }
    report("net joined=1 room=" + net->room() + " code=" + net->room_code() +
           " slot=" + std::to_string(net->slot()) + " team=" + std::to_string(net->team()));
  }
};

// Every touch and drag, and the mouse that the platform makes from a finger.
class TouchCheck final : public eng::Node {
 public:
  TouchCheck() : eng::Node("TouchCheck") { set_process_input(true); }

  void _input(const eng::InputEvent& event) override {
    if (const auto* t = event.as<eng::InputEventScreenTouch>()) {
      report("touch kind=" + std::string(t->pressed ? "down" : "up") +
             " index=" + std::to_string(t->index) + " x=" + std::to_string(int(t->position.x)) +
             " y=" + std::to_string(int(t->position.y)));
    } else if (const auto* d = event.as<eng::InputEventScreenDrag>()) {
      report("touch kind=drag index=" + std::to_string(d->index) + " x=" +
             std::to_string(int(d->position.x)) + " y=" + std::to_string(int(d->position.y)));
    } else if (const auto* m = event.as<eng::InputEventMouseButton>()) {
      report("touch kind=mouse pressed=" + std::to_string(m->pressed) +
             " emulated=" + std::to_string(m->emulated));
    }
  }
};

// Copies a text of its own for every press of a mouse button, as an invite button does.
class ClipboardCheck final : public eng::Node {
 public:
  ClipboardCheck() : eng::Node("ClipboardCheck") { set_process_input(true); }

  void _input(const eng::InputEvent& event) override {
    const auto* m = event.as<eng::InputEventMouseButton>();
    if (!m || !m->pressed) return;
    const std::string text = "Ссылка " + std::to_string(++presses_);
    report("clipboard press=" + std::to_string(presses_) +
           " copied=" + std::to_string(eng::DisplayServer::get().clipboard_set(text)));
  }

 private:
  int presses_ = 0;
};

struct Page {
  eng::WebOS system;
  eng::OSOverride use_os{system};
  std::unique_ptr<eng::DisplayServer> window;
  std::unique_ptr<eng::DisplayServerOverride> display;
  eng::SceneTree tree;
  std::unique_ptr<eng::PlatformInput> platform;
};

}  // namespace

int main() {
  auto* page = new Page;  // lives as long as the page: the browser runs its frames
  const std::string search = page->system.get_page_location()->search;
  const std::string check = query_value(search, "check");
  if (check == "storage") {
    check_storage();
    return 0;
  }
  if (check == "tags") {
    check_tags();
    return 0;
  }
  if (check == "touch" || check == "clipboard") {
    std::string error;
    page->window = eng::create_sdl_display_server(eng::SdlWindowSettings{}, &error);
    if (!page->window) {
      report(check + " error=" + error);
      return 0;
    }
    page->display = std::make_unique<eng::DisplayServerOverride>(*page->window);
    page->platform =
        std::make_unique<eng::PlatformInput>(page->tree, *page->window, eng::Input::get());
    const eng::Vector2i size = page->window->window_get_size();
    report(check + " ready width=" + std::to_string(size.x) + " height=" + std::to_string(size.y) +
           " touchscreen=" + std::to_string(page->window->has_touchscreen()));
    if (check == "touch") {
      page->tree.get_root()->add_child(std::make_unique<TouchCheck>());
    } else {
      report("clipboard start copied=" +
             std::to_string(page->window->clipboard_set("Без нажатия")));
      page->tree.get_root()->add_child(std::make_unique<ClipboardCheck>());
    }
  } else if (check == "net") {
    page->tree.get_root()->add_child(std::make_unique<Net>());
    page->tree.get_root()->add_child(std::make_unique<NetCheck>());
  } else {
    report("error=unknown-check");
    return 0;
  }
  korvane_app::run_frames_in_page(page->tree);
  return 0;
}
