// Lobby: the network panel of the home section and the invites (see lobby.h).

#include <algorithm>
#include <memory>

#include "engine/core/display_server.h"
#include "engine/core/os.h"
#include "engine/core/scene_tree.h"
#include "engine/core/text.h"
#include "engine/core/timer.h"
#include "engine/ui/button.h"
#include "engine/ui/containers.h"
#include "engine/ui/label.h"
#include "engine/ui/line_edit.h"
#include "engine/ui/style_box.h"
#include "scripts/lobby.h"
#include "scripts/player_profile.h"

namespace {

using eng::Color;
using eng::Control;

using Status = LobbyNetwork::Status;

// The result is a view into the argument, so it must not outlive that text. A text of spaces alone
// comes back empty.
std::string_view trimmed_prefix(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

}  // namespace

// Formatted once, on the first call, and then returned by reference. The bot prefix loses its
// trailing spaces because it stands inside quotation marks.
const std::string& Lobby::NET_SUBTITLE() {
  static const std::string text = eng::sprintf(
      "Сетевой бой — пять на пять. Нажмите «Играть» — и вы сразу в матче. Свободные места "
      "занимают боты с пометкой «%s»: пришедший игрок заменяет бота, а когда игрок уходит, его "
      "место снова занимает бот. Матч длится 10 минут или до %d убийств одной из команд.",
      trimmed_prefix(NetProtocol::BOT_PREFIX), NetProtocol::SCORE_LIMIT);
  return text;
}

// plural_ru picks the Russian form that fits the number: 3 humans and 7 bots give «3 игрока · 7
// ботов».
std::string Lobby::net_occupancy_text(std::int64_t humans, std::int64_t bots) {
  return eng::sprintf("%d %s · %d %s", humans, eng::plural_ru(humans, "игрок", "игрока", "игроков"),
                      bots, eng::plural_ru(bots, "бот", "бота", "ботов"));
}

// ---- the service ----------------------------------------------------------------------------

void Lobby::set_network(LobbyNetwork* net) {
  _network = net;
  // A service that is also an engine object gets a weak handle, so _net can notice its end. One
  // that is not cannot be watched, and the caller must keep it alive for as long as it is set
  // here. Null leaves the lobby without a service.
  auto* object = dynamic_cast<eng::Object*>(net);
  _network_checked = object != nullptr;
  _network_life = object;
  _connect_net_signals();
  _update_net_panel();
}

LobbyNetwork* Lobby::_net() const {
  if (_network == nullptr) return nullptr;
  // The raw pointer is returned if the service is unwatched or its weak handle still holds. Code
  // that needs the service asks here again instead of using _network directly.
  return !_network_checked || _network_life.get() ? _network : nullptr;
}

void Lobby::_connect_net_signals() {
  LobbyNetwork* net = _net();
  if (net == nullptr) return;
  // The handlers ignore the values they are sent: _update_net_panel reads the whole state afresh,
  // so the order in which the signals arrive does not matter.
  net->status_changed.connect(this, [this](LobbyNetwork::Status) { _update_net_panel(); });
  net->online_changed.connect(this, [this](const eng::Dictionary&) { _update_net_panel(); });
  net->ping_changed.connect(this, [this](int) { _update_net_panel(); });
}

// ---- wiring ---------------------------------------------------------------------------------

void Lobby::_wire_net_panel() {
  if (auto* dot = _part<Control>("NetDot")) {
    // The dot gets a style object of its own because _update_net_panel writes the status colour
    // straight into it.
    auto style = std::make_shared<eng::StyleBoxFlat>();
    style->bg_color = net_off_color;
    style->set_corner_radius_all(4.0f);
    dot->add_theme_stylebox_override("panel", style);
  }
  if (auto* address = _part<eng::LineEdit>("NetAddress")) {
    address->set_placeholder(NetProtocol::default_url());
    // Enter just gives up the focus, and losing the focus commits the text. Both ways of leaving
    // the field thus run through _commit_address.
    address->text_submitted.connect(this, [this](const std::string&) { _release_focus(); });
    address->focus_exited.connect(this, [this] { _commit_address(); });
  }
  if (auto* toggle = _part<eng::BaseButton>("NetToggle"))
    toggle->toggled.connect(this, [this](bool on) { _on_net_toggled(on); });
  if (auto* invite = _part<eng::Button>("InviteButton")) {
    // Remembered so that _copy_invite can put the label back after its "copied" text.
    _invite_text = invite->get_text();
    invite->pressed.connect(this, [this] { _copy_invite(); });
  }
  if (auto* join = _part<eng::BaseButton>("JoinInviteButton"))
    join->pressed.connect(this, [this] { _join_clipboard_invite(); });
  // The player may have copied an invite in another program, so the clipboard is read again when
  // the window regains focus, provided the lobby is visible and not closing.
  eng::DisplayServer::get().window_event.connect(this, [this](eng::WindowEvent event) {
    if (event != eng::WindowEvent::FocusIn || !is_visible() || _closing) return;
    _read_clipboard();
    _update_net_panel();
  });
}

void Lobby::_net_setup() {
  if (!_profile) return;
  if (auto* toggle = _part<eng::BaseButton>("NetToggle"))
    toggle->set_pressed_no_signal(_profile->net_enabled);
  if (auto* address = _part<eng::LineEdit>("NetAddress")) address->set_text(_profile->server_url);
  if (_profile->net_enabled)
    if (LobbyNetwork* net = _net()) net->connect_to(_profile->server_url);
}

// ---- the panel ------------------------------------------------------------------------------

void Lobby::_update_net_panel() {
  if (!_profile) return;
  LobbyNetwork* net = _net();
  const bool enabled = _profile->net_enabled;
  // Without a service, or with the network off, the status is forced to OFFLINE. ONLINE and FAILED
  // therefore imply that net is not null, and the unguarded net-> uses below depend on that.
  const Status status = enabled && net ? net->status() : Status::OFFLINE;

  if (auto* toggle = _part<eng::BaseButton>("NetToggle")) toggle->set_pressed_no_signal(enabled);
  auto* dot = _part<Control>("NetDot");
  if (dot)
    if (auto* row = dynamic_cast<Control*>(dot->get_parent())) row->set_visible(enabled);
  if (auto* address = _part<Control>("NetAddress")) address->set_visible(enabled);
  if (auto* invite = _part<eng::BaseButton>("InviteButton")) {
    invite->set_visible(enabled);
    // The order of the tests matters: the null check has to come before the link is asked for.
    invite->set_disabled(!enabled || net == nullptr || net->invite_link(_profile->map_id).empty());
  }
  if (auto* hint = _part<Control>("InviteHint")) hint->set_visible(enabled && _invite_counter > 0);
  if (auto* join = _part<eng::Button>("JoinInviteButton")) {
    // Does not depend on `enabled`: an invite can be accepted with the network off, and
    // apply_invite then turns it on.
    join->set_visible(_clip_invite.has_value() && !_joining);
    if (_clip_invite) {
      join->set_text(eng::sprintf("ВОЙТИ ПО ПРИГЛАШЕНИЮ · %s", _clip_invite->code));
      join->set_tooltip_text(eng::sprintf("Ссылка в буфере обмена: комната «%s» на сервере %s",
                                          NetProtocol::room_title(_clip_invite->room),
                                          _clip_invite->url));
    }
  }
  if (Control* mode = _path("Root/Home/PlayPlate/Content/Mode")) mode->set_visible(!enabled);
  if (Control* kinds = _path("Root/Home/PlayPlate/Content/Enemies")) kinds->set_visible(!enabled);

  Color color = net_off_color;
  std::string text = "Выключен — одиночный бой с ботами";
  if (enabled && status == Status::ONLINE) {
    color = net_online_color;
    const int ping = net->ping_ms();
    // A negative ping counts as no measurement, so the text then leaves the number out. A ping of
    // 0 is shown.
    text = ping >= 0 ? eng::sprintf("В сети · %d мс", ping) : std::string("В сети");
  } else if (enabled && status == Status::FAILED) {
    color = net_failed_color;
    text = "Нет связи · повтор";
  } else if (enabled) {
    // Takes in the remaining statuses, including OFFLINE when the network is on but no service is
    // set.
    color = net_connecting_color;
    text = "Подключение…";
  }
  if (dot) dot->get_theme_stylebox("panel")->bg_color = color;
  if (dot) dot->queue_redraw();
  if (auto* label = _part<eng::Label>("NetStatus")) label->set_text(text);
  const eng::Dictionary* online = status == Status::ONLINE ? &net->online() : nullptr;
  if (auto* label = _part<eng::Label>("NetOnline"))
    label->set_text(online && online->has("online")
                        ? eng::sprintf("%d ОНЛАЙН", online->get_int("online"))
                        : std::string("— ОНЛАЙН"));

  auto* line = _part<eng::Label>("ModeRecord");
  // Put back before the early return below, or a red error colour would remain on the line after
  // the network is switched off.
  if (line) line->add_theme_color_override("font_color", _mode_line_color);
  auto* play = _part<eng::Button>("PlayButton");
  // Restores the button, which the network states may have disabled, and returns. The texts of the
  // subtitle and the mode line are left as they are.
  if (!enabled) {
    if (play) {
      play->set_disabled(false);
      play->set_text("В БОЙ");
    }
    return;
  }

  if (auto* subtitle = dynamic_cast<eng::Label*>(_path("Root/Home/PlayPlate/Content/Subtitle")))
    subtitle->set_text(NET_SUBTITLE());
  // Stays empty if the service is not online, or if "rooms" or this map's entry is missing or of
  // another type. An empty room is then shown as one where nobody is playing.
  eng::Dictionary room;
  if (online)
    if (const eng::Variant* rooms = online->find("rooms"))
      if (const auto* table = rooms->get_if<eng::Dictionary>())
        if (const eng::Variant* entry = table->find(_profile->map_id))
          if (const auto* dict = entry->get_if<eng::Dictionary>()) room = *dict;
  const std::string title = NetProtocol::room_title(_profile->map_id);
  const std::string address = net ? net->url() : NetProtocol::default_url();

  std::string mode_line;
  Color mode_color = _mode_line_color;
  // The first match wins: an error reported through show_net_error hides the connection state, and
  // room figures appear only when the service is online and no error is set.
  if (!_net_error.empty()) {
    mode_line = _net_error;
    mode_color = net_failed_color;
  } else if (status == Status::FAILED) {
    const std::string reason = net->last_error().empty() ? "Сервер недоступен" : net->last_error();
    mode_line = eng::sprintf("%s · %s", reason, address);
    mode_color = net_failed_color;
  } else if (status != Status::ONLINE) {
    mode_line = eng::sprintf("Подключение к %s…", address);
  } else if (room.empty() || room.get_int("matches") == 0) {
    // One of the MAX_FIGHTERS places is the player's own, so the bots are one fewer.
    mode_line = eng::sprintf("«%s»: сейчас никто не играет — начнёте матч 5 на 5 с %d ботами", title,
                             NetProtocol::MAX_FIGHTERS - 1);
  } else {
    const std::int64_t matches = room.get_int("matches");
    // The default covers a missing title; the check for empty below covers one that is present but
    // blank.
    const std::string room_name = room.get_string("title", title);
    mode_line = eng::sprintf("«%s»: %d %s · %s", room_name.empty() ? title : room_name, matches,
                             eng::plural_ru(matches, "матч", "матча", "матчей"),
                             net_occupancy_text(room.get_int("humans"), room.get_int("bots")));
  }
  if (line) {
    line->set_text(mode_line);
    line->add_theme_color_override("font_color", mode_color);
  }
  if (play == nullptr) return;
  // Tested before the status, so the button stays disabled during a search even though the service
  // is online.
  if (_joining) {
    play->set_disabled(true);
    play->set_text("ПОИСК МАТЧА…");
  } else if (status == Status::ONLINE) {
    play->set_disabled(false);
    play->set_text("ИГРАТЬ 5 НА 5");
  } else if (status == Status::FAILED) {
    play->set_disabled(true);
    play->set_text("НЕТ СВЯЗИ");
  } else {
    play->set_disabled(true);
    play->set_text("ПОДКЛЮЧЕНИЕ…");
  }
}

// ---- the player's steps ---------------------------------------------------------------------

void Lobby::_on_net_toggled(bool on) {
  if (!_profile) return;
  _profile->net_enabled = on;
  _profile->save_to_disk();
  _net_error.clear();
  if (LobbyNetwork* net = _net()) {
    if (on)
      net->connect_to(_profile->server_url);
    else
      net->disconnect_from_server();
  }
  refresh();
}

// The field accepts either a server address or an invite. An invite is not stored as an address:
// the field returns to the saved one and the invite goes out as a signal.
void Lobby::_commit_address() {
  if (!_profile) return;
  auto* field = _part<eng::LineEdit>("NetAddress");
  if (field == nullptr) return;
  const std::string text = eng::trim(field->get_text());
  if (std::optional<NetProtocol::Invite> invite = NetProtocol::parse_invite(text)) {
    field->set_text(_profile->server_url);
    invite_entered.emit(*invite);
    return;
  }
  field->set_text(text);
  // Leaving the field without a change must not save the profile or restart the connection. The
  // comparison uses the trimmed text, so added outer spaces do not count as a change.
  if (text == _profile->server_url) return;
  _profile->server_url = text;
  _profile->save_to_disk();
  // With the network off the address is just saved; _on_net_toggled uses it at the next switch-on.
  if (_profile->net_enabled)
    if (LobbyNetwork* net = _net()) net->connect_to(text);
  _update_net_panel();
}

void Lobby::_copy_invite() {
  LobbyNetwork* net = _net();
  if (!_profile || net == nullptr) return;
  const LobbyNetwork::CopiedInvite copy = net->copy_invite(_profile->map_id);
  if (copy.link.empty()) return;
  // Only a link the clipboard took is announced as copied; otherwise the hint below shows it
  // for copying by hand.
  auto* button = _part<eng::Button>("InviteButton");
  if (button && copy.on_clipboard) button->set_text(std::string(INVITE_COPIED));
  if (auto* hint = _part<eng::Label>("InviteHint"))
    hint->set_text(net->invite_is_lan_only()
                       ? copy.link + "\n" + std::string(NetProtocol::LAN_INVITE_NOTE)
                       : copy.link);
  // The ticket marks the latest copy. If a second click raises the counter from 1 to 2, the first
  // click's timer finds 2 instead of 1 and stops, so the second click keeps its label and hint for
  // their full time.
  const int ticket = ++_invite_counter;
  _update_net_panel();
  eng::SceneTree* tree = get_tree();
  if (tree == nullptr) return;
  tree->create_timer(INVITE_TEXT_TIME)->timeout.connect(this, [this, ticket] {
    if (_invite_counter != ticket) return;
    if (auto* b = _part<eng::Button>("InviteButton")) b->set_text(_invite_text);
    if (eng::SceneTree* t = get_tree())
      t->create_timer(INVITE_HINT_TIME)->timeout.connect(this, [this, ticket] {
        if (_invite_counter != ticket) return;
        // A counter of 0 is what hides the hint in _update_net_panel. The hint thus outlasts the
        // "copied" label by INVITE_HINT_TIME.
        _invite_counter = 0;
        _update_net_panel();
      });
  });
}

void Lobby::_read_clipboard() {
  // Cleared first, so each early return below means that there is no invite to offer.
  _clip_invite.reset();
  const eng::DisplayServer& display = eng::DisplayServer::get();
  if (eng::os().has_feature("web") || !display.has_clipboard()) return;
  const std::string text = eng::trim(display.clipboard_get());
  // The limit counts characters, not bytes, and keeps long texts away from the parser.
  // _dismissed_clipboard holds the text of an invite already taken, which would otherwise be
  // offered again at the next focus.
  if (text.empty() || eng::utf8_length(text) > CLIPBOARD_LIMIT || text == _dismissed_clipboard)
    return;
  // The player's own invite, just copied here, is not offered back.
  if (LobbyNetwork* net = _net(); net && text == net->copied_invite()) return;
  _clip_invite = NetProtocol::parse_invite(text);
}

void Lobby::_join_clipboard_invite() {
  if (!_clip_invite) return;
  const eng::DisplayServer& display = eng::DisplayServer::get();
  _dismissed_clipboard = display.has_clipboard() ? eng::trim(display.clipboard_get()) : "";
  // Copied out and cleared before the signal, so a handler that redraws the panel no longer finds
  // the invite, and the reference it receives stays valid.
  const NetProtocol::Invite invite = *_clip_invite;
  _clip_invite.reset();
  invite_entered.emit(invite);
  _update_net_panel();
}

// ---- the game controller's calls ------------------------------------------------------------

void Lobby::apply_invite(const NetProtocol::Invite& invite) {
  if (!_profile) return;
  _net_error.clear();
  _profile->net_enabled = true;
  if (!invite.url.empty()) _profile->server_url = invite.url;
  if (auto* address = _part<eng::LineEdit>("NetAddress")) address->set_text(_profile->server_url);
  _profile->save_to_disk();
  if (LobbyNetwork* net = _net()) net->connect_to(_profile->server_url);
  if (!invite.room.empty() && _map_index(invite.room) >= 0) select_map(invite.room);
  refresh();
}

void Lobby::set_net_joining(bool joining) {
  _joining = joining;
  // A new search drops the old error, but ending one does not: a message from show_net_error
  // survives a following set_net_joining(false).
  if (joining) _net_error.clear();
  _update_net_panel();
}

// The text stays until the toggle, an applied invite or a new search clears it; an empty text
// clears it as well. It is visible only while the network is on.
void Lobby::show_net_error(const std::string& text) {
  _net_error = text;
  _update_net_panel();
}
