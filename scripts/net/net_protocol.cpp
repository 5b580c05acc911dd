/*
 * Turns fighter states and snapshots into fixed little-endian byte layouts and back, and cleans or
 * parses the text that players, links and the command line supply. The pack and unpack functions
 * share the field helpers and the quantising scales, so an offset or scale changed on one side
 * must change on the other. Addresses pass through normalize_url() before they are shared, put in
 * an invite or taken from one. Invites carry a room code whose prefix room_of_code() maps back to
 * a map. Nothing here keeps state between calls.
 */
#include "scripts/net/net_protocol.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>

#include "engine/core/os.h"
#include "engine/core/text.h"

using eng::ByteArray;
using eng::Dictionary;
using eng::Variant;
using eng::Vector3;

// The host comes from the build (KORVANE_PUBLIC_SERVER_HOST); the port is DEFAULT_PORT.
const std::string_view NetProtocol::DEFAULT_URL = "ws://" KORVANE_PUBLIC_SERVER_HOST ":7777";

namespace {

constexpr double TAU = 2.0 * std::numbers::pi;
constexpr double YAW_STEPS = 65535.0;  // per turn: code 65535 is a full turn
// Steps of 0.0001 radian: an s16 then reaches ±3.2767, a little past half a turn.
constexpr double PITCH_SCALE = 10000.0;
// Steps of 0.01: a velocity component saturates at ±327.67.
constexpr double VELOCITY_SCALE = 100.0;
constexpr double S16_LIMIT = 32767.0;  // -32768 is never written

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& list, std::string_view id) {
  return std::find(list.begin(), list.end(), id) != list.end();
}

// --- Little-endian fields --------------------------------------------------------------

template <class U>
void put(ByteArray& out, std::size_t at, U bits) {
  // Lowest byte first, whatever the machine's own order: the 16-bit value 0x1234 is written as 34
  // 12. The caller must have sized the buffer, as nothing is appended.
  for (std::size_t i = 0; i < sizeof(U); ++i)
    out[at + i] = static_cast<std::uint8_t>(bits >> (8 * i));
}
void put_f32(ByteArray& out, std::size_t at, float v) {
  put(out, at, std::bit_cast<std::uint32_t>(v));
}
void put_f64(ByteArray& out, std::size_t at, double v) {
  put(out, at, std::bit_cast<std::uint64_t>(v));
}
void put_s16(ByteArray& out, std::size_t at, long v) {
  // The bits go out as two's complement, so -1 is FF FF and get_s16() recovers the sign by casting
  // back through int16_t.
  put(out, at, static_cast<std::uint16_t>(static_cast<std::int16_t>(v)));
}
// A double as f32; beyond the float range it becomes an infinity (a plain conversion would
// be undefined there), which every reader rejects.
float to_f32(double v) {
  constexpr double MAX = std::numeric_limits<float>::max();
  if (v > MAX) return std::numeric_limits<float>::infinity();
  if (v < -MAX) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(v);
}
void put_vector(ByteArray& out, std::size_t at, const Vector3& v) {
  for (int i = 0; i < 3; ++i) put_f32(out, at + 4 * i, v[i]);
}

template <class U>
U get(const ByteArray& in, std::size_t at) {
  // There is no length check here: callers compare the buffer's size with the whole layout before
  // reading the first field.
  U bits = 0;
  for (std::size_t i = 0; i < sizeof(U); ++i) bits |= static_cast<U>(U{in[at + i]} << (8 * i));
  return bits;
}
float get_f32(const ByteArray& in, std::size_t at) {
  return std::bit_cast<float>(get<std::uint32_t>(in, at));
}
double get_f64(const ByteArray& in, std::size_t at) {
  return std::bit_cast<double>(get<std::uint64_t>(in, at));
}
int get_s16(const ByteArray& in, std::size_t at) {
  return static_cast<std::int16_t>(get<std::uint16_t>(in, at));
}
Vector3 get_vector(const ByteArray& in, std::size_t at) {
  return {get_f32(in, at), get_f32(in, at + 4), get_f32(in, at + 8)};
}

bool is_finite(const Vector3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// --- Quantising ------------------------------------------------------------------------
// Converting a real outside an integer's range (or NaN) is undefined behaviour, so every
// value is clamped before it is rounded; NaN becomes 0.

long quantize(double value, double scale) {
  // The NaN test has to come first, because clamp passes NaN through. With the velocity scale, 400
  // becomes 40000, is held at 32767 and reads back as 327.67.
  const double scaled = value * scale;
  if (std::isnan(scaled)) return 0;
  return std::lround(std::clamp(scaled, -S16_LIMIT, S16_LIMIT));
}

std::uint8_t health_code(double health) {
  if (std::isnan(health)) return 0;
  // Rounded up so that a sliver of health never shows as zero: 0.2 is sent as 1. Negative health
  // becomes 0, and anything above 255 becomes 255.
  return static_cast<std::uint8_t>(std::clamp(std::ceil(health), 0.0, 255.0));
}

std::uint16_t yaw_code(double yaw) {
  if (!std::isfinite(yaw)) return 0;
  double a = std::fmod(yaw, TAU);  // exact, in (-τ, τ)
  // fmod keeps the sign of its input, so negative angles are moved up one turn: -π/2 becomes 3π/2,
  // which is 0.75 of a turn and gives code 49151.
  if (a < 0.0) a += TAU;
  // A tiny negative angle rounds up to a whole turn here: that is no turn at all.
  if (a >= TAU) a = 0.0;
  return static_cast<std::uint16_t>(std::lround(a * YAW_STEPS / TAU));
}

// --- Text ------------------------------------------------------------------------------

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Position of `needle` (lower-case ASCII) in `text` ignoring ASCII case, or npos. Only ASCII
// letters fold, so byte positions stay those of the original text.
std::size_t find_nocase(std::string_view text, std::string_view needle, std::size_t from = 0) {
  if (needle.size() > text.size()) return std::string_view::npos;
  // The bound is written as a sum so that nothing is subtracted from an unsigned size; a start
  // past the end simply finds nothing.
  for (std::size_t i = from; i + needle.size() <= text.size(); ++i) {
    std::size_t k = 0;
    while (k < needle.size() && ascii_lower(text[i + k]) == needle[k]) ++k;
    if (k == needle.size()) return i;
  }
  return std::string_view::npos;
}

// Plain ASCII ranges rather than isalnum(), whose answer depends on the locale.
bool unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.' || c == '~';
}

// Every byte but the unreserved ones as %XX; the slashes stay.
std::string encode_path(std::string_view path) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string out;
  for (const char ch : path) {
    // Unsigned before the shift: a UTF-8 byte above 127 could be a negative char and would index
    // HEX out of range. A blank (32) comes out as %20.
    const auto c = static_cast<unsigned char>(ch);
    if (unreserved(c) || c == '/') {
      out += ch;
    } else {
      out += '%';
      out += HEX[c >> 4];
      out += HEX[c & 15];
    }
  }
  return out;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = ascii_lower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// %XX becomes its byte; a '%' without two hex digits stays as it is.
std::string percent_decode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text, so a trailing "%4" is copied as it stands.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = hex_value(text[i + 1]), lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        // Skips the two digits, and the loop's own step skips the '%'. Decoded bytes are not
        // looked at again, so "%2541" gives "%41" and not "A".
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

// Without the character, find() gives npos and the whole text is returned. The result is a view,
// so the text passed in must outlive it.
std::string_view cut_at(std::string_view text, char c) { return text.substr(0, text.find(c)); }

}  // namespace

// --- Lookups ---------------------------------------------------------------------------

const NetProtocol::Room* NetProtocol::find_room(std::string_view id) {
  for (const Room& room : ROOMS) {
    // The pointer leads into the constant table, so it stays valid and nobody frees it.
    if (room.id == id) return &room;
  }
  return nullptr;
}

std::string NetProtocol::room_title(std::string_view room) {
  const Room* found = find_room(room);
  return std::string(found ? found->title : room);
}

std::string_view NetProtocol::team_name(std::int64_t team) {
  // The range is checked before the cast, which would turn a negative team into a huge index.
  return team == 0 || team == 1 ? TEAM_NAMES[static_cast<std::size_t>(team)] : "—";
}

std::string_view NetProtocol::weapon_title(std::int64_t weapon) {
  return weapon >= 0 && weapon < static_cast<std::int64_t>(WEAPON_NAMES.size())
             ? WEAPON_NAMES[static_cast<std::size_t>(weapon)]
             : "—";
}

std::string NetProtocol::bot_name(std::string_view callsign) {
  return std::string(BOT_PREFIX) + std::string(callsign);
}

std::string NetProtocol::clean_outfit(std::string_view raw) {
  std::string id = eng::trim(raw);
  return listed(OUTFITS, id) ? id : std::string(OUTFITS[0]);
}

Dictionary NetProtocol::clean_skins(const Variant& raw) {
  const Dictionary& given = raw.get_dictionary();
  Dictionary out;
  // Walks the known keys and not the client's, so extra entries never reach the result. A missing
  // key, a value that is not a string and an unlisted skin all end as the default.
  for (const std::string_view key : WEAPON_SKIN_KEYS) {
    const Variant* id = given.find(key);
    const std::string* text = id ? id->get_if<std::string>() : nullptr;
    out.set(key, text && listed(SKINS, *text) ? *text : std::string(SKINS[0]));
  }
  return out;
}

// --- Action byte -----------------------------------------------------------------------

int NetProtocol::pack_action(std::int64_t weapon, std::int64_t grenade_phase, bool long_throw) {
  // Each value is clamped to its own bit field, or an oversized one would spill into its
  // neighbour. Weapon 2, phase 3 and a long throw give 2 | 12 | 32 = 46.
  const auto w = static_cast<int>(std::clamp<std::int64_t>(weapon, 0, 3));
  const auto phase = static_cast<int>(std::clamp<std::int64_t>(grenade_phase, 0, 7));
  return w | (phase << 2) | (long_throw ? LONG_THROW_BIT : 0);
}

// --- Snapshots -------------------------------------------------------------------------

const NetProtocol::SnapshotFighter* NetProtocol::Snapshot::fighter(int slot) const {
  for (const SnapshotFighter& f : fighters) {
    if (f.slot == slot) return &f;
  }
  return nullptr;
}

ByteArray NetProtocol::pack_snapshot(double time, const std::vector<SnapshotFighter>& fighters) {
  // Fighters past the 255th are dropped, so the count byte matches the entries that follow. Ten
  // fighters take 9 + 26 * 10 = 269 bytes.
  const std::size_t n = std::min<std::size_t>(fighters.size(), 255);
  ByteArray out(SNAPSHOT_HEADER_BYTES + SNAPSHOT_ENTRY_BYTES * n);
  put_f64(out, 0, time);
  out[8] = static_cast<std::uint8_t>(n);
  for (std::size_t k = 0; k < n; ++k) {
    const SnapshotFighter& f = fighters[k];
    // Entry layout from here: slot, flags, action and health in one byte each, position as three
    // f32 at 4, yaw at 16, pitch at 18, velocity as three s16 at 20. unpack_snapshot() reads the
    // same offsets.
    const std::size_t at = SNAPSHOT_HEADER_BYTES + SNAPSHOT_ENTRY_BYTES * k;
    out[at] = static_cast<std::uint8_t>(f.slot);
    out[at + 1] = static_cast<std::uint8_t>(f.flags);
    out[at + 2] = static_cast<std::uint8_t>(f.action);
    out[at + 3] = health_code(f.health);
    put_vector(out, at + 4, f.pos);
    put(out, at + 16, yaw_code(f.yaw));
    put_s16(out, at + 18, quantize(f.pitch, PITCH_SCALE));
    for (int i = 0; i < 3; ++i)
      put_s16(out, at + 20 + 2 * i, quantize(f.velocity[i], VELOCITY_SCALE));
  }
  return out;
}

std::optional<NetProtocol::Snapshot> NetProtocol::unpack_snapshot(const ByteArray& bytes) {
  if (bytes.size() < SNAPSHOT_HEADER_BYTES) return std::nullopt;
  const std::size_t n = bytes[8];
  // The count comes from the sender, so the length it implies is checked before any entry is read:
  // a count of 2 needs 61 bytes.
  if (bytes.size() < SNAPSHOT_HEADER_BYTES + SNAPSHOT_ENTRY_BYTES * n) return std::nullopt;
  Snapshot snapshot;
  snapshot.time = get_f64(bytes, 0);
  snapshot.fighters.reserve(n);
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t at = SNAPSHOT_HEADER_BYTES + SNAPSHOT_ENTRY_BYTES * k;
    SnapshotFighter f;
    f.slot = bytes[at];
    f.flags = bytes[at + 1];
    f.action = bytes[at + 2];
    f.health = bytes[at + 3];
    f.pos = get_vector(bytes, at + 4);
    f.yaw = get<std::uint16_t>(bytes, at + 16) * TAU / YAW_STEPS;
    f.pitch = get_s16(bytes, at + 18) / PITCH_SCALE;
    for (int i = 0; i < 3; ++i) {
      f.velocity[i] = static_cast<float>(get_s16(bytes, at + 20 + 2 * i) / VELOCITY_SCALE);
    }
    // A repeated slot overwrites its entry in place, which keeps the order of first appearance and
    // lets fighter() stop at its first match.
    auto same = std::find_if(snapshot.fighters.begin(), snapshot.fighters.end(),
                             [&](const SnapshotFighter& e) { return e.slot == f.slot; });
    if (same != snapshot.fighters.end()) {
      *same = f;
    } else {
      snapshot.fighters.push_back(f);
    }
  }
  return snapshot;
}

// --- Client state ----------------------------------------------------------------------

ByteArray NetProtocol::pack_state(double time, const Vector3& pos, const Vector3& velocity,
                                  double yaw, double pitch, int flags, int action) {
  // Layout: time at 0, position at 8, velocity at 20, yaw at 32, pitch at 36, flags at 40, action
  // at 41. Angles go out as f32, not as the snapshot's 16-bit codes.
  ByteArray out(STATE_BYTES);
  put_f64(out, 0, time);
  put_vector(out, 8, pos);
  put_vector(out, 20, velocity);
  put_f32(out, 32, to_f32(yaw));
  put_f32(out, 36, to_f32(pitch));
  out[40] = static_cast<std::uint8_t>(flags);
  out[41] = static_cast<std::uint8_t>(action);
  return out;
}

std::optional<NetProtocol::ClientState> NetProtocol::unpack_state(const ByteArray& bytes) {
  if (bytes.size() < STATE_BYTES) return std::nullopt;
  ClientState s;
  s.time = get_f64(bytes, 0);
  s.pos = get_vector(bytes, 8);
  s.velocity = get_vector(bytes, 20);
  const float yaw = get_f32(bytes, 32);
  const float pitch = get_f32(bytes, 36);
  const bool finite = std::isfinite(s.time) && std::isfinite(yaw) && std::isfinite(pitch) &&
                      is_finite(s.pos) && is_finite(s.velocity);
  // Must come before the clamp below: clamp would turn an infinite pitch into an ordinary limit
  // and let NaN through.
  if (!finite) return std::nullopt;
  s.yaw = yaw;
  s.pitch = std::clamp<double>(pitch, -MAX_STATE_PITCH, MAX_STATE_PITCH);
  s.flags = bytes[40];
  s.action = bytes[41];
  return s;
}

// --- Command line ----------------------------------------------------------------------

bool NetProtocol::wants_server() {
  const eng::OS& os = eng::os();
  if (os.has_feature("dedicated_server")) return true;
  for (const auto* args : {&os.get_cmdline_args(), &os.get_cmdline_user_args()}) {
    if (std::find(args->begin(), args->end(), "--server") != args->end()) return true;
  }
  return false;
}

std::string NetProtocol::arg_value(std::string_view key, std::string_view fallback) {
  // The '=' belongs to the prefix, so the key "port" matches "--port=9000" and gives "9000", but
  // does not match "--portal=1".
  const std::string prefix = eng::sprintf("--%s=", key);
  const eng::OS& os = eng::os();
  for (const auto* args : {&os.get_cmdline_user_args(), &os.get_cmdline_args()}) {
    for (const std::string& arg : *args) {
      if (arg.starts_with(prefix)) return arg.substr(prefix.size());
    }
  }
  return std::string(fallback);
}

// --- Server addresses ------------------------------------------------------------------

std::string NetProtocol::default_url() {
  // A page's own host serves the game: its server listens beside it.
  if (const auto page = eng::os().get_page_location(); page && !page->hostname.empty())
    return eng::sprintf("%s://%s:%d", page->protocol == "https:" ? "wss" : "ws", page->hostname,
                        DEFAULT_PORT);
  return std::string(DEFAULT_URL);
}

std::string NetProtocol::normalize_url(std::string_view raw) {
  std::string url = eng::trim(raw);
  if (url.empty()) return default_url();
  if (url.find("://") == std::string::npos) url.insert(0, "ws://");
  const std::size_t host_at = url.find("://") + 3;
  // Without a path, find() gives npos and the host runs to the end of the text.
  const std::size_t host_end = std::min(url.find('/', host_at), url.size());
  const std::string_view host = std::string_view(url).substr(host_at, host_end - host_at);
  if (!host.empty() && host.find(':') == std::string_view::npos) {
    url.insert(host_end, eng::sprintf(":%d", DEFAULT_PORT));
  }
  return url;
}

bool NetProtocol::is_loopback(std::string_view host) {
  return host == "localhost" || host.starts_with("127.") || host == "0.0.0.0" || host == "::1";
}

std::string NetProtocol::lan_address() {
  constexpr int NOT_PRIVATE = 99;
  std::string best;
  int best_rank = NOT_PRIVATE;
  for (const std::string& address : eng::os().get_local_addresses()) {
    // A colon marks an IPv6 address, which is passed over.
    if (address.find(':') != std::string::npos) continue;
    const std::vector<std::string> parts = eng::split(address, ".");
    if (parts.size() != 4) continue;
    int rank = NOT_PRIVATE;
    if (address.starts_with("192.168.")) {
      rank = 0;
    } else if (address.starts_with("10.")) {
      rank = 1;
    } else if (parts[0] == "172") {
      const auto second = eng::parse_int(parts[1]);
      if (second && *second >= 16 && *second <= 31) rank = 2;
    }
    // Strictly less, so the first address of a rank is kept, and one that is not private can never
    // beat the starting rank.
    if (rank < best_rank) {
      best = address;
      best_rank = rank;
    }
  }
  return best;
}

std::string NetProtocol::shareable_url(std::string_view server_url) {
  std::string url = normalize_url(server_url);
  const std::size_t host_at = url.find("://") + 3;
  const std::size_t host_end = std::min(url.find(':', host_at), url.size());
  if (!is_loopback(std::string_view(url).substr(host_at, host_end - host_at))) return url;
  const std::string lan = lan_address();
  if (!lan.empty()) url.replace(host_at, host_end - host_at, lan);
  return url;
}

// --- Room codes and invite links -------------------------------------------------------

std::string NetProtocol::make_room_code(std::string_view room, eng::RandomNumberGenerator& rng) {
  const Room* found = find_room(room);
  // An unlisted map lends the first three characters of its id, upper-cased. cut_at() in
  // room_of_code() relies on the '-' that follows the prefix.
  std::string code =
      found ? std::string(found->code_prefix) : eng::to_upper(eng::utf8_left(room, 3));
  code += '-';
  // The upper bound is the last index, 30 for the 31 characters, which allows 31^4 = 923521 codes
  // per prefix.
  const auto last = static_cast<std::int64_t>(CODE_ALPHABET.size()) - 1;
  for (int i = 0; i < 4; ++i)
    code += CODE_ALPHABET[static_cast<std::size_t>(rng.randi_range(0, last))];
  return code;
}

std::string NetProtocol::room_of_code(std::string_view code) {
  const std::string trimmed = eng::trim(code);
  const std::string upper = eng::to_upper(trimmed);
  // Only the part before the first '-' is compared, so "trv-7k2m" and a bare "TRV" both give
  // "tarven". The rest of the code is not checked here.
  const std::string_view prefix = cut_at(upper, '-');
  for (const Room& room : ROOMS) {
    if (room.code_prefix == prefix) return std::string(room.id);
  }
  const Room* by_id = find_room(eng::to_lower(trimmed));
  return by_id ? std::string(by_id->id) : std::string();
}

std::string NetProtocol::invite_link(std::string_view server_url, std::string_view code,
                                     std::string_view web_page) {
  const std::string url = normalize_url(server_url);
  // The link drops the address's scheme, so the tls flag is the only thing that tells
  // parse_invite() to restore wss.
  const bool secure = url.starts_with("wss://");
  const std::string_view rest = std::string_view(url).substr(url.find("://") + 3);
  const std::size_t slash = std::min(rest.find('/'), rest.size());
  const std::string tail =
      eng::sprintf("%s@%s%s", code, rest.substr(0, slash), encode_path(rest.substr(slash)));
  if (!web_page.empty()) {
    // The page's own query and fragment are dropped, so that "?join=" starts the only query.
    const std::string_view page = cut_at(cut_at(web_page, '?'), '#');
    return eng::sprintf("%s?join=%s%s", page, tail, secure ? "&tls=1" : "");
  }
  return eng::sprintf("%s://join/%s%s", INVITE_SCHEME, tail, secure ? "?tls=1" : "");
}

std::optional<NetProtocol::Invite> NetProtocol::parse_invite(std::string_view raw) {
  const std::string text = eng::trim(raw);
  const std::string scheme = std::string(INVITE_SCHEME) + "://join/";
  std::string_view tail;
  bool secure = false;
  if (const std::size_t at = find_nocase(text, scheme); at != std::string::npos) {
    tail = std::string_view(text).substr(at + scheme.size());
  } else {
    const std::size_t join = find_nocase(text, "join=");
    // "join=" counts only at the start of the text or as a query parameter, so the end of
    // "rejoin=" is not taken for an invite.
    if (join == std::string::npos || (join > 0 && text[join - 1] != '?' && text[join - 1] != '&')) {
      return std::nullopt;
    }
    tail = std::string_view(text).substr(join + 5);
    // On a page address the flag may stand before the join parameter, so the whole text is
    // searched and not just the tail.
    secure = find_nocase(text, "tls=1") != std::string::npos;
  }
  // The invite ends at the first blank or line break, which drops the rest of a pasted message.
  std::string cut = eng::trim(cut_at(cut_at(tail, ' '), '\n'));
  std::size_t query = cut.find('?');
  if (query == std::string::npos) query = cut.find('&');
  if (query != std::string::npos) {
    secure = secure || find_nocase(cut, "tls=1", query) != std::string::npos;
    cut.resize(query);
  }
  if (cut.ends_with('/')) cut.pop_back();
  // Decoded only after the cuts above, so an encoded %3F in the path becomes a '?' of the address
  // and does not start the query.
  const std::string decoded = percent_decode(cut);

  const std::size_t at = decoded.find('@');
  // Split at the first '@'; both the code and the address must be present.
  if (at == std::string::npos || at == 0 || at + 1 == decoded.size()) return std::nullopt;
  Invite invite;
  invite.code = eng::to_upper(std::string_view(decoded).substr(0, at));
  const std::string server = decoded.substr(at + 1);
  const bool code_ok = std::all_of(invite.code.begin(), invite.code.end(), [](char c) {
    return c == '-' || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  });
  if (!code_ok) return std::nullopt;
  // Any code whose prefix names no map leaves this empty, and the invite is then refused.
  invite.room = room_of_code(invite.code);
  // Decoding can bring back line breaks, other invisible characters and broken UTF-8: an
  // address holding them is no address, and it would reach the interface's texts.
  if (invite.room.empty() || server.empty() || eng::strip_control(server) != server) {
    return std::nullopt;
  }
  // The scheme is put in front first, so that normalize_url() has only a missing port to add.
  invite.url = normalize_url((secure ? "wss://" : "ws://") + server);
  return invite;
}

// --- Player names ----------------------------------------------------------------------

std::string NetProtocol::clean_name(std::string_view raw) {
  std::string name(raw);
  std::replace_if(
      name.begin(), name.end(), [](char c) { return c == '\n' || c == '\r' || c == '\t'; }, ' ');
  // Every other control and format character goes too: zero-width marks and direction
  // overrides would let a name pass for a bot's or spoof the feed.
  name = eng::trim(eng::strip_control(name));
  // Repeats until no prefix is left, so "[BOT] [BOT] Ann" ends as "Ann" and not as another bot
  // name. The cut counts characters, not bytes: both prefixes are five characters long, though the
  // Cyrillic one takes eight bytes.
  for (;;) {
    const std::string_view view = name;
    if (!view.starts_with("[БОТ]") && !view.starts_with("[BOT]")) break;
    name = eng::trim(eng::utf8_substr(name, 5));
  }
  // Shortened only after the prefixes are gone, so they use up none of the 16 characters. The
  // second trim removes a blank that the cut may leave at the end.
  name = eng::trim(eng::utf8_left(name, MAX_NAME_LENGTH));
  return name.empty() ? std::string(DEFAULT_NAME) : name;
}
