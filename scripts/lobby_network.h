#pragma once
// LobbyNetwork: what the lobby's network panel uses of the network service, so that the lobby
// can be built and tested against any implementation of it. `Net` is the real one.
//
//   net.status_changed.connect(this, [this](LobbyNetwork::Status) { _update_net_panel(); });
//   if (net.status() == LobbyNetwork::Status::ONLINE) play.set_text("ИГРАТЬ 5 НА 5");
//   const auto copy = net.copy_invite(profile.map_id);
//   if (!copy.link.empty() && !copy.on_clipboard) hint.set_text(copy.link);  // copy by hand
//
// Main thread only.

#include <cstdint>
#include <string>

#include "engine/core/signal.h"
#include "engine/core/variant.h"

class LobbyNetwork {
 public:
  // The client's connection state.
  enum class Status : std::uint8_t { OFFLINE = 0, CONNECTING = 1, ONLINE = 2, FAILED = 3 };

  // A copied invite: the link ("" when there is none) and whether the clipboard took it.
  struct CopiedInvite {
    std::string link;
    bool on_clipboard = false;
  };

  LobbyNetwork() = default;
  LobbyNetwork(const LobbyNetwork&) = delete;
  LobbyNetwork& operator=(const LobbyNetwork&) = delete;
  virtual ~LobbyNetwork() = default;

  virtual Status status() const = 0;
  // The last round trip in milliseconds, −1 while unknown.
  virtual int ping_ms() const = 0;
  // The server's online status record; empty unless online.
  virtual const eng::Dictionary& online() const = 0;
  // Why the last connection failed; "" once a connection comes up.
  virtual const std::string& last_error() const = 0;
  // The normalised server address in use.
  virtual const std::string& url() const = 0;
  // The last invite link put on the clipboard.
  virtual const std::string& copied_invite() const = 0;

  // Wants the connection to that address ("" is the default server) and opens it.
  virtual void connect_to(const std::string& address) = 0;
  // Stops wanting the connection, closes it; the status becomes OFFLINE.
  virtual void disconnect_from_server() = 0;
  // The invite link to the room of a map ("": the player's own match); "" when none.
  virtual std::string invite_link(const std::string& room_id = "") = 0;
  // The same link, also put on the clipboard where there is one and remembered.
  virtual CopiedInvite copy_invite(const std::string& room_id = "") = 0;
  // The server runs on this computer: a link reaches players of the same network only.
  virtual bool invite_is_lan_only() const = 0;

  eng::Signal<Status> status_changed;
  // A new online status; an empty one whenever the status leaves ONLINE.
  eng::Signal<eng::Dictionary> online_changed;
  eng::Signal<int> ping_changed;
};
