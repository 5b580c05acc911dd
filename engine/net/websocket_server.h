#pragma once

// WebSocket server transport: listens on one address (every interface by default), accepts
// any request path, binary messages only. Each poll does at most a few milliseconds of work,
// however much arrives; peers that flood, fall silent or stop reading are cut.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/net/transport.h"

namespace eng {

struct WebSocketServerSettings {
  // Connections at once, those still in their handshake included; more are refused with
  // HTTP 503, which the client reports as SERVER_FULL_REASON.
  int max_connections = 512;
  // Connections at once from one IP address; more are refused the same way.
  int max_connections_per_address = 16;
  // A larger message from a client cuts it; a larger one is never sent.
  std::size_t max_message_bytes = 64 * 1024;
  // A connection that has not finished its WebSocket handshake by then is cut.
  std::chrono::milliseconds handshake_timeout{5000};
  // A client that lets this much pile up unsent is not reading any more: it is cut.
  std::size_t max_queued_bytes = 1024 * 1024;
  // A client whose oldest unsent message has waited this long is not reading either (one
  // that only gets droppable messages never fills its queue).
  std::chrono::milliseconds max_queue_age{10000};
  // An upgraded connection that sends nothing at all for this long is cut.
  std::chrono::milliseconds idle_timeout{10000};
  // The kernel's send buffer per connection, so that the queue cap bites soon after a
  // client stops reading.
  int socket_send_buffer_bytes = 64 * 1024;
};

class WebSocketServer final : public Transport {
 public:
  explicit WebSocketServer(WebSocketServerSettings settings = {});
  ~WebSocketServer() override;

  // Starts listening on `port` (0 picks a free port) at an IPv4 address ("0.0.0.0": every
  // interface). On failure returns false with the system's text in `error`.
  bool listen(std::uint16_t port, std::string& error, const std::string& address = "0.0.0.0");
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
