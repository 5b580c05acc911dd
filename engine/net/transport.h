#pragma once

// A message transport between the server (peer 1) and its clients: whole binary
// messages in order, connection events, and polling from the main thread.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace eng {

// The server is always peer 1; it numbers its clients from 2 upwards.
inline constexpr int SERVER_PEER_ID = 1;

// The reason of a failed connection that the server refused for want of room (HTTP 503):
// worth retrying later.
inline constexpr std::string_view SERVER_FULL_REASON = "server full";

struct TransportEvent {
  enum class Type : std::uint8_t {
    MESSAGE,              // `data` is one whole message from `peer`
    PEER_CONNECTED,       // server: a client finished its handshake
    PEER_DISCONNECTED,    // server: a client that was connected is gone
    CONNECTED,            // client: the connection to the server is up
    CONNECTION_FAILED,    // client: the connection never came up
    SERVER_DISCONNECTED,  // client: an open connection to the server ended
  };
  Type type = Type::MESSAGE;
  int peer = 0;
  std::vector<std::uint8_t> data;
  std::string reason;  // why a connection failed or ended (the system's text), for logs
};

// Messages and bytes are counted as WebSocket frames (header and mask included), control
// frames left out.
struct TransportStats {
  std::uint64_t messages_sent = 0;
  std::uint64_t messages_received = 0;
  std::uint64_t wire_bytes_sent = 0;
  std::uint64_t wire_bytes_received = 0;
  // Server: connections turned away (over the cap or the limit per address).
  std::uint64_t connections_refused = 0;
  // Connections that did not finish their handshake in time, or fell silent for too long.
  std::uint64_t timeouts = 0;
  // Peers cut for misbehaving: floods of control frames or fragments, text messages, a
  // send queue that overflowed or went stale.
  std::uint64_t cuts = 0;
};

class Transport {
 public:
  Transport() = default;
  Transport(const Transport&) = delete;
  Transport& operator=(const Transport&) = delete;
  virtual ~Transport() = default;

  virtual bool is_server() const = 0;
  // Does the network work that is ready and appends what happened to `events`.
  // Main thread, once per frame; nothing happens between two polls except sends.
  virtual void poll(std::vector<TransportEvent>& events) = 0;
  // Queues one message; false when the peer is not open or the message cannot go.
  virtual bool send(int peer, std::span<const std::uint8_t> message) = 0;
  virtual bool is_open(int peer) const = 0;
  // Bytes accepted by send() to this peer whose writing had not completed at the last poll.
  virtual std::size_t queued_bytes(int peer) const = 0;
  // Server: cut one client. Client: peer 1 closes the connection.
  virtual void disconnect_peer(int peer) = 0;
  // Ends every connection (and the listening socket); no events follow.
  virtual void close() = 0;
  // Server: every client from its connection report to its disconnection report,
  // in id order. Client: {1} while the connection is open.
  virtual std::vector<int> peers() const = 0;
  virtual TransportStats stats() const = 0;
};

// No peer at all: everything sent goes nowhere. Used when network play is off.
class OfflineTransport final : public Transport {
 public:
  bool is_server() const override { return false; }
  void poll(std::vector<TransportEvent>&) override {}
  bool send(int, std::span<const std::uint8_t>) override { return false; }
  bool is_open(int) const override { return false; }
  std::size_t queued_bytes(int) const override { return 0; }
  void disconnect_peer(int) override {}
  void close() override {}
  std::vector<int> peers() const override { return {}; }
  TransportStats stats() const override { return {}; }
};

}  // namespace eng
