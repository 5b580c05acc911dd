#pragma once
// Remote calls: one table, declared once and shared by the server and its clients, of
// every call with its arguments, delivery, channel and who may make it; calls received
// are checked against it and run on one endpoint object with the sender's peer id.
//
//   class Net : public Node {
//    public:
//     void c_hello(int sender, int version);               // a client to the server
//     void s_pong(int sender, double client_time, double server_clock);
//     static const RemoteCallTable<Net>& calls() {
//       static const auto table = RemoteCallTable<Net>()
//           .add<&Net::c_hello>("c_hello", Delivery::RELIABLE, 0, CallFrom::CLIENT)
//           .add<&Net::s_pong>("s_pong", Delivery::UNRELIABLE, 0, CallFrom::SERVER);
//       return table;
//     }
//   };
//   RemoteCalls rpc(Net::calls(), net);
//   rpc.set_transport(std::move(client));     // a WebSocketClient, a WebSocketServer, ...
//   rpc.send(SERVER_PEER_ID, "c_hello", 4);
//   rpc.poll();                               // once per frame: runs what arrived
//
// A handler's first parameter is the sender's peer id; the others are its arguments:
// bool, int (a wire integer outside int's range does not fit), std::int64_t, double,
// std::string, Vector3, ByteArray, Int32Array, Array, Dictionary (by value or const&).
//
// A call runs only on the receiving end: CallFrom::SERVER calls only on a client and only
// from peer 1, CallFrom::CLIENT calls only on the server. Everything else that arrives (not
// a call, unknown, wrong count or types, a sender that may not make it) is dropped and
// counted. Everything arrives in order (TCP); an unreliable call is dropped instead of
// queued while the peer's send queue is above `unreliable_queue_limit`, so that stale
// states cannot pile up in front of fresh ones.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/signal.h"
#include "engine/core/variant.h"
#include "engine/net/transport.h"
#include "engine/net/variant_codec.h"

namespace eng {

enum class Delivery : std::uint8_t {
  RELIABLE,            // never dropped
  UNRELIABLE,          // may be dropped when the line is backed up
  UNRELIABLE_ORDERED,  // may be dropped; never arrives out of order
};

// Who may make a call: the server to a client, or a client to the server.
enum class CallFrom : std::uint8_t { SERVER, CLIENT };

struct RemoteCallInfo {
  std::string name;
  std::vector<Variant::Type> args;
  Delivery delivery = Delivery::RELIABLE;
  int channel = 0;  // numbered streams of the game's protocol; one TCP stream carries all
  CallFrom from = CallFrom::CLIENT;
  std::uint16_t wire_id = 0;  // from the name, so both ends agree whatever the table order
};

// The 16-bit id a call's name travels as.
std::uint16_t remote_call_wire_id(std::string_view name);

namespace remote_call_detail {

// How a handler parameter type reads from a Variant.
template <class T>
struct Arg;

template <class T, Variant::Type TYPE>
struct ExactArg {
  static constexpr Variant::Type type = TYPE;
  static bool fits(const Variant& v) { return v.is<T>(); }
  static const T& get(const Variant& v) { return *v.get_if<T>(); }
};

template <>
struct Arg<bool> : ExactArg<bool, Variant::Type::BOOL> {};
template <>
struct Arg<std::int64_t> : ExactArg<std::int64_t, Variant::Type::INT> {};
template <>
struct Arg<double> : ExactArg<double, Variant::Type::FLOAT> {};
template <>
struct Arg<std::string> : ExactArg<std::string, Variant::Type::STRING> {};
template <>
struct Arg<Vector3> : ExactArg<Vector3, Variant::Type::VECTOR3> {};
template <>
struct Arg<ByteArray> : ExactArg<ByteArray, Variant::Type::BYTE_ARRAY> {};
template <>
struct Arg<Int32Array> : ExactArg<Int32Array, Variant::Type::INT32_ARRAY> {};
template <>
struct Arg<Array> : ExactArg<Array, Variant::Type::ARRAY> {};
template <>
struct Arg<Dictionary> : ExactArg<Dictionary, Variant::Type::DICTIONARY> {};

template <>
struct Arg<int> {
  static constexpr Variant::Type type = Variant::Type::INT;
  static bool fits(const Variant& v) {
    const auto* i = v.get_if<std::int64_t>();
    return i && *i >= std::numeric_limits<int>::min() && *i <= std::numeric_limits<int>::max();
  }
  static int get(const Variant& v) { return static_cast<int>(*v.get_if<std::int64_t>()); }
};

template <class T>
using ArgOf = Arg<std::remove_cvref_t<T>>;

// Runs `method` on the endpoint when the arguments fit its parameters; false when not.
using Invoker = bool (*)(void* endpoint, int sender, const Array& args);

template <auto Method, class E, class... A>
Invoker make_invoker(void (E::*)(int, A...)) {
  return [](void* endpoint, int sender, const Array& args) {
    if (args.size() != sizeof...(A)) return false;
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
      if (!(ArgOf<A>::fits(args[I]) && ...)) return false;
      (static_cast<E*>(endpoint)->*Method)(sender, ArgOf<A>::get(args[I])...);
      return true;
    }
    (std::index_sequence_for<A...>{});
  };
}

template <class E, class... A>
std::vector<Variant::Type> arg_types(void (E::*)(int, A...)) {
  return {ArgOf<A>::type...};
}

template <class M>
struct EndpointOf;
template <class E, class... A>
struct EndpointOf<void (E::*)(int, A...)> {
  using type = E;
};

struct Call {
  RemoteCallInfo info;
  Invoker invoke = nullptr;
};

// The endpoint-independent part of a table.
class CallList {
 public:
  const Call* find(std::string_view name) const;
  const Call* find(std::uint16_t wire_id) const;
  const std::vector<Call>& calls() const { return calls_; }

 protected:
  // A duplicate name or wire id is a mistake in the table: logged, and the call left out.
  void add(Call call);

 private:
  std::vector<Call> calls_;
};

}  // namespace remote_call_detail

template <class Endpoint>
class RemoteCallTable : public remote_call_detail::CallList {
 public:
  // `Method` is `void (Endpoint::*)(int sender, Args...)`.
  template <auto Method>
  RemoteCallTable& add(std::string name, Delivery delivery, int channel, CallFrom from) {
    static_assert(
        std::is_same_v<typename remote_call_detail::EndpointOf<decltype(Method)>::type, Endpoint>,
        "a handler is a member function of the table's endpoint: void (int sender, args...)");
    CallList::add({RemoteCallInfo{.name = std::move(name),
                                  .args = remote_call_detail::arg_types(Method),
                                  .delivery = delivery,
                                  .channel = channel,
                                  .from = from},
                   remote_call_detail::make_invoker<Method>(Method)});
    return *this;
  }

  std::size_t size() const { return calls().size(); }
  const RemoteCallInfo* info(std::string_view name) const {
    const auto* call = find(name);
    return call ? &call->info : nullptr;
  }
};

struct RemoteCallStats {
  std::uint64_t sent = 0;
  std::uint64_t received = 0;            // calls that ran
  std::uint64_t malformed = 0;           // messages that are no call at all
  std::uint64_t unknown = 0;             // a name that is not in the table
  std::uint64_t mismatched = 0;          // wrong argument count or types
  std::uint64_t refused = 0;             // from a sender that may not make the call here
  std::uint64_t dropped_unreliable = 0;  // unreliable sends dropped on a backed-up queue
};

class RemoteCalls {
 public:
  template <class Endpoint>
  RemoteCalls(const RemoteCallTable<Endpoint>& table, Endpoint& endpoint)
      : table_(table), endpoint_(&endpoint), transport_(std::make_unique<OfflineTransport>()) {}
  RemoteCalls(const RemoteCalls&) = delete;
  RemoteCalls& operator=(const RemoteCalls&) = delete;
  ~RemoteCalls();

  // Installs the transport calls go through; null installs an offline one. What the old
  // one had received and not yet handed over is dropped with it.
  void set_transport(std::unique_ptr<Transport> transport);
  Transport& transport() { return *transport_; }
  const Transport& transport() const { return *transport_; }
  bool is_server() const { return transport_->is_server(); }

  // Polls the transport, runs the calls that arrived and emits its events. Main thread,
  // once per frame. A handler may replace the transport; what the old one still had is
  // dropped.
  void poll();

  // Sends a call to one peer. False when it does not go: the peer is not open, or an
  // unreliable call meets a backed-up queue; or a mistake (logged): a name not in the
  // table, arguments that do not match it (an integer for a float is taken), a call this
  // end may not make, a value the codec does not carry.
  template <class... Args>
  bool send(int peer, std::string_view call, Args&&... args) {
    Array array;
    array.reserve(sizeof...(Args));
    (array.emplace_back(std::forward<Args>(args)), ...);
    return send_array(peer, call, std::move(array));
  }
  bool send_array(int peer, std::string_view call, Array args);

  const RemoteCallStats& stats() const { return stats_; }

  // Unreliable calls to a peer are dropped while more than this waits unsent for it.
  std::size_t unreliable_queue_limit = 16 * 1024;
  CodecLimits limits;

  // The transport's events. Server: a client connected or disconnected (its id).
  Signal<int> peer_connected;
  Signal<int> peer_disconnected;
  // Client: the connection is up; it never came up; it ended (the system's reason).
  Signal<> connected_to_server;
  Signal<std::string> connection_failed;
  Signal<std::string> server_disconnected;

 private:
  void receive(int sender, const ByteArray& message);

  const remote_call_detail::CallList& table_;
  void* endpoint_;
  std::unique_ptr<Transport> transport_;
  std::uint64_t transport_generation_ = 0;
  std::vector<TransportEvent> events_;
  ByteArray out_;
  RemoteCallStats stats_;
};

}  // namespace eng
