/*
 * Turns named calls into byte messages and back, with one call list deciding on both ends what may
 * pass. Outgoing calls go through send_array, which checks name, direction and argument types
 * before it encodes into out_ and hands the bytes to the transport. Incoming messages surface in
 * poll, which passes them to receive; that checks the same list and runs the handler through its
 * invoker. A generation counter links poll to set_transport, since a handler may swap the
 * transport in the middle of a batch.
 */
#include "engine/net/remote_calls.h"

#include "engine/core/hash.h"
#include "engine/core/log.h"
#include "engine/core/text.h"

namespace eng {

std::uint16_t remote_call_wire_id(std::string_view name) {
  const std::uint64_t h = fnv1a_64(name);
  // XORs the four 16-bit quarters of the hash and keeps the low 16 bits, so bits from the whole
  // hash reach the id.
  return static_cast<std::uint16_t>(h ^ (h >> 16) ^ (h >> 32) ^ (h >> 48));
}

namespace remote_call_detail {

const Call* CallList::find(std::string_view name) const {
  for (const Call& call : calls_) {
    if (call.info.name == name) return &call;
  }
  return nullptr;
}

const Call* CallList::find(std::uint16_t wire_id) const {
  for (const Call& call : calls_) {
    if (call.info.wire_id == wire_id) return &call;
  }
  return nullptr;
}

void CallList::add(Call call) {
  call.info.wire_id = remote_call_wire_id(call.info.name);
  // The id is set before this check because two different names can fold to the same 16 bits, and
  // receive could then never reach the second.
  if (call.info.name.empty() || find(call.info.name) || find(call.info.wire_id)) {
    log_error(sprintf("RemoteCallTable: вызов «%s» повторяется или совпадает с другим по номеру",
                      call.info.name));
    return;
  }
  calls_.push_back(std::move(call));
}

}  // namespace remote_call_detail

namespace {

// A message: the call's wire id (2 bytes, little-endian), then its arguments as one Array.
constexpr std::size_t HEADER_BYTES = 2;

bool may_send(const RemoteCallInfo& info, bool server, int peer) {
  // A server call depends on the end alone, so its peer is not checked here; a client call must
  // also be addressed to peer 1.
  return info.from == CallFrom::SERVER ? server : !server && peer == SERVER_PEER_ID;
}

}  // namespace

RemoteCalls::~RemoteCalls() = default;

void RemoteCalls::set_transport(std::unique_ptr<Transport> transport) {
  transport_ = transport ? std::move(transport) : std::make_unique<OfflineTransport>();
  ++transport_generation_;
}

void RemoteCalls::poll() {
  events_.clear();
  transport_->poll(events_);
  const std::uint64_t generation = transport_generation_;
  // A handler or signal may call set_transport, which bumps the generation; the loop then stops,
  // and the rest of the old transport's batch is cleared below.
  for (std::size_t i = 0; i < events_.size() && generation == transport_generation_; ++i) {
    const TransportEvent& e = events_[i];
    switch (e.type) {
      case TransportEvent::Type::MESSAGE:
        receive(e.peer, e.data);
        break;
      case TransportEvent::Type::PEER_CONNECTED:
        peer_connected.emit(e.peer);
        break;
      case TransportEvent::Type::PEER_DISCONNECTED:
        peer_disconnected.emit(e.peer);
        break;
      case TransportEvent::Type::CONNECTED:
        connected_to_server.emit();
        break;
      case TransportEvent::Type::CONNECTION_FAILED:
        connection_failed.emit(e.reason);
        break;
      case TransportEvent::Type::SERVER_DISCONNECTED:
        server_disconnected.emit(e.reason);
        break;
    }
  }
  events_.clear();
}

void RemoteCalls::receive(int sender, const ByteArray& message) {
  if (message.size() < HEADER_BYTES) {
    ++stats_.malformed;
    return;
  }
  const auto wire_id = static_cast<std::uint16_t>(message[0] | (message[1] << 8));
  Variant args;
  // Arguments are decoded before the id is looked up, so a bad payload counts as malformed even
  // when its id is unknown.
  if (decode_variant(std::span(message).subspan(HEADER_BYTES), args, limits) != DecodeError::NONE ||
      !args.is<Array>()) {
    ++stats_.malformed;
    return;
  }
  const auto* call = table_.find(wire_id);
  if (!call) {
    ++stats_.unknown;
    return;
  }
  const bool server = transport_->is_server();
  const bool allowed = call->info.from == CallFrom::SERVER ? !server && sender == SERVER_PEER_ID
                                                           : server && sender != SERVER_PEER_ID;
  if (!allowed) {
    ++stats_.refused;
    return;
  }
  if (!call->invoke(endpoint_, sender, *args.get_if<Array>())) {
    ++stats_.mismatched;
    return;
  }
  ++stats_.received;
}

bool RemoteCalls::send_array(int peer, std::string_view name, Array args) {
  const auto* call = table_.find(name);
  if (!call) {
    log_error(sprintf("RemoteCalls: вызова «%s» нет в таблице", std::string(name)));
    return false;
  }
  const RemoteCallInfo& info = call->info;
  if (!may_send(info, transport_->is_server(), peer)) {
    log_error(
        sprintf("RemoteCalls: вызов «%s» не может уйти отсюда к участнику %d", info.name, peer));
    return false;
  }
  bool fits = args.size() == info.args.size();
  for (std::size_t i = 0; fits && i < args.size(); ++i) {
    // Integers widen here because the receiver's check is exact: an INT sent for a FLOAT would
    // count there as mismatched.
    if (info.args[i] == Variant::Type::FLOAT && args[i].is<std::int64_t>()) {
      args[i] = static_cast<double>(*args[i].get_if<std::int64_t>());
    }
    fits = args[i].type() == info.args[i];
  }
  if (!fits) {
    log_error(sprintf("RemoteCalls: аргументы «%s» не совпадают с таблицей: %s", info.name,
                      Variant(std::move(args)).debug_text()));
    return false;
  }
  // The test is strict: with the default limit of 16384 bytes, exactly 16384 queued still lets the
  // call through.
  if (info.delivery != Delivery::RELIABLE &&
      transport_->queued_bytes(peer) > unreliable_queue_limit) {
    ++stats_.dropped_unreliable;
    return false;
  }
  out_.clear();
  out_.push_back(static_cast<std::uint8_t>(info.wire_id));
  out_.push_back(static_cast<std::uint8_t>(info.wire_id >> 8));
  if (!encode_variant(std::move(args), out_, limits)) {
    log_error(sprintf("RemoteCalls: аргументы «%s» не передаются по сети", info.name));
    return false;
  }
  if (!transport_->send(peer, out_)) return false;
  ++stats_.sent;
  return true;
}

}  // namespace eng
