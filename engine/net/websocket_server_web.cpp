#include "engine/net/websocket_server.h"

// A page cannot listen for connections: in the browser build the server transport refuses to
// start (the dedicated server is the native program), and it has no peers.

namespace eng {

struct WebSocketServer::Impl {};

WebSocketServer::WebSocketServer(WebSocketServerSettings) : impl_(std::make_unique<Impl>()) {}

WebSocketServer::~WebSocketServer() = default;

bool WebSocketServer::listen(std::uint16_t, std::string& error, const std::string&) {
  error = "a web page cannot listen for connections";
  return false;
}

std::uint16_t WebSocketServer::port() const { return 0; }
void WebSocketServer::poll(std::vector<TransportEvent>&) {}
bool WebSocketServer::send(int, std::span<const std::uint8_t>) { return false; }
bool WebSocketServer::is_open(int) const { return false; }
std::size_t WebSocketServer::queued_bytes(int) const { return 0; }
void WebSocketServer::disconnect_peer(int) {}
void WebSocketServer::close() {}
std::vector<int> WebSocketServer::peers() const { return {}; }
TransportStats WebSocketServer::stats() const { return {}; }

}  // namespace eng
