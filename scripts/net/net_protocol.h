#pragma once
// NetProtocol: every number, table and encoding that the client and the dedicated server
// must agree on. Both ends run this same code, so a writer and its reader never drift
// apart. Class-level only: constants and pure functions, no instances, no state.
//
//   ByteArray bytes = NetProtocol::pack_state(Net::clock(), pos, vel, yaw, pitch, flags, action);
//   if (auto state = NetProtocol::unpack_state(bytes)) room.apply(*state);   // else dropped
//   if (auto invite = NetProtocol::parse_invite(clipboard)) net.connect_to(invite->url);

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/random.h"
#include "engine/core/variant.h"

class NetProtocol {
 public:
  NetProtocol() = delete;

  // --- Protocol and server endpoint ---------------------------------------------------

  // Sent in c_hello; the server refuses any other value.
  static constexpr std::int64_t VERSION = 4;
  static constexpr int DEFAULT_PORT = 7777;
  // The public game server (its host is a build setting, see CMake).
  static const std::string_view DEFAULT_URL;

  // --- Match and teams ----------------------------------------------------------------

  static constexpr int MAX_FIGHTERS = 10;
  // Slots 0-4 are team 0, slots 5-9 team 1.
  static constexpr int TEAM_SIZE = 5;
  static constexpr std::array<std::string_view, 2> TEAM_NAMES{"Спецназ", "Наёмники"};
  static constexpr double MATCH_TIME = 600.0;
  static constexpr int SCORE_LIMIT = 60;
  static constexpr double MATCH_END_TIME = 12.0;
  // Matchmaking seats nobody in a live, occupied match with this much time or less left.
  static constexpr double JOIN_CUTOFF = 60.0;
  static constexpr int PHASE_LIVE = 0;
  static constexpr int PHASE_ENDED = 1;
  static constexpr double RESPAWN_TIME = 3.0;
  static constexpr double MAX_HEALTH = 100.0;

  // --- Maps and rooms -----------------------------------------------------------------

  // One network map: its id, arena scene, title and room-code prefix. Every loop over the
  // maps follows this order.
  struct Room {
    std::string_view id;
    std::string_view scene;
    std::string_view title;
    std::string_view code_prefix;
  };
  static constexpr std::array<Room, 2> ROOMS{{
      {"tarven", "scenes/arenas/tarven", "Тарвен", "TRV"},
      {"warehouse", "scenes/arenas/warehouse", "Склады", "SKL"},
  }};
  // In a find-match request: any network map.
  static constexpr std::string_view ANY_MAP = "any";
  // Digits 2-9 and capital Latin letters without I, L and O: nothing to misread.
  static constexpr std::string_view CODE_ALPHABET = "23456789ABCDEFGHJKMNPQRSTUVWXYZ";
  static constexpr std::string_view INVITE_SCHEME = "korvane";
  static constexpr std::string_view LAN_INVITE_NOTE =
      "Сервер на этом компьютере: по ссылке войдут из той же сети (Wi-Fi/LAN)";

  // --- Rates and smoothing ------------------------------------------------------------

  static constexpr double SNAPSHOT_RATE = 30.0;
  static constexpr double STATE_RATE = 30.0;
  static constexpr double INTERP_DELAY = 0.1;
  static constexpr double MAX_INTERP_DELAY = 0.3;
  static constexpr double MAX_EXTRAPOLATION = 0.2;

  // --- Names --------------------------------------------------------------------------

  static constexpr std::string_view BOT_PREFIX = "[БОТ] ";
  static constexpr std::array<std::string_view, 16> BOT_CALLSIGNS{
      "Сокол",  "Гром", "Кобра", "Волк", "Беркут", "Шторм",   "Рысь",  "Тайфун",
      "Ястреб", "Барс", "Вихрь", "Кедр", "Пума",   "Медведь", "Филин", "Сапсан",
  };

  // --- Fighter flags (one byte in client states and snapshot entries) -----------------

  static constexpr int F_ALIVE = 1;
  static constexpr int F_CROUCH = 2;  // also while sliding, in snapshots
  static constexpr int F_HUMAN = 4;   // snapshots only
  static constexpr int F_RELOAD = 8;
  static constexpr int F_AIM = 16;
  static constexpr int F_PROTECTED = 32;  // snapshots only, while alive
  static constexpr int F_AIR = 64;
  static constexpr int F_SLIDE = 128;

  // --- Weapons ------------------------------------------------------------------------

  static constexpr int WEAPON_RIFLE = 0;
  static constexpr int WEAPON_PISTOL = 1;
  static constexpr int WEAPON_SHOTGUN = 2;
  static constexpr int WEAPON_GRENADE = 3;
  // By code; its length is the number of weapon codes.
  static constexpr std::array<std::string_view, 4> WEAPON_NAMES{"АК-74М", "Desert Eagle", "Обрез",
                                                                "Граната"};
  // The guns' skin keys in code order, equal to the save ids of the player's guns.
  static constexpr std::array<std::string_view, 3> WEAPON_SKIN_KEYS{"rifle", "pistol", "shotgun"};

  // Catalogue ids accepted from clients; the first of each is the default.
  static constexpr std::array<std::string_view, 4> OUTFITS{"field", "urban", "desert", "phantom"};
  static constexpr std::array<std::string_view, 4> SKINS{"factory", "tactical_carbon",
                                                         "crimson_pulse", "gold_standard"};

  // --- Grenades (simulated by the server, shown by the clients) -----------------------

  static constexpr double GRENADE_FUSE = 2.0;
  static constexpr double GRENADE_GRAVITY = 12.0;
  static constexpr double GRENADE_MAX_DAMAGE = 150.0;
  static constexpr double GRENADE_MIN_DAMAGE = 15.0;
  static constexpr double GRENADE_FULL_RADIUS = 1.0;
  static constexpr double GRENADE_RADIUS = 7.0;
  static constexpr double GRENADE_MAX_SPEED = 32.0;

  // --- Lookups: they take values as they came from the wire and never fail ------------

  // The network map of that id; null for any other id.
  static const Room* find_room(std::string_view id);
  // The map's title, or the id itself when it is no network map.
  static std::string room_title(std::string_view room);
  static constexpr int team_of(int slot) { return slot < TEAM_SIZE ? 0 : 1; }
  // "—" for anything but 0 and 1.
  static std::string_view team_name(std::int64_t team);
  // "—" for anything but a weapon code.
  static std::string_view weapon_title(std::int64_t weapon);
  static std::string bot_name(std::string_view callsign);
  // The outfit id without blanks around it when it is in OUTFITS (case-sensitive), else
  // the default.
  static std::string clean_outfit(std::string_view raw);
  // Exactly the keys "rifle", "pistol" and "shotgun", each with the id the client gave for
  // it when that id is in SKINS, else the default. Anything but a dictionary counts as empty.
  static eng::Dictionary clean_skins(const eng::Variant& raw);

  // --- The action byte: weapon code (bits 0-1), throw phase (bits 2-4), long throw (bit 5)

  static constexpr int LONG_THROW_BIT = 32;
  static int pack_action(std::int64_t weapon, std::int64_t grenade_phase = 0,
                         bool long_throw = false);
  static constexpr int action_weapon(int action) { return action & 3; }
  static constexpr int action_phase(int action) { return (action >> 2) & 7; }
  static constexpr bool action_long(int action) { return (action & LONG_THROW_BIT) != 0; }

  // --- Snapshots: 9 + 26 bytes per fighter, sent by the server 30 times a second ------

  static constexpr std::size_t SNAPSHOT_HEADER_BYTES = 9;
  static constexpr std::size_t SNAPSHOT_ENTRY_BYTES = 26;

  // One fighter in a snapshot. Packing reads every field; unpacking fills every field
  // with the quantised values (health whole, yaw in 0..2π).
  struct SnapshotFighter {
    int slot = 0;
    int flags = 0;
    int action = 0;
    double health = 0.0;
    eng::Vector3 pos{0.0f};
    double yaw = 0.0;
    double pitch = 0.0;
    eng::Vector3 velocity{0.0f};
    int weapon() const { return action_weapon(action); }
  };
  struct Snapshot {
    double time = 0.0;  // the server's clock when it was packed
    // At most one entry per slot, in the order the slots first appeared.
    std::vector<SnapshotFighter> fighters;
    const SnapshotFighter* fighter(int slot) const;
  };

  // At most 255 fighters are written: the count is one byte.
  static eng::ByteArray pack_snapshot(double time, const std::vector<SnapshotFighter>& fighters);
  // Nothing when the bytes are too short for their count; bytes past the entries are
  // ignored, and a slot read again replaces its earlier entry.
  static std::optional<Snapshot> unpack_snapshot(const eng::ByteArray& bytes);

  // --- Client state: 42 bytes, sent by a playing client 30 times a second -------------

  static constexpr std::size_t STATE_BYTES = 42;
  static constexpr double MAX_STATE_PITCH = 1.6;

  struct ClientState {
    double time = 0.0;  // the client's own clock when it was packed
    eng::Vector3 pos{0.0f};
    eng::Vector3 velocity{0.0f};
    double yaw = 0.0;    // as the player holds it, not reduced to one turn
    double pitch = 0.0;  // within ±MAX_STATE_PITCH
    int flags = 0;
    int action = 0;
    int weapon() const { return action_weapon(action); }
  };

  static eng::ByteArray pack_state(double time, const eng::Vector3& pos,
                                   const eng::Vector3& velocity, double yaw, double pitch,
                                   int flags, int action);
  // Nothing when shorter than 42 bytes or when the time or any real is not finite.
  static std::optional<ClientState> unpack_state(const eng::ByteArray& bytes);

  // --- Command line -------------------------------------------------------------------

  // "--server" anywhere on the command line, or the dedicated server build.
  static bool wants_server();
  // The text after "--<key>=" of the first argument that has it, the arguments after a
  // "--" separator first; the fallback when none does.
  static std::string arg_value(std::string_view key, std::string_view fallback = {});

  // --- Server addresses ---------------------------------------------------------------

  // In a web page with a host name, "ws://" ("wss://" on an https page), that host and
  // DEFAULT_PORT; everywhere else DEFAULT_URL.
  static std::string default_url();
  // Blanks trimmed, "ws://" when no scheme is given, ":7777" after a host without a colon;
  // nothing else is checked or changed. Blanks only: default_url().
  static std::string normalize_url(std::string_view raw);
  static bool is_loopback(std::string_view host);
  // This computer's private IPv4 address (192.168.x before 10.x before 172.16-31.x, the
  // system's order within a rank), or "".
  static std::string lan_address();
  // The address under which other computers reach the server: a loopback host becomes the
  // LAN address when there is one.
  static std::string shareable_url(std::string_view server_url);

  // --- Room codes and invite links ----------------------------------------------------

  // The map's prefix, "-" and four characters of CODE_ALPHABET ("TRV-7K2M"). Not checked
  // for uniqueness: the server draws again on a clash.
  static std::string make_room_code(std::string_view room,
                                    eng::RandomNumberGenerator& rng = eng::global_rng());
  // The map of a room code or of a map id, in any case; "" for none.
  static std::string room_of_code(std::string_view code);

  // What an invite link holds: the server address to connect to (wss when the link says
  // tls), the room code in upper case, and the code's map.
  struct Invite {
    std::string url;
    std::string code;
    std::string room;
    bool operator==(const Invite&) const = default;
  };
  // "korvane://join/CODE@host:port/path[?tls=1]", or with a web page address
  // "<page>?join=CODE@host:port/path[&tls=1]".
  static std::string invite_link(std::string_view server_url, std::string_view code,
                                 std::string_view web_page = {});
  // Either form, found in free text (a pasted message, an argument, a page query).
  // Nothing when the text holds no invite.
  static std::optional<Invite> parse_invite(std::string_view text);

  // --- Player names -------------------------------------------------------------------

  static constexpr std::size_t MAX_NAME_LENGTH = 16;  // characters
  static constexpr std::string_view DEFAULT_NAME = "Игрок";
  // The display name the server gives a joining player: line breaks and tabs become
  // blanks, every other invisible character goes, no bot prefix, at most 16 characters,
  // "Игрок" when nothing is left.
  static std::string clean_name(std::string_view raw);
};
