#pragma once
// A network service whose answers the test writes: the status, ping, online record, failure
// reason and address, and the invite links; it records what it is asked to do and, like the
// real one, puts copied links on the display's clipboard when the clipboard takes them.
//
//   ScriptedNet net;
//   net.set_status(LobbyNetwork::Status::ONLINE);   // emits status_changed
//   lobby->set_network(&net);

#include <string>
#include <vector>

#include "engine/core/display_server.h"
#include "engine/core/object.h"
#include "engine/core/variant.h"
#include "scripts/lobby_network.h"
#include "scripts/net/net_protocol.h"

namespace lobby_test {

class ScriptedNet : public eng::Object, public LobbyNetwork {
 public:
  Status status() const override { return _status; }
  int ping_ms() const override { return _ping; }
  const eng::Dictionary& online() const override { return _online; }
  const std::string& last_error() const override { return error; }
  const std::string& url() const override { return address; }
  const std::string& copied_invite() const override { return _copied; }

  void connect_to(const std::string& to) override { connects.push_back(to); }
  void disconnect_from_server() override {
    ++disconnects;
    set_status(Status::OFFLINE);
  }
  // The link to the room of a map, with a fixed code for it ("TRV-7K2M" for tarven).
  std::string invite_link(const std::string& room) override {
    if (!links) return "";
    for (const NetProtocol::Room& r : NetProtocol::ROOMS)
      if (r.id == room) return NetProtocol::invite_link(address, std::string(r.code_prefix) + "-7K2M");
    return "";
  }
  CopiedInvite copy_invite(const std::string& room) override {
    const std::string link = invite_link(room);
    if (link.empty()) return {};
    ++copies;
    const bool taken = eng::DisplayServer::get().clipboard_set(link);
    if (taken) _copied = link;
    return {link, taken};
  }
  bool invite_is_lan_only() const override { return lan_only; }

  void set_status(Status s) {
    _status = s;
    if (s != Status::ONLINE) _online = eng::Dictionary();
    status_changed.emit(s);
  }
  void set_ping(int ms) {
    _ping = ms;
    ping_changed.emit(ms);
  }
  void set_online(eng::Dictionary record) {
    _online = std::move(record);
    online_changed.emit(_online);
  }

  // What the test answers.
  std::string error;
  std::string address = "ws://127.0.0.1:7777";
  bool links = true;
  bool lan_only = false;
  // What the lobby asked.
  std::vector<std::string> connects;
  int disconnects = 0;
  int copies = 0;

 private:
  Status _status = Status::OFFLINE;
  int _ping = -1;
  eng::Dictionary _online;
  std::string _copied;
};

}  // namespace lobby_test
