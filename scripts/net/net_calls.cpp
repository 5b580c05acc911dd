/*
 * Builds the table by which a call's name on the wire finds its handler. Events that must arrive,
 * such as joins, hits, kills and spawns, go reliably on channel 0; states, shots and ping lists go
 * unreliable but ordered, each kind on its own channel; the c_ping and s_pong pair goes unreliable
 * without order.
 */
#include "scripts/net/net_calls.h"

const eng::RemoteCallTable<NetCalls>& NetCalls::table() {
  using eng::CallFrom;
  using D = eng::Delivery;
  // The last column names the end that may make the call: the c_ rows are open to clients, the s_
  // rows to the server.
  constexpr CallFrom CLIENT = CallFrom::CLIENT;
  constexpr CallFrom SERVER = CallFrom::SERVER;
  // A static local is built on the first call and lives until the program ends, so the returned
  // reference stays valid. The string and the member pointer of a row are separate arguments:
  // change both together, or a name would run another handler.
  static const auto calls =
      eng::RemoteCallTable<NetCalls>()
          .add<&NetCalls::c_hello>("c_hello", D::RELIABLE, 0, CLIENT)
          .add<&NetCalls::c_find_match>("c_find_match", D::RELIABLE, 0, CLIENT)
          .add<&NetCalls::c_join>("c_join", D::RELIABLE, 0, CLIENT)
          .add<&NetCalls::c_leave>("c_leave", D::RELIABLE, 0, CLIENT)
          .add<&NetCalls::c_state>("c_state", D::UNRELIABLE_ORDERED, CHANNEL_STATES, CLIENT)
          .add<&NetCalls::c_fire>("c_fire", D::UNRELIABLE_ORDERED, CHANNEL_SHOTS, CLIENT)
          .add<&NetCalls::c_hit>("c_hit", D::RELIABLE, 0, CLIENT)
          .add<&NetCalls::c_grenade>("c_grenade", D::RELIABLE, 0, CLIENT)
          .add<&NetCalls::c_ping>("c_ping", D::UNRELIABLE, 0, CLIENT)
          .add<&NetCalls::s_welcome>("s_welcome", D::RELIABLE, 0, SERVER)
          .add<&NetCalls::s_rejected>("s_rejected", D::RELIABLE, 0, SERVER)
          .add<&NetCalls::s_status>("s_status", D::RELIABLE, 0, SERVER)
          .add<&NetCalls::s_pong>("s_pong", D::UNRELIABLE, 0, SERVER)
          .add<&NetCalls::s_joined>("s_joined", D::RELIABLE, 0, SERVER)
          .add<&NetCalls::s_join_failed>("s_join_failed", D::RELIABLE, 0, SERVER)
          .add<&NetCalls::s_match>("s_match", D::RELIABLE, 0, SERVER)
          .add<&NetCalls::s_roster>("s_roster", D::RELIABLE, 0, SERVER)
          .add<&NetCalls::s_pings>("s_pings", D::UNRELIABLE_ORDERED, CHANNEL_PINGS, SERVER)
          .add<&NetCalls::s_snapshot>("s_snapshot", D::UNRELIABLE_ORDERED, CHANNEL_STATES, SERVER)
          .add<&NetCalls::s_notice>("s_notice", D::RELIABLE, 0, SERVER)
          .add<&NetCalls::s_fire>("s_fire", D::UNRELIABLE_ORDERED, CHANNEL_SHOTS, SERVER)
          .add<&NetCalls::s_hit>("s_hit", D::RELIABLE, 0, SERVER)
          .add<&NetCalls::s_grenade>("s_grenade", D::RELIABLE, 0, SERVER)
          .add<&NetCalls::s_explode>("s_explode", D::RELIABLE, 0, SERVER)
          .add<&NetCalls::s_kill>("s_kill", D::RELIABLE, 0, SERVER)
          .add<&NetCalls::s_hurt>("s_hurt", D::RELIABLE, 0, SERVER)
          .add<&NetCalls::s_spawn>("s_spawn", D::RELIABLE, 0, SERVER)
          .add<&NetCalls::s_correct>("s_correct", D::RELIABLE, 0, SERVER);
  return calls;
}
