/*
 * Runs the client transport on a socket that the browser owns, reached by an integer id through a
 * few C functions. connect() opens it, and poll() drains its pending events one by one, turning
 * them into transport events and moving the state from Connecting to Open to Ended. send() and the
 * queries go directly to the socket between polls. An id of 0 means that there is no socket, which
 * is also what stops the drain loop.
 */
#include "engine/net/websocket_client.h"

// The client transport of the browser build, on the page's WebSocket (websocket_web.js):
// the browser does the handshake, TLS and framing; this side keeps the native transport's
// contract (events only from poll, limits, statistics counted as frames).

#include <cstdint>
#include <string>
#include <vector>

extern "C" {
int korvane_ws_open(const char* url);
// poll() relies on this pair: peek gives the kind and byte count of the next event, and take then
// copies that many bytes and moves on to the following one. Every event but EVENT_NONE is taken,
// even when it is empty.
int korvane_ws_peek(int id, int* size);
void korvane_ws_take(int id, void* buffer, int size);
int korvane_ws_send(int id, const void* data, int size);
int korvane_ws_is_open(int id);
int korvane_ws_buffered(int id);
void korvane_ws_close(int id);
}

namespace eng {

namespace {

// These values must agree with what korvane_ws_peek returns. poll() takes and skips an unknown
// kind.
enum : int { EVENT_NONE = 0, EVENT_OPEN = 1, EVENT_BINARY = 2, EVENT_CLOSED = 3, EVENT_TEXT = 4 };

// A frame's header as the wire carries it: the length in 1, 3 or 9 more bytes, and the mask
// that every frame from a client has.
std::uint64_t frame_bytes(std::size_t payload, bool masked) {
  const std::uint64_t length_bytes = payload < 126 ? 0 : payload < 65536 ? 2 : 8;
  return 2 + length_bytes + (masked ? 4 : 0) + payload;
}

}  // namespace

struct WebSocketClient::Impl {
  enum class State : std::uint8_t { Idle, Connecting, Open, Ended };

  explicit Impl(const WebSocketClientSettings& s) : settings(s) {}
  ~Impl() { release(); }

  // May be called repeatedly: the id is zeroed after the first close, so the socket is closed
  // once.
  void release() {
    if (socket != 0) korvane_ws_close(socket);
    socket = 0;
  }

  // Ends the connection and reports it. Releasing the socket also stops poll()'s loop, so nothing
  // is delivered after this event.
  void end(TransportEvent::Type type, std::string reason, std::vector<TransportEvent>& out) {
    state = State::Ended;
    release();
    out.push_back({.type = type, .peer = SERVER_PEER_ID, .reason = std::move(reason)});
  }

  void poll(std::vector<TransportEvent>& out) {
    std::vector<std::uint8_t> buffer;
    // Tested again on each round, because end() may have released the socket in the one before.
    while (socket != 0) {
      int size = 0;
      const int kind = korvane_ws_peek(socket, &size);
      if (kind == EVENT_NONE) break;
      buffer.resize(static_cast<std::size_t>(size));
      korvane_ws_take(socket, buffer.data(), size);
      switch (kind) {
        case EVENT_OPEN:
          state = State::Open;
          out.push_back({.type = TransportEvent::Type::CONNECTED, .peer = SERVER_PEER_ID});
          break;
        case EVENT_BINARY:
          // Counted before the size check, so an oversized message shows in the statistics as
          // received and as a cut.
          stats.messages_received += 1;
          stats.wire_bytes_received += frame_bytes(buffer.size(), /*masked=*/false);
          if (buffer.size() > settings.max_message_bytes) {
            stats.cuts += 1;
            end(TransportEvent::Type::SERVER_DISCONNECTED, "message too big", out);
            break;
          }
          out.push_back({.type = TransportEvent::Type::MESSAGE,
                         .peer = SERVER_PEER_ID,
                         .data = std::move(buffer)});
          // A moved-from vector has unspecified contents, so the next round starts from a fresh
          // one.
          buffer = {};
          break;
        // Only binary messages are carried, so a text message ends the connection.
        case EVENT_TEXT:
          stats.cuts += 1;
          end(TransportEvent::Type::SERVER_DISCONNECTED, "text message", out);
          break;
        case EVENT_CLOSED: {
          std::string reason(buffer.begin(), buffer.end());
          // The reason may arrive with a C terminator: the four bytes of "bye" and its NUL become
          // "bye".
          if (!reason.empty() && reason.back() == '\0') reason.pop_back();
          // The old state picks the event, and it is read before end() overwrites it. A socket
          // that closes without ever opening is a failed connection.
          end(state == State::Open ? TransportEvent::Type::SERVER_DISCONNECTED
                                   : TransportEvent::Type::CONNECTION_FAILED,
              std::move(reason), out);
          break;
        }
        default:
          break;
      }
    }
    // Checked once per poll, after the drain, so sends between two polls can pass the limit for a
    // while. Exactly max_queued_bytes is still allowed.
    if (state == State::Open && socket != 0 &&
        static_cast<std::size_t>(korvane_ws_buffered(socket)) > settings.max_queued_bytes) {
      stats.cuts += 1;
      end(TransportEvent::Type::SERVER_DISCONNECTED, "server not reading", out);
    }
  }

  WebSocketClientSettings settings;
  TransportStats stats;
  State state = State::Idle;
  int socket = 0;
};

WebSocketClient::WebSocketClient(WebSocketClientSettings settings)
    : impl_(std::make_unique<Impl>(settings)) {}

WebSocketClient::~WebSocketClient() = default;

bool WebSocketClient::connect(std::string_view url_text) {
  Impl& impl = *impl_;
  if (impl.state != Impl::State::Idle) return false;
  const auto url = parse_websocket_url(url_text);
  if (!url) return false;
  // The browser takes the address as it was checked; the path travels as encoded above.
  const std::string host =
      url->host.find(':') != std::string::npos ? "[" + url->host + "]" : url->host;
  const std::string address = std::string(url->secure ? "wss://" : "ws://") + host + ":" +
                              std::to_string(url->port) + url->target;
  impl.socket = korvane_ws_open(address.c_str());
  // The state is still Idle here, so connect() may be called again.
  if (impl.socket == 0) return false;
  impl.state = Impl::State::Connecting;
  return true;
}

void WebSocketClient::poll(std::vector<TransportEvent>& events) { impl_->poll(events); }

bool WebSocketClient::send(int peer, std::span<const std::uint8_t> message) {
  Impl& impl = *impl_;
  if (peer != SERVER_PEER_ID || impl.state != Impl::State::Open) return false;
  if (message.size() > impl.settings.max_message_bytes) return false;
  if (korvane_ws_send(impl.socket, message.data(), static_cast<int>(message.size())) == 0)
    return false;
  // Only messages that the browser accepted are counted.
  impl.stats.messages_sent += 1;
  impl.stats.wire_bytes_sent += frame_bytes(message.size(), /*masked=*/true);
  return true;
}

// The state changes only in poll(), so the browser is asked as well: its socket may have closed
// since.
bool WebSocketClient::is_open(int peer) const {
  const Impl& impl = *impl_;
  return peer == SERVER_PEER_ID && impl.state == Impl::State::Open &&
         korvane_ws_is_open(impl.socket) != 0;
}

std::size_t WebSocketClient::queued_bytes(int peer) const {
  const Impl& impl = *impl_;
  if (peer != SERVER_PEER_ID || impl.socket == 0) return 0;
  return static_cast<std::size_t>(korvane_ws_buffered(impl.socket));
}

void WebSocketClient::disconnect_peer(int peer) {
  if (peer == SERVER_PEER_ID) close();
}

// While Idle this does nothing, and connect() stays possible. Otherwise the id becomes 0, so
// events still waiting in the browser are never delivered.
void WebSocketClient::close() {
  Impl& impl = *impl_;
  if (impl.state == Impl::State::Idle) return;
  impl.state = Impl::State::Ended;  // a close of our own is not reported
  impl.release();
}

std::vector<int> WebSocketClient::peers() const {
  if (is_open(SERVER_PEER_ID)) return {SERVER_PEER_ID};
  return {};
}

TransportStats WebSocketClient::stats() const { return impl_->stats; }

}  // namespace eng
