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

#include <boost/asio/buffer.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/stream_traits.hpp>
#include <boost/beast/websocket/stream.hpp>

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
  // A close that the other end does not answer ends the connection anyway.
  std::chrono::milliseconds close_timeout{2000};
  // Messages taken from one connection per poll. The rest waits in the socket, so
  // a flood can neither stall the frame nor grow our memory.
  int reads_per_poll = 64;
};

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
  // Ends the connection now. Runs `on_closed` when `notify` and it was started.
  virtual void abort(const std::string& reason, bool notify = true) = 0;
  // Start of every poll: resumes a read parked by the per-poll budget and ends
  // a close that has taken too long.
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
  using Stream = websocket::stream<NextLayer>;

  template <class... Args>
  WebSocketPipe(bool client_side, PipeLimits limits, TransportStats& stats,
                Args&&... next_layer_args)
      : stream_(std::forward<Args>(next_layer_args)...),
        client_side_(client_side),
        limits_(limits),
        stats_(stats) {
    stream_.binary(true);
    stream_.auto_fragment(false);
    stream_.read_message_max(limits_.max_message_bytes);
  }

  Stream& stream() { return stream_; }

  void start(MessageFn on_message, ClosedFn on_closed) override {
    on_message_ = std::move(on_message);
    on_closed_ = std::move(on_closed);
    state_ = State::Open;
    read_next();
  }

  bool send(std::span<const std::uint8_t> message) override {
    if (state_ != State::Open || message.size() > limits_.max_message_bytes) return false;
    if (queued_ + message.size() > limits_.max_queued_bytes) {
      abort("send queue overflow");
      return false;
    }
    out_.emplace_back(message.begin(), message.end());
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
    state_ = State::Closing;
    closing_since_ = SteadyClock::now();
    if (!writing_) start_close();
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
    if (state_ == State::Open && read_parked_) {
      read_parked_ = false;
      read_next();
    }
    if (state_ == State::Closing && now - closing_since_ > limits_.close_timeout)
      abort("close timed out");
  }

  bool is_open() const override { return state_ == State::Open; }
  bool is_closed() const override { return state_ == State::Closed; }
  std::size_t queued_bytes() const override { return queued_; }

 private:
  enum class State : std::uint8_t { Handshaking, Open, Closing, Closed };

  void read_next() {
    stream_.async_read(in_, [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
      self->on_read(ec);
    });
  }

  void on_read(beast::error_code ec) {
    if (state_ == State::Closed) return;
    if (ec) {
      // A close we started ends through async_close; only a failure ends it here.
      if (state_ != State::Closing || ec != websocket::error::closed) abort(ec.message());
      return;
    }
    const auto bytes = in_.cdata();
    const auto* first = static_cast<const std::uint8_t*>(bytes.data());
    std::vector<std::uint8_t> message(first, first + bytes.size());
    in_.consume(in_.size());
    ++stats_.messages_received;
    stats_.wire_bytes_received += frame_wire_bytes(message.size(), !client_side_);
    if (state_ != State::Open) return;  // closing: the rest is dropped
    on_message_(std::move(message));
    if (state_ != State::Open) return;  // the owner may have closed it meanwhile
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
    stream_.async_write(asio::buffer(out_.front()),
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
    stats_.wire_bytes_sent += frame_wire_bytes(out_.front().size(), client_side_);
    queued_ -= out_.front().size();
    out_.pop_front();
    write_next();
  }

  void start_close() {
    stream_.async_close(websocket::close_code::normal,
                        [self = this->shared_from_this()](beast::error_code ec) {
                          self->abort(ec ? ec.message() : std::string("closed"));
                        });
  }

  Stream stream_;
  bool client_side_;
  PipeLimits limits_;
  TransportStats& stats_;
  State state_ = State::Handshaking;
  beast::flat_buffer in_;
  std::deque<std::vector<std::uint8_t>> out_;
  std::size_t queued_ = 0;
  bool writing_ = false;
  bool read_parked_ = false;
  int reads_this_poll_ = 0;
  SteadyClock::time_point closing_since_{};
  MessageFn on_message_;
  ClosedFn on_closed_;
};

}  // namespace eng::net_detail
