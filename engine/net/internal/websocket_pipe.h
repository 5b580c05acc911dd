#pragma once

// Private to engine_net: Beast and Asio stay behind the module's own headers.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/stream_traits.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <boost/beast/websocket/teardown.hpp>

#include "engine/net/transport.h"

namespace eng::net_detail {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using SteadyClock = std::chrono::steady_clock;

// Bytes that one unfragmented binary frame of `payload` bytes takes on the wire.
// Frames from a client are masked (4 more bytes).
constexpr std::size_t frame_wire_bytes(std::size_t payload, bool masked) {
  const std::size_t header = payload < 126 ? 2 : payload <= 0xFFFF ? 4 : 10;
  return header + (masked ? 4 : 0) + payload;
}

struct PipeLimits {
  std::size_t max_message_bytes = 64 * 1024;
  std::size_t max_queued_bytes = 1024 * 1024;
  // A message that has waited unsent this long means the other end stopped reading.
  std::chrono::milliseconds max_queue_age{10000};
  // A connection that sends nothing at all for this long is cut (zero: never).
  std::chrono::milliseconds idle_timeout{0};
  // A close that the other end does not answer ends the connection anyway.
  std::chrono::milliseconds close_timeout{2000};
  // The same for the close of a peer we cut: it has shown it does not play by the rules.
  std::chrono::milliseconds cut_timeout{250};
  // Reads taken from one connection per poll (a fragment is one). The rest waits in the
  // socket, so a flood can neither stall the frame nor grow our memory.
  int reads_per_poll = 128;
  // Per second, past which the peer is cut with 1008: pings and pongs; data frames and
  // fragments; bytes of framing (headers, control frames, empty fragments: all that the
  // socket brought beyond message payload). A game peer sends a few dozen messages a second.
  int max_control_frames_per_second = 50;
  int max_frames_per_second = 1000;
  std::size_t max_framing_bytes_per_second = 32 * 1024;
};

// Work done in one poll, at most: handlers run one at a time until this is spent.
inline constexpr std::chrono::microseconds POLL_BUDGET{3000};

// Runs the handlers that are ready, one at a time, for at most POLL_BUDGET. What is left
// waits for the next poll.
inline void run_ready_handlers(asio::io_context& io) {
  io.restart();
  const auto end = SteadyClock::now() + POLL_BUDGET;
  while (io.poll_one() != 0 && SteadyClock::now() < end) {
  }
}

// Bytes read from the socket, whatever they carried, counted below the WebSocket layer:
// framing that never reaches the read loop (empty fragments, control frames) shows here.
struct ReadMeter {
  std::uint64_t bytes = 0;
};

// A stream that counts what is read through it into a meter, and is otherwise `Next`.
template <class Next>
class MeteredStream {
 public:
  using next_layer_type = Next;
  using executor_type = typename Next::executor_type;

  template <class... Args>
  explicit MeteredStream(Args&&... args) : next_(std::forward<Args>(args)...) {}

  void set_meter(ReadMeter* meter) { meter_ = meter; }
  Next& next_layer() { return next_; }
  const Next& next_layer() const { return next_; }
  executor_type get_executor() { return next_.get_executor(); }

  template <class Buffers, class Handler>
  void async_read_some(const Buffers& buffers, Handler&& handler) {
    auto executor = asio::get_associated_executor(handler, next_.get_executor());
    next_.async_read_some(
        buffers, asio::bind_executor(executor, [meter = meter_, h = std::forward<Handler>(handler)](
                                                   beast::error_code ec, std::size_t n) mutable {
          if (meter) meter->bytes += n;
          std::move(h)(ec, n);
        }));
  }

  template <class Buffers, class Handler>
  void async_write_some(const Buffers& buffers, Handler&& handler) {
    next_.async_write_some(buffers, std::forward<Handler>(handler));
  }

 private:
  Next next_;
  ReadMeter* meter_ = nullptr;
};

// The WebSocket close of a metered stream is that of the stream inside (the TLS one is
// beside the client, which alone speaks TLS).
template <class Handler>
void async_teardown(beast::role_type role, MeteredStream<tcp::socket>& stream, Handler&& handler) {
  beast::websocket::async_teardown(role, stream.next_layer(), std::forward<Handler>(handler));
}

inline void teardown(beast::role_type role, MeteredStream<tcp::socket>& stream,
                     beast::error_code& ec) {
  beast::websocket::teardown(role, stream.next_layer(), ec);
}

// What the owners (server and client) need of a connection, whatever its stream.
class Pipe {
 public:
  using MessageFn = std::function<void(std::vector<std::uint8_t>&&)>;
  using ClosedFn = std::function<void(const std::string& reason)>;

  virtual ~Pipe() = default;
  // Begins the read loop once the handshake is done. `on_closed` runs once, when
  // the connection has ended for any reason.
  virtual void start(MessageFn on_message, ClosedFn on_closed) = 0;
  // False when not open or the message is too large; cuts the connection (and
  // returns false) when its queue overflows.
  virtual bool send(std::span<const std::uint8_t> message) = 0;
  // Sends what is queued, then a close frame; incoming messages are dropped.
  virtual void close() = 0;
  // Drops what is queued and closes with `code` at once; counted as a cut (or a time-out).
  virtual void cut(std::uint16_t code, const std::string& reason) = 0;
  // Ends the connection now. Runs `on_closed` when `notify` and it was started.
  virtual void abort(const std::string& reason, bool notify = true) = 0;
  // Start of every poll: resumes a read parked by the per-poll budget, ends a close that
  // has taken too long, and cuts a peer that floods, has fallen silent or stopped reading.
  virtual void begin_poll(SteadyClock::time_point now) = 0;
  virtual bool is_open() const = 0;
  virtual bool is_closed() const = 0;
  virtual std::size_t queued_bytes() const = 0;
};

// One WebSocket connection: a read loop handing over whole messages, and a write
// queue (Beast allows one write in flight). Every handler holds a shared_ptr to
// the pipe, so it lives until its last handler has run or been destroyed.
template <class NextLayer>
class WebSocketPipe final : public Pipe,
                            public std::enable_shared_from_this<WebSocketPipe<NextLayer>> {
 public:
  using Stream = websocket::stream<MeteredStream<NextLayer>>;

  template <class... Args>
  WebSocketPipe(bool client_side, PipeLimits limits, TransportStats& stats,
                Args&&... next_layer_args)
      : stream_(std::forward<Args>(next_layer_args)...),
        client_side_(client_side),
        limits_(limits),
        stats_(stats) {
    stream_.next_layer().set_meter(&meter_);
    stream_.binary(true);
    stream_.auto_fragment(false);
    stream_.read_message_max(limits_.max_message_bytes);
    // Counted here, judged at the next poll.
    stream_.control_callback(
        [this](websocket::frame_type, beast::string_view) { ++window_.control; });
    stream_.set_option(websocket::stream_base::decorator([](websocket::response_type& res) {
      res.set(beast::http::field::server, "korvane");  // not the library and its version
    }));
  }

  Stream& stream() { return stream_; }

  void start(MessageFn on_message, ClosedFn on_closed) override {
    on_message_ = std::move(on_message);
    on_closed_ = std::move(on_closed);
    state_ = State::Open;
    const auto now = SteadyClock::now();
    window_ = {.since = now, .wire_at_start = meter_.bytes};  // the handshake is no framing
    heard_at_ = now;
    heard_bytes_ = meter_.bytes;
    read_next();
  }

  bool send(std::span<const std::uint8_t> message) override {
    if (state_ != State::Open || message.size() > limits_.max_message_bytes) return false;
    if (queued_ + message.size() > limits_.max_queued_bytes) {
      ++stats_.cuts;
      abort("send queue overflow");
      return false;
    }
    out_.push_back({std::vector<std::uint8_t>(message.begin(), message.end()), SteadyClock::now()});
    queued_ += message.size();
    if (!writing_) write_next();
    return true;
  }

  void close() override {
    if (state_ == State::Handshaking) {
      abort("closed", false);
      return;
    }
    if (state_ != State::Open) return;
    begin_closing(websocket::close_code::normal, limits_.close_timeout, "closed");
  }

  void cut(std::uint16_t code, const std::string& reason) override {
    if (state_ != State::Open) return;
    ++stats_.cuts;
    drop_queue();
    begin_closing(static_cast<websocket::close_code>(code), limits_.cut_timeout, reason);
  }

  void abort(const std::string& reason, bool notify = true) override {
    if (state_ == State::Closed) return;
    const bool started = state_ != State::Handshaking;
    state_ = State::Closed;
    beast::error_code ignored;
    beast::get_lowest_layer(stream_).close(ignored);  // pending handlers complete as aborted
    out_.clear();
    queued_ = 0;
    ClosedFn on_closed = std::move(on_closed_);
    on_message_ = nullptr;
    on_closed_ = nullptr;
    if (notify && started && on_closed) on_closed(reason);
  }

  void begin_poll(SteadyClock::time_point now) override {
    reads_this_poll_ = 0;
    if (state_ == State::Closing && now - closing_since_ > closing_limit_) {
      abort(closing_reason_ == "closed" ? std::string("close timed out") : closing_reason_);
      return;
    }
    if (state_ != State::Open) return;
    if (meter_.bytes != heard_bytes_) {
      heard_bytes_ = meter_.bytes;
      heard_at_ = now;
    }
    if (const char* flood = judge_window(now)) {
      cut(websocket::close_code::policy_error, flood);
      return;
    }
    if (limits_.idle_timeout.count() > 0 && now - heard_at_ > limits_.idle_timeout) {
      ++stats_.timeouts;
      drop_queue();
      begin_closing(websocket::close_code::policy_error, limits_.cut_timeout, "silent");
      return;
    }
    if (!out_.empty() && now - out_.front().since > limits_.max_queue_age) {
      cut(websocket::close_code::policy_error, "send queue stale");
      return;
    }
    if (read_parked_) {
      read_parked_ = false;
      read_next();
    }
  }

  bool is_open() const override { return state_ == State::Open; }
  bool is_closed() const override { return state_ == State::Closed; }
  std::size_t queued_bytes() const override { return queued_; }

 private:
  enum class State : std::uint8_t { Handshaking, Open, Closing, Closed };

  struct Outgoing {
    std::vector<std::uint8_t> bytes;
    SteadyClock::time_point since;
  };

  // What one peer did within the current second.
  struct Window {
    SteadyClock::time_point since{};
    int control = 0;
    int frames = 0;
    std::uint64_t payload = 0;
    std::uint64_t wire_at_start = 0;
  };

  static constexpr std::size_t READ_CHUNK = 16 * 1024;

  // The reason to cut the peer for what it sent this second, or null; starts a new second
  // when this one is over.
  const char* judge_window(SteadyClock::time_point now) {
    const std::uint64_t wire = meter_.bytes - window_.wire_at_start;
    const std::uint64_t framing = wire > window_.payload ? wire - window_.payload : 0;
    if (window_.control > limits_.max_control_frames_per_second) return "control frame flood";
    if (window_.frames > limits_.max_frames_per_second) return "fragment flood";
    if (framing > limits_.max_framing_bytes_per_second) return "framing flood";
    if (now - window_.since >= std::chrono::seconds(1)) {
      window_ = {.since = now, .wire_at_start = meter_.bytes};
    }
    return nullptr;
  }

  void begin_closing(websocket::close_code code, std::chrono::milliseconds limit,
                     std::string reason) {
    state_ = State::Closing;
    closing_since_ = SteadyClock::now();
    closing_limit_ = limit;
    closing_code_ = code;
    closing_reason_ = std::move(reason);
    if (!writing_) start_close();
  }

  // Everything but a write in flight, whose buffer Beast holds.
  void drop_queue() {
    if (out_.empty()) return;
    if (writing_) {
      out_.erase(out_.begin() + 1, out_.end());
      queued_ = out_.front().bytes.size();
    } else {
      out_.clear();
      queued_ = 0;
    }
  }

  void read_next() {
    stream_.async_read_some(in_, READ_CHUNK,
                            [self = this->shared_from_this()](beast::error_code ec, std::size_t n) {
                              self->on_read(ec, n);
                            });
  }

  void on_read(beast::error_code ec, std::size_t n) {
    if (state_ == State::Closed) return;
    if (ec) {
      // A close we started ends through async_close; only a failure ends it here.
      if (state_ != State::Closing || ec != websocket::error::closed) abort(ec.message());
      return;
    }
    ++window_.frames;
    window_.payload += n;
    if (state_ != State::Open) return;  // closing: the rest is dropped
    if (stream_.got_text()) {
      cut(websocket::close_code::unknown_data, "text message");
      return;
    }
    if (stream_.is_message_done()) {
      const auto bytes = in_.cdata();
      const auto* first = static_cast<const std::uint8_t*>(bytes.data());
      std::vector<std::uint8_t> message(first, first + bytes.size());
      in_.consume(in_.size());
      ++stats_.messages_received;
      stats_.wire_bytes_received += frame_wire_bytes(message.size(), !client_side_);
      on_message_(std::move(message));
      if (state_ != State::Open) return;  // the owner may have closed it meanwhile
    }
    if (++reads_this_poll_ < limits_.reads_per_poll) {
      read_next();
    } else {
      read_parked_ = true;
    }
  }

  void write_next() {
    if (out_.empty()) {
      writing_ = false;
      if (state_ == State::Closing) start_close();
      return;
    }
    writing_ = true;
    stream_.async_write(asio::buffer(out_.front().bytes),
                        [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                          self->on_written(ec);
                        });
  }

  void on_written(beast::error_code ec) {
    if (state_ == State::Closed) return;
    if (ec) {
      abort(ec.message());
      return;
    }
    ++stats_.messages_sent;
    stats_.wire_bytes_sent += frame_wire_bytes(out_.front().bytes.size(), client_side_);
    queued_ -= out_.front().bytes.size();
    out_.pop_front();
    write_next();
  }

  void start_close() {
    stream_.async_close(closing_code_, [self = this->shared_from_this()](beast::error_code ec) {
      self->abort(ec ? ec.message() : self->closing_reason_);
    });
  }

  Stream stream_;
  bool client_side_;
  PipeLimits limits_;
  TransportStats& stats_;
  ReadMeter meter_;
  State state_ = State::Handshaking;
  beast::flat_buffer in_;
  std::deque<Outgoing> out_;
  std::size_t queued_ = 0;
  bool writing_ = false;
  bool read_parked_ = false;
  int reads_this_poll_ = 0;
  Window window_;
  SteadyClock::time_point heard_at_{};
  std::uint64_t heard_bytes_ = 0;
  SteadyClock::time_point closing_since_{};
  std::chrono::milliseconds closing_limit_{0};
  websocket::close_code closing_code_ = websocket::close_code::normal;
  std::string closing_reason_;
  MessageFn on_message_;
  ClosedFn on_closed_;
};

}  // namespace eng::net_detail
