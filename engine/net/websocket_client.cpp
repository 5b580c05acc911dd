#include "engine/net/websocket_client.h"

#include <cstring>
#include <mutex>
#include <thread>
#include <type_traits>

#include <netdb.h>
#include <sys/socket.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/host_name_verification.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "engine/net/internal/websocket_pipe.h"

namespace eng {

namespace net_detail {

// Beast closes the layer under a WebSocket through an unqualified teardown call, which finds its
// overload by argument-dependent lookup. This one steps through the metering wrapper so that
// Beast's own TLS teardown runs on the stream inside.
template <class Handler>
void async_teardown(beast::role_type role, MeteredStream<asio::ssl::stream<tcp::socket>>& stream,
                    Handler&& handler) {
  beast::async_teardown(role, stream.next_layer(), std::forward<Handler>(handler));
}

// The blocking counterpart, forwarding in the same way.
inline void teardown(beast::role_type role, MeteredStream<asio::ssl::stream<tcp::socket>>& stream,
                     beast::error_code& ec) {
  beast::teardown(role, stream.next_layer(), ec);
}

}  // namespace net_detail

using namespace net_detail;

namespace {

// getaddrinfo cannot be cancelled, and Asio's resolver joins its thread when the
// transport goes away, which would freeze the frame for as long as a dead DNS
// server takes. A detached thread hands its answer over instead; the transport
// may be gone by then.
struct ResolveJob {
  // Guards the three fields below, which the lookup thread writes and poll() takes.
  std::mutex mutex;
  bool done = false;
  std::vector<tcp::endpoint> endpoints;
  std::string error;
};

// The thread owns a copy of the shared pointer and of the host, and touches nothing of the client,
// so it can finish after the client is destroyed. The last owner frees the job.
void start_resolve(const std::shared_ptr<ResolveJob>& job, std::string host, std::uint16_t port) {
  std::thread([job, host = std::move(host), port] {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type getaddrinfo may list the same address once per type, and the connect
    // would try it repeatedly.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    // With the port passed as the service, getaddrinfo writes it into each returned address, so
    // the copied endpoints are complete.
    const std::string service = std::to_string(port);
    const int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
    std::vector<tcp::endpoint> endpoints;
    for (const addrinfo* a = found; a; a = a->ai_next) {
      if (a->ai_addrlen > sizeof(sockaddr_storage)) continue;
      tcp::endpoint endpoint;
      std::memcpy(endpoint.data(), a->ai_addr, a->ai_addrlen);
      endpoint.resize(a->ai_addrlen);
      endpoints.push_back(endpoint);
    }
    if (found) ::freeaddrinfo(found);
    // Taken only once the lookup is over, so poll() never waits on DNS for this lock.
    const std::lock_guard lock(job->mutex);
    job->endpoints = std::move(endpoints);
    // A lookup that succeeds but yields no usable address leaves the error empty, and poll() then
    // supplies "host not found".
    if (rc != 0) job->error = ::gai_strerror(rc);
    job->done = true;
  }).detach();
}

}  // namespace

struct WebSocketClient::Impl {
  using PlainPipe = WebSocketPipe<tcp::socket>;
  using SecurePipe = WebSocketPipe<asio::ssl::stream<tcp::socket>>;

  // Resolving is skipped for address literals. Ended is final: no code leads out of it, and
  // connect() accepts only Idle.
  enum class State : std::uint8_t { Idle, Resolving, Connecting, Open, Ended };

  explicit Impl(const WebSocketClientSettings& s)
      : limits{.max_message_bytes = s.max_message_bytes, .max_queued_bytes = s.max_queued_bytes} {}

  ~Impl() {
    if (pipe) pipe->abort("closed", false);
  }

  // Reports a failure at most once, and only while an attempt is under way. The state becomes
  // Ended before the abort, so handlers that the abort completes see it and return without a
  // second report.
  void fail(const std::string& reason) {
    if (state == State::Resolving || state == State::Connecting) {
      events.push_back({.type = TransportEvent::Type::CONNECTION_FAILED,
                        .peer = SERVER_PEER_ID,
                        .reason = reason});
    }
    state = State::Ended;
    if (pipe) pipe->abort(reason, false);
  }

  // Tries the endpoints in order until one accepts. The template keeps the concrete stream type,
  // which the base Pipe pointer does not offer.
  template <class P>
  void connect_tcp(const std::shared_ptr<P>& p, const std::vector<tcp::endpoint>& endpoints) {
    state = State::Connecting;
    asio::async_connect(beast::get_lowest_layer(p->stream()), endpoints,
                        [this, p](beast::error_code ec, const tcp::endpoint&) {
                          // Holding p keeps the stream alive while the operation is pending. The
                          // handler can still run after close() or fail() has ended the attempt,
                          // and this check stops it from carrying on.
                          if (p != pipe || state != State::Connecting) return;
                          if (ec) return fail(ec.message());
                          // Turns off Nagle's algorithm so small messages are not held back. An
                          // error here is ignored, since the connection works without the option.
                          beast::get_lowest_layer(p->stream()).set_option(tcp::no_delay(true), ec);
                          // Decided at compile time, because start_tls() accepts only a
                          // SecurePipe.
                          if constexpr (std::is_same_v<P, SecurePipe>) {
                            start_tls(p);
                          } else {
                            start_websocket(p);
                          }
                        });
  }

  void start_tls(const std::shared_ptr<SecurePipe>& p) {
    // The first next_layer() leaves the WebSocket for the metering wrapper, the second leaves that
    // for the TLS stream.
    auto& tls_stream = p->stream().next_layer().next_layer();
    beast::error_code ec;
    // Used only as a test: an error means that the host is a name and not an address literal.
    asio::ip::make_address(url.host, ec);
    if (ec) {
      // SNI carries names only, never an address literal.
      if (!SSL_set_tlsext_host_name(tls_stream.native_handle(), url.host.c_str())) {
        return fail("cannot set the TLS server name");
      }
    }
    // The mode makes an untrusted chain fail the handshake, and the callback also requires the
    // certificate to match the URL's host. Both must be set before the handshake starts.
    tls_stream.set_verify_mode(asio::ssl::verify_peer);
    tls_stream.set_verify_callback(asio::ssl::host_name_verification(url.host));
    tls_stream.async_handshake(asio::ssl::stream_base::client, [this, p](beast::error_code ec) {
      if (p != pipe || state != State::Connecting) return;
      if (ec) return fail(ec.message());
      start_websocket(p);
    });
  }

  template <class P>
  void start_websocket(const std::shared_ptr<P>& p) {
    // Builds the Host header. The URL holds an IPv6 literal without brackets, so host "::1" with
    // port 8080 becomes "[::1]:8080", while port 443 on wss or 80 on ws is left out.
    std::string host = url.host.find(':') == std::string::npos ? url.host : "[" + url.host + "]";
    if (url.port != (url.secure ? 443 : 80)) host += ":" + std::to_string(url.port);
    // The handshake writes the server's answer here after this function has returned, so the
    // handler shares ownership of it.
    auto response = std::make_shared<websocket::response_type>();
    p->stream().async_handshake(
        *response, host, url.target, [this, p, response](beast::error_code ec) {
          if (p != pipe || state != State::Connecting) return;
          // A server that is full declines the upgrade with 503, which gets its own reason text.
          // If no answer arrived, the response still has its default status 200 and the plain
          // error is reported instead.
          if (ec && response->result() == beast::http::status::service_unavailable) {
            return fail(std::string(SERVER_FULL_REASON));
          }
          if (ec) return fail(ec.message());
          state = State::Open;
          // Queued before the pipe starts, so CONNECTED comes ahead of any message.
          events.push_back({.type = TransportEvent::Type::CONNECTED, .peer = SERVER_PEER_ID});
          p->start(
              [this](std::vector<std::uint8_t>&& message) {
                events.push_back({.type = TransportEvent::Type::MESSAGE,
                                  .peer = SERVER_PEER_ID,
                                  .data = std::move(message)});
              },
              [this](const std::string& reason) {
                // close() and fail() set Ended before they touch the pipe, so only an end that
                // finds the state still Open is reported.
                const bool reported = state == State::Open;
                state = State::Ended;
                if (reported) {
                  events.push_back({.type = TransportEvent::Type::SERVER_DISCONNECTED,
                                    .peer = SERVER_PEER_ID,
                                    .reason = reason});
                }
              });
        });
  }

  // The casts hold because connect() chose the pipe's type from the same url.secure.
  void begin_connect(const std::vector<tcp::endpoint>& endpoints) {
    if (url.secure) {
      connect_tcp(std::static_pointer_cast<SecurePipe>(pipe), endpoints);
    } else {
      connect_tcp(std::static_pointer_cast<PlainPipe>(pipe), endpoints);
    }
  }

  // Drives the connection: the pipe's own per-poll work, then a finished lookup, then the ready
  // handlers, and last the handover of events. A lookup that failed is therefore reported by the
  // same call that notices it.
  void poll(std::vector<TransportEvent>& out) {
    if (pipe) pipe->begin_poll(SteadyClock::now());
    if (state == State::Resolving) {
      std::vector<tcp::endpoint> endpoints;
      std::string error;
      bool done = false;
      {
        // Before the job is done both fields are still empty, so moving them out early loses
        // nothing.
        const std::lock_guard lock(resolve->mutex);
        done = resolve->done;
        endpoints = std::move(resolve->endpoints);
        error = std::move(resolve->error);
      }
      if (done) {
        resolve.reset();
        if (endpoints.empty()) {
          fail(error.empty() ? std::string("host not found") : error);
        } else {
          begin_connect(endpoints);
        }
      }
    }
    run_ready_handlers(io);
    std::move(events.begin(), events.end(), std::back_inserter(out));
    events.clear();
  }

  PipeLimits limits;
  TransportStats stats;
  std::vector<TransportEvent> events;
  asio::io_context io{1};
  asio::ssl::context tls{asio::ssl::context::tls_client};
  State state = State::Idle;
  WebSocketUrl url;
  std::shared_ptr<ResolveJob> resolve;
  // Set by connect() before the state leaves Idle and never reset, so code in a later state may
  // use it unchecked.
  std::shared_ptr<Pipe> pipe;
};

WebSocketClient::WebSocketClient(WebSocketClientSettings settings)
    : impl_(std::make_unique<Impl>(settings)) {}

WebSocketClient::~WebSocketClient() = default;

// A malformed URL returns false with the state still Idle, so another URL may be tried. After a
// true result further calls are refused, even once the connection has ended.
bool WebSocketClient::connect(std::string_view url_text) {
  auto& impl = *impl_;
  if (impl.state != Impl::State::Idle) return false;
  auto url = parse_websocket_url(url_text);
  if (!url) return false;
  impl.url = std::move(*url);

  if (impl.url.secure) {
    beast::error_code ec;
    impl.tls.set_default_verify_paths(ec);  // a failure shows as a failed verification
    SSL_CTX_set_min_proto_version(impl.tls.native_handle(), TLS1_2_VERSION);
    impl.pipe =
        std::make_shared<Impl::SecurePipe>(true, impl.limits, impl.stats, impl.io, impl.tls);
  } else {
    impl.pipe = std::make_shared<Impl::PlainPipe>(true, impl.limits, impl.stats, impl.io);
  }

  beast::error_code ec;
  const auto address = asio::ip::make_address(impl.url.host, ec);
  // An address literal needs no lookup, so the TCP connect starts right here.
  if (!ec) {
    impl.begin_connect({tcp::endpoint(address, impl.url.port)});
  } else {
    impl.state = Impl::State::Resolving;
    impl.resolve = std::make_shared<ResolveJob>();
    start_resolve(impl.resolve, impl.url.host, impl.url.port);
  }
  return true;
}

void WebSocketClient::poll(std::vector<TransportEvent>& events) { impl_->poll(events); }

bool WebSocketClient::send(int peer, std::span<const std::uint8_t> message) {
  if (peer != SERVER_PEER_ID || !impl_->pipe) return false;
  const auto pipe = impl_->pipe;  // held: an overflowing send ends the pipe
  return pipe->send(message);
}

bool WebSocketClient::is_open(int peer) const {
  // The state test comes before the pipe is used: the pipe is null while Idle.
  return peer == SERVER_PEER_ID && impl_->state == Impl::State::Open && impl_->pipe->is_open();
}

std::size_t WebSocketClient::queued_bytes(int peer) const {
  return peer == SERVER_PEER_ID && impl_->pipe ? impl_->pipe->queued_bytes() : 0;
}

void WebSocketClient::disconnect_peer(int peer) {
  if (peer == SERVER_PEER_ID) close();
}

// An open connection is closed through the pipe, while an attempt is aborted. A lookup thread
// still running is left alone, and its answer is ignored because poll() reads it only while
// Resolving.
void WebSocketClient::close() {
  auto& impl = *impl_;
  switch (impl.state) {
    case Impl::State::Open:
      impl.state = Impl::State::Ended;  // a close of our own is not reported
      impl.pipe->close();
      break;
    case Impl::State::Resolving:
    case Impl::State::Connecting:
      impl.state = Impl::State::Ended;
      impl.pipe->abort("closed", false);
      break;
    case Impl::State::Idle:
    case Impl::State::Ended:
      break;
  }
  // Events not yet collected are dropped too, including messages that arrived before the close.
  impl.events.clear();
}

std::vector<int> WebSocketClient::peers() const {
  if (is_open(SERVER_PEER_ID)) return {SERVER_PEER_ID};
  return {};
}

TransportStats WebSocketClient::stats() const { return impl_->stats; }

}  // namespace eng
