#pragma once

// WebSocket server transport: listens on every interface, accepts any request path.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/net/transport.h"

namespace eng {

struct WebSocketServerSettings {
  // Connections at once, those still in their handshake included; more are refused.
  int max_connections = 512;
  // A larger message from a client cuts it; a larger one is never sent.
  std::size_t max_message_bytes = 64 * 1024;
  // A connection that has not finished its WebSocket handshake by then is cut.
  std::chrono::milliseconds handshake_timeout{5000};
  // A client that lets this much pile up unsent is not reading any more: it is cut.
  std::size_t max_queued_bytes = 1024 * 1024;
};

class WebSocketServer final : public Transport {
 public:
  explicit WebSocketServer(WebSocketServerSettings settings = {});
  ~WebSocketServer() override;

  // Starts listening on `port` on every IPv4 interface (0 picks a free port).
  // On failure returns false with the system's text in `error`.
  bool listen(std::uint16_t port, std::string& error);
  // The port listened on, 0 when not listening.
  std::uint16_t port() const;

  bool is_server() const override { return true; }
  void poll(std::vector<TransportEvent>& events) override;
  bool send(int peer, std::span<const std::uint8_t> message) override;
  bool is_open(int peer) const override;
  std::size_t queued_bytes(int peer) const override;
  // The client gets what was queued for it, then a close; its disconnection is
  // reported once the close is done (or has timed out).
  void disconnect_peer(int peer) override;
  void close() override;
  std::vector<int> peers() const override;
  TransportStats stats() const override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace eng
