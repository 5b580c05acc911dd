#pragma once

// WebSocket client transport for ws:// and wss:// (TLS checked against the system's
// certificate store, with SNI).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/net/transport.h"

namespace eng {

struct WebSocketUrl {
  bool secure = false;  // wss
  std::string host;     // without the brackets of an IPv6 literal
  std::uint16_t port = 0;
  std::string target;  // path and query, "/" when the URL has none
};

// Reads "ws://host[:port][/path]" or "wss://..." (blanks and non-ASCII bytes of the path
// percent-encoded); empty for anything else (another scheme, an empty or malformed host,
// a port that is not 1..65535, control characters in the path).
std::optional<WebSocketUrl> parse_websocket_url(std::string_view url);

struct WebSocketClientSettings {
  // A larger message from the server closes the connection; a larger one is never sent.
  std::size_t max_message_bytes = 64 * 1024;
  // A server that lets this much pile up unsent is not reading any more.
  std::size_t max_queued_bytes = 1024 * 1024;
};

class WebSocketClient final : public Transport {
 public:
  explicit WebSocketClient(WebSocketClientSettings settings = {});
  ~WebSocketClient() override;

  // Starts connecting and returns true; the outcome comes later from poll() as
  // Connected or ConnectionFailed. Refuses a malformed URL at once (false), and
  // any second call.
  bool connect(std::string_view url);

  bool is_server() const override { return false; }
  void poll(std::vector<TransportEvent>& events) override;
  bool send(int peer, std::span<const std::uint8_t> message) override;
  bool is_open(int peer) const override;
  std::size_t queued_bytes(int peer) const override;
  void disconnect_peer(int peer) override;
  // Sends what is queued and a close when open; gives up a connection attempt.
  void close() override;
  std::vector<int> peers() const override;
  TransportStats stats() const override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace eng
