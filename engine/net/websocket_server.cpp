/*
 * Listens on an IPv4 port, upgrades incoming connections to WebSockets and reports peers and their
 * messages as events collected by poll(). An accepted socket either becomes a handshaking entry
 * or, when a limit is reached, a refusal that is answered with 503. A finished handshake moves the
 * entry into the peer map under a new id, where it stays until its pipe ends. Handlers and poll()
 * share these lists without a lock, so they belong on one thread. Timeouts are checked only in
 * poll(), which must therefore be called regularly.
 */
#include "engine/net/websocket_server.h"

#include <algorithm>
#include <map>

#include <boost/asio/ip/address_v4.hpp>
#include <boost/asio/socket_base.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>

#include "engine/net/internal/websocket_pipe.h"

namespace eng {

using namespace net_detail;

struct WebSocketServer::Impl {
  using PeerPipe = WebSocketPipe<tcp::socket>;

  // A connection accepted but not yet a peer. It has no id, and its address is kept so that it
  // counts toward the per-address limit.
  struct Handshaking {
    std::shared_ptr<PeerPipe> pipe;
    SteadyClock::time_point since;
    asio::ip::address address;
  };

  // A connection turned away: its request is read, answered with 503 and the socket closed
  // gracefully, so the client can tell "full" from "gone".
  struct Refusal {
    // Shared by the list and the pending handler, because the socket, buffer, request and response
    // must outlive the asynchronous read and write that use them.
    explicit Refusal(tcp::socket s) : socket(std::move(s)) {}
    tcp::socket socket;
    beast::flat_buffer buffer;
    beast::http::request_parser<beast::http::empty_body> request;
    beast::http::response<beast::http::string_body> response;
    SteadyClock::time_point since = SteadyClock::now();
  };
  // Refusals answered at once; past this many a connection is closed without a word.
  static constexpr std::size_t MAX_REFUSALS = 32;
  // Covers reading the request and writing the answer together, counted from the accept.
  static constexpr auto REFUSAL_TIMEOUT = std::chrono::seconds(2);

  explicit Impl(const WebSocketServerSettings& s)
      : settings(s),
        limits{.max_message_bytes = s.max_message_bytes,
               .max_queued_bytes = s.max_queued_bytes,
               .max_queue_age = s.max_queue_age,
               .idle_timeout = s.idle_timeout} {}

  ~Impl() { close(); }

  // Returns an owning copy, so a pipe that leaves the map during a call on it survives until that
  // call is done. An unknown id gives null.
  std::shared_ptr<PeerPipe> find(int peer) const {
    const auto it = peers.find(peer);
    return it == peers.end() ? nullptr : it->second;
  }

  // Unfinished handshakes take up places like peers do; refusals do not.
  int connections() const { return static_cast<int>(handshaking.size() + peers.size()); }

  int connections_from(const asio::ip::address& address) const {
    int n = 0;
    for (const auto& h : handshaking) n += h.address == address;
    for (const auto& [id, a] : addresses) n += a == address;
    return n;
  }

  // Keeps one accept pending: each success arms the next. The flag tells poll() whether the chain
  // has stopped.
  void accept_next() {
    accept_armed = true;
    acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
      // close() completes the pending accept with an error, and nothing should be armed on a
      // closed acceptor.
      if (!acceptor.is_open()) return;
      if (ec) {
        // Re-armed at the next poll: a failing accept (out of descriptors) is
        // ready again at once and would spin this poll forever.
        accept_armed = false;
        return;
      }
      on_accepted(std::move(socket));
      accept_next();
    });
  }

  void on_accepted(tcp::socket socket) {
    beast::error_code ec;
    const auto remote = socket.remote_endpoint(ec);
    if (ec) return;  // gone already
    const asio::ip::address address = remote.address();
    // The new socket is not counted yet, hence >=: with a limit of 2 and two connections present,
    // the third is refused.
    if (connections() >= settings.max_connections ||
        connections_from(address) >= settings.max_connections_per_address) {
      refuse(std::move(socket));
      return;
    }
    socket.set_option(tcp::no_delay(true), ec);
    socket.set_option(asio::socket_base::send_buffer_size(settings.socket_send_buffer_bytes), ec);
    auto pipe = std::make_shared<PeerPipe>(false, limits, stats, std::move(socket));
    // Listed before the handshake starts, because on_handshake() treats a pipe that it cannot find
    // here as already cut.
    handshaking.push_back({pipe, SteadyClock::now(), address});
    // Any request path is accepted: invite links put a path into the URL.
    pipe->stream().async_accept(
        [this, pipe, address](beast::error_code ec) { on_handshake(pipe, address, ec); });
  }

  void refuse(tcp::socket socket) {
    ++stats.connections_refused;
    if (refusals.size() >= MAX_REFUSALS) return;  // closed as it goes out of scope
    auto r = std::make_shared<Refusal>(std::move(socket));
    // A longer header makes the read fail, and the connection is then closed without an answer.
    r->request.header_limit(8 * 1024);
    refusals.push_back(r);
    beast::http::async_read(
        r->socket, r->buffer, r->request, [this, r](beast::error_code ec, std::size_t) {
          if (ec) return end_refusal(r);
          auto& res = r->response;
          res.version(11);
          res.result(beast::http::status::service_unavailable);
          res.set(beast::http::field::server, "korvane");
          res.set(beast::http::field::retry_after, "30");
          res.keep_alive(false);
          res.body() = "server full";
          // Must follow the body, from which it sets Content-Length, here 11 for "server full".
          res.prepare_payload();
          // The write's result does not matter, since the socket is closed either way. Shutting
          // down the sending side first marks the end of the answer.
          beast::http::async_write(r->socket, res, [this, r](beast::error_code, std::size_t) {
            beast::error_code ignored;
            r->socket.shutdown(tcp::socket::shutdown_send, ignored);
            end_refusal(r);
          });
        });
  }

  // Harmless if poll() has already timed this refusal out: the second close does nothing and no
  // entry matches. Callers pass the handler's own pointer, not a list element, because erasing
  // shifts elements while still comparing with r.
  void end_refusal(const std::shared_ptr<Refusal>& r) {
    beast::error_code ignored;
    r->socket.close(ignored);
    std::erase(refusals, r);
  }

  void on_handshake(const std::shared_ptr<PeerPipe>& pipe, const asio::ip::address& address,
                    beast::error_code ec) {
    const auto it = std::find_if(handshaking.begin(), handshaking.end(),
                                 [&](const Handshaking& h) { return h.pipe == pipe; });
    if (it == handshaking.end()) return;  // timed out and cut already
    // Removed before either outcome, so a connection is never counted both as handshaking and as a
    // peer.
    handshaking.erase(it);
    if (ec) {
      pipe->abort(ec.message());
      return;
    }
    // Ids only count up, so a late call with the id of a departed peer cannot reach a newer one.
    const int id = next_id++;
    peers.emplace(id, pipe);
    addresses.emplace(id, address);
    // Queued before the pipe starts, so a peer's messages always follow its PEER_CONNECTED.
    events.push_back({.type = TransportEvent::Type::PEER_CONNECTED, .peer = id});
    pipe->start(
        [this, id](std::vector<std::uint8_t>&& message) {
          events.push_back(
              {.type = TransportEvent::Type::MESSAGE, .peer = id, .data = std::move(message)});
        },
        [this, id](const std::string& reason) {
          // Both maps are cleared together, which frees the peer's place under both limits. The
          // callback captures the id and not the pipe, which would otherwise keep itself alive.
          peers.erase(id);
          addresses.erase(id);
          events.push_back(
              {.type = TransportEvent::Type::PEER_DISCONNECTED, .peer = id, .reason = reason});
        });
  }

  void poll(std::vector<TransportEvent>& out) {
    const auto now = SteadyClock::now();
    // Copies: a pipe may end inside begin_poll and leave the map.
    std::vector<std::shared_ptr<PeerPipe>> open;
    open.reserve(peers.size());
    for (const auto& [id, pipe] : peers) open.push_back(pipe);
    for (const auto& pipe : open) pipe->begin_poll(now);

    // The entry goes away with the abort, so when the cancelled handshake completes later,
    // on_handshake() finds nothing and returns. A handshake exactly as old as the limit still has
    // until the next poll.
    std::erase_if(handshaking, [&](const Handshaking& h) {
      if (now - h.since <= settings.handshake_timeout) return false;
      ++stats.timeouts;
      h.pipe->abort("handshake timed out");
      return true;
    });
    std::erase_if(refusals, [&](const std::shared_ptr<Refusal>& r) {
      if (now - r->since <= REFUSAL_TIMEOUT) return false;
      beast::error_code ignored;
      r->socket.close(ignored);
      return true;
    });
    // Picks up accepting again after an error, at most once per poll.
    if (acceptor.is_open() && !accept_armed) accept_next();

    run_ready_handlers(io);

    // An empty output takes the whole list in one swap; otherwise the events are appended behind
    // what the caller already has.
    if (out.empty()) {
      out.swap(events);
    } else {
      std::move(events.begin(), events.end(), std::back_inserter(out));
      events.clear();
    }
  }

  // Ends everything without reporting it. The acceptor goes first, so that no new connection comes
  // in.
  void close() {
    beast::error_code ignored;
    acceptor.close(ignored);
    for (auto& h : handshaking) h.pipe->abort("closed", false);
    handshaking.clear();
    // The list is emptied before the sockets close, so a handler finishing later finds no entry to
    // erase.
    for (auto& r : std::exchange(refusals, {})) r->socket.close(ignored);
    addresses.clear();
    // The map is moved aside because a pipe's end callback erases from peers, which would break a
    // loop over that map.
    auto all = std::move(peers);
    peers.clear();
    for (auto& [id, pipe] : all) pipe->abort("closed", false);
    // Last, so that events queued by the aborts above are dropped as well.
    events.clear();
  }

  WebSocketServerSettings settings;
  PipeLimits limits;
  TransportStats stats;
  std::vector<TransportEvent> events;
  asio::io_context io{1};
  // Built from io, so it must be declared after it.
  tcp::acceptor acceptor{io};
  bool accept_armed = false;
  std::vector<Handshaking> handshaking;
  std::vector<std::shared_ptr<Refusal>> refusals;
  std::map<int, std::shared_ptr<PeerPipe>> peers;  // open and closing, by id
  std::map<int, asio::ip::address> addresses;      // of the peers, by id
  // Starts past the server's own id, so no client is ever given that one.
  int next_id = SERVER_PEER_ID + 1;
};

WebSocketServer::WebSocketServer(WebSocketServerSettings settings)
    : impl_(std::make_unique<Impl>(settings)) {}

WebSocketServer::~WebSocketServer() = default;

bool WebSocketServer::listen(std::uint16_t port, std::string& error, const std::string& address) {
  auto& acceptor = impl_->acceptor;
  if (acceptor.is_open()) {
    error = "already listening";
    return false;
  }
  beast::error_code ec;
  // Takes an IPv4 address in text form; host names and IPv6 literals are refused with an error.
  const auto ip = asio::ip::make_address_v4(address, ec);
  if (ec) {
    error = ec.message();
    return false;
  }
  const tcp::endpoint endpoint(ip, port);
  acceptor.open(endpoint.protocol(), ec);
  // Lets a restarted server bind again while old connections on the port linger in TIME_WAIT. Each
  // step runs only if the ones before it succeeded, so ec holds the first failure.
  if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    error = ec.message();
    beast::error_code ignored;
    // Closing makes is_open() false again, so listen() can be retried, perhaps on another port.
    acceptor.close(ignored);
    return false;
  }
  impl_->accept_next();
  return true;
}

// Gives the port actually bound, which matters after listen(0), where the system picks one. It is
// 0 while not listening.
std::uint16_t WebSocketServer::port() const {
  beast::error_code ec;
  const auto endpoint = impl_->acceptor.local_endpoint(ec);
  return ec ? 0 : endpoint.port();
}

void WebSocketServer::poll(std::vector<TransportEvent>& events) { impl_->poll(events); }

bool WebSocketServer::send(int peer, std::span<const std::uint8_t> message) {
  const auto pipe = impl_->find(peer);  // held: an overflowing send ends the pipe
  return pipe && pipe->send(message);
}

bool WebSocketServer::is_open(int peer) const {
  const auto pipe = impl_->find(peer);
  return pipe && pipe->is_open();
}

std::size_t WebSocketServer::queued_bytes(int peer) const {
  const auto pipe = impl_->find(peer);
  return pipe ? pipe->queued_bytes() : 0;
}

// The peer stays in the map until its pipe has ended, and the end callback is what queues
// PEER_DISCONNECTED. An unknown id is ignored.
void WebSocketServer::disconnect_peer(int peer) {
  if (const auto pipe = impl_->find(peer)) pipe->close();
}

void WebSocketServer::close() { impl_->close(); }

// In ascending order of id. Peers still closing are listed too, so is_open() may be false for one
// of them.
std::vector<int> WebSocketServer::peers() const {
  std::vector<int> ids;
  ids.reserve(impl_->peers.size());
  for (const auto& [id, pipe] : impl_->peers) ids.push_back(id);
  return ids;
}

TransportStats WebSocketServer::stats() const { return impl_->stats; }

}  // namespace eng
