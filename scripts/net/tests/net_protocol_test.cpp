/*
 * Pins down the wire formats and text rules that NetProtocol gives to server and clients. Binary
 * packets are checked from both ends: the packed bytes are read at fixed offsets, then unpacked
 * again and compared within the rounding of each field. The text part follows a server address
 * from normalising through the LAN address to an invite link and back, with room codes naming the
 * map. Tests that depend on the command line, the web page or local addresses install a FakeOS
 * through OSOverride first, because those functions take their input from the OS.
 */
#include "scripts/net/net_protocol.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <numbers>
#include <set>

#include "engine/core/os.h"
#include "engine/core/text.h"

using eng::ByteArray;
using eng::Dictionary;
using eng::Variant;
using eng::Vector3;
using NP = NetProtocol;

namespace {

constexpr double PI = std::numbers::pi;
constexpr double INF = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
// One full turn is spread over 65535 steps, so code 65535 stands for 2π itself and points the same
// way as code 0.
constexpr double YAW_STEP = 2.0 * PI / 65535.0;

// Reads the low byte first. Both bytes are promoted to int before the shift, so the upper one
// keeps all its bits and the result lies in 0 to 65535.
int u16_at(const ByteArray& b, std::size_t at) { return b[at] | (b[at + 1] << 8); }
// The cast through int16_t brings the sign back: the bytes FF FF read as 65535 and become -1.
int s16_at(const ByteArray& b, std::size_t at) { return static_cast<std::int16_t>(u16_at(b, at)); }

// --- Tables and lookups ------------------------------------------------------------------

TEST(NetProtocolTables, TeamsWeaponsAndRooms) {
  EXPECT_EQ(NP::team_of(0), 0);
  EXPECT_EQ(NP::team_of(4), 0);
  EXPECT_EQ(NP::team_of(5), 1);
  EXPECT_EQ(NP::team_of(9), 1);
  EXPECT_EQ(NP::team_of(12), 1) << "every slot above 9 is team 1 too";
  EXPECT_EQ(NP::team_name(0), "Спецназ");
  EXPECT_EQ(NP::team_name(1), "Наёмники");
  EXPECT_EQ(NP::team_name(-1), "—");
  EXPECT_EQ(NP::team_name(2), "—");

  EXPECT_EQ(NP::weapon_title(NP::WEAPON_RIFLE), "АК-74М");
  EXPECT_EQ(NP::weapon_title(NP::WEAPON_GRENADE), "Граната");
  EXPECT_EQ(NP::weapon_title(4), "—");
  EXPECT_EQ(NP::weapon_title(-1), "—");
  EXPECT_EQ(NP::WEAPON_SKIN_KEYS[NP::WEAPON_SHOTGUN], "shotgun");

  EXPECT_EQ(NP::room_title("tarven"), "Тарвен");
  EXPECT_EQ(NP::room_title("warehouse"), "Склады");
  EXPECT_EQ(NP::room_title(NP::ANY_MAP), "any") << "an id that is no network map comes back";
  EXPECT_EQ(NP::room_title("Tarven"), "Tarven");
  // An assertion, not an expectation, since the next line dereferences the result.
  ASSERT_TRUE(NP::find_room("warehouse"));
  EXPECT_EQ(NP::find_room("warehouse")->scene, "scenes/arenas/warehouse");
  EXPECT_FALSE(NP::find_room("any"));

  EXPECT_EQ(NP::bot_name("Сокол"), "[БОТ] Сокол");
  EXPECT_EQ(NP::CODE_ALPHABET.size(), 31u);
}

TEST(NetProtocolTables, CleanOutfitAndSkins) {
  EXPECT_EQ(NP::clean_outfit("  urban \t"), "urban");
  EXPECT_EQ(NP::clean_outfit("Urban"), "field") << "ids are case-sensitive";
  EXPECT_EQ(NP::clean_outfit(""), "field");

  const Dictionary all_factory{{"rifle", "factory"}, {"pistol", "factory"}, {"shotgun", "factory"}};
  // The input is a Variant because skins may arrive as any kind of value. Whatever comes in, the
  // result has exactly the three skin keys, and each unusable entry falls back to "factory"
  // without spoiling the others.
  struct Case {
    const char* what;
    Variant raw;
    Dictionary expected;
  };
  const Case cases[] = {
      {"only pistol, unknown id", Dictionary{{"pistol", "golden_gun"}}, all_factory},
      {"a text", "gold_standard", all_factory},
      {"a number", 3, all_factory},
      {"nothing", Variant(), all_factory},
      {"known ids kept, other keys dropped",
       Dictionary{{"shotgun", "crimson_pulse"},
                  {"grenade", "gold_standard"},
                  {"rifle", "tactical_carbon"}},
       Dictionary{
           {"rifle", "tactical_carbon"}, {"pistol", "factory"}, {"shotgun", "crimson_pulse"}}},
      {"an id that is no text", Dictionary{{"rifle", 1}, {"pistol", "gold_standard"}},
       Dictionary{{"rifle", "factory"}, {"pistol", "gold_standard"}, {"shotgun", "factory"}}},
  };
  for (const Case& c : cases) {
    const Dictionary out = NP::clean_skins(c.raw);
    EXPECT_EQ(out, c.expected) << c.what;
    // The order of the keys is fixed as well: the case that lists shotgun before rifle still comes
    // out as rifle, pistol, shotgun.
    EXPECT_EQ(out.keys(), (eng::Array{"rifle", "pistol", "shotgun"})) << c.what;
  }
}

// --- Action byte -------------------------------------------------------------------------

TEST(NetProtocolAction, PacksClampsAndReads) {
  const int a = NP::pack_action(NP::WEAPON_GRENADE, 4, true);
  // The weapon takes bits 0 and 1, the phase bits 2 to 4 and the long flag bit 5, so this is 3 +
  // 16 + 32 = 51.
  EXPECT_EQ(a, 3 | (4 << 2) | 32);
  EXPECT_EQ(NP::action_weapon(a), 3);
  EXPECT_EQ(NP::action_phase(a), 4);
  EXPECT_TRUE(NP::action_long(a));
  EXPECT_EQ(NP::pack_action(NP::WEAPON_PISTOL), 1);
  // Masking would turn weapon 9 into 1 and phase 12 into 4, both valid but wrong values; clamping
  // gives the largest ones, 3 and 7.
  EXPECT_EQ(NP::pack_action(9, 12), 3 | (7 << 2)) << "weapon and phase are clamped, not masked";
  EXPECT_EQ(NP::pack_action(-2, -1), 0);
  EXPECT_LT(NP::pack_action(1 << 30, 1 << 30, true), 64) << "bits 6 and 7 stay zero";
}

// --- Snapshots ---------------------------------------------------------------------------

TEST(NetProtocolSnapshot, QuantisesEachField) {
  // Entry offsets: 3 health, 16 yaw, 18 pitch, 20 velocity x.
  struct Case {
    const char* what;
    double yaw, pitch, vx, health;
    // A yaw_code of -1 skips the exact check: at 1e300 neighbouring doubles lie far more than a
    // turn apart, so no particular angle can be expected.
    int yaw_code, pitch_code, vx_code, health_code;
  };
  // Yaw is reduced to one turn and scaled by 65535: -π/2 becomes three quarters, 49151.25, written
  // as 49151. Pitch is scaled by 10000 and velocity by 100, so 400 m/s would be 40000 and stops at
  // 32767. Adding a turn to -1e-20 gives exactly 2π in a double, yet the code must be 0, not
  // 65535. Health is rounded up, so a fighter with 0.2 left does not arrive with 0.
  const Case cases[] = {
      {"quarter turn right", -PI / 2, 0, 0, 100, 49151, 0, 0, 100},
      {"pitch 1.6", 0, 1.6, 0, 100, 0, 16000, 0, 100},
      {"velocity 400 m/s", 0, 0, 400, 100, 0, 0, 32767, 100},
      {"velocity -400 m/s", 0, 0, -400, 100, 0, 0, -32767, 100},
      {"health 0.2 rounds up", 0, 0, 0, 0.2, 0, 0, 0, 1},
      {"health 300 clamps", 0, 0, 0, 300, 0, 0, 0, 255},
      {"negative health", 0, 0, 0, -40, 0, 0, 0, 0},
      {"tiny negative yaw is no turn", -1e-20, 0, 0, 1, 0, 0, 0, 1},
      {"a hair short of a turn", 2 * PI - 1e-9, 0, 0, 1, 65535, 0, 0, 1},
      {"several turns", 2 * PI * 1000 + 1.0, 0, 0, 1, 10430, 0, 0, 1},
      {"several turns back", -2 * PI * 1000 - PI / 2, 0, 0, 1, 49151, 0, 0, 1},
      {"infinities clamp", INF, INF, -INF, INF, 0, 32767, -32767, 255},
      {"huge values clamp", 1e300, -1e300, 1e30, 1e30, -1, -32767, 32767, 255},
      {"NaN writes zero", NaN, NaN, NaN, NaN, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NP::SnapshotFighter f;
    f.slot = 3;
    f.yaw = c.yaw;
    f.pitch = c.pitch;
    f.velocity = Vector3(static_cast<float>(c.vx), 0.0f, 0.0f);
    f.health = c.health;
    const ByteArray bytes = NP::pack_snapshot(1.0, {f});
    // A header of 9 bytes, the 8-byte time and the count, is followed by 26 bytes for each
    // fighter.
    ASSERT_EQ(bytes.size(), 9u + 26u);
    const std::size_t e = 9;
    if (c.yaw_code >= 0) {
      EXPECT_EQ(u16_at(bytes, e + 16), c.yaw_code);
    }
    EXPECT_EQ(s16_at(bytes, e + 18), c.pitch_code);
    EXPECT_EQ(s16_at(bytes, e + 20), c.vx_code);
    EXPECT_EQ(bytes[e + 3], c.health_code);

    const auto snapshot = NP::unpack_snapshot(bytes);
    ASSERT_TRUE(snapshot);
    // The lookup goes by slot number, not by position in the list: slot 3 is the only entry here.
    const NP::SnapshotFighter* back = snapshot->fighter(3);
    ASSERT_TRUE(back);
    EXPECT_GE(back->yaw, 0.0);
    EXPECT_LE(back->yaw, 2 * PI + 1e-12);
    // What comes back is the code divided by its scale, so clamped input stays clamped: 400 m/s
    // returns as 327.67.
    EXPECT_DOUBLE_EQ(back->pitch, c.pitch_code / 10000.0);
    EXPECT_FLOAT_EQ(back->velocity.x, static_cast<float>(c.vx_code / 100.0));
    EXPECT_DOUBLE_EQ(back->health, c.health_code);
  }
}

TEST(NetProtocolSnapshot, YawComesBackWithinOneStep) {
  for (const double yaw : {-PI / 2, 0.0, 0.001, 1.0, PI, 3 * PI / 2, 2 * PI - 0.0001, 7.5, -40.0}) {
    const auto snapshot = NP::unpack_snapshot(NP::pack_snapshot(0.0, {{.yaw = yaw}}));
    ASSERT_TRUE(snapshot);
    // Rounding down with floor also brings negative angles into one turn: -40 is -6.37 turns,
    // floor gives -7, and -40 + 14π is about 3.98.
    const double reduced = yaw - 2 * PI * std::floor(yaw / (2 * PI));
    const double back = snapshot->fighters[0].yaw;
    // The remainder is the signed shortest way round, so an angle just under 2π and one at 0 count
    // as neighbours instead of a full turn apart.
    const double diff = std::remainder(back - reduced, 2 * PI);
    // Rounding to the nearest code is off by half a step at most; the small extra covers
    // floating-point error.
    EXPECT_LE(std::abs(diff), YAW_STEP / 2 + 1e-12) << "yaw " << yaw << " came back as " << back;
  }
  const auto right = NP::unpack_snapshot(NP::pack_snapshot(0.0, {{.yaw = -PI / 2}}));
  EXPECT_NEAR(right->fighters[0].yaw, 3 * PI / 2, YAW_STEP) << "sent as the code for 3π/2";
}

TEST(NetProtocolSnapshot, FullMatchRoundTrip) {
  std::vector<NP::SnapshotFighter> fighters;
  for (int slot = 0; slot < NP::MAX_FIGHTERS; ++slot) {
    NP::SnapshotFighter f;
    f.slot = slot;
    f.flags =
        NP::F_ALIVE | (slot % 2 ? NP::F_HUMAN : 0) | (slot == 7 ? NP::F_SLIDE | NP::F_CROUCH : 0);
    f.action = NP::pack_action(slot % 4, slot % 8, slot == 3);
    // Most slots get a fractional health to exercise the rounding up: slot 1 has 90.5 and returns
    // as 91, slot 9 has 14.5 and returns as 15.
    f.health = 100.0 - slot * 9.5;
    f.pos = Vector3(slot * 1.25f - 3.1f, 0.015625f * slot, -17.3f + slot);
    f.yaw = slot * 0.6;
    f.pitch = -0.35 + slot * 0.05;
    if (slot != 4) f.velocity = Vector3(slot * 0.5f, -2.25f, 3.0f);  // slot 4 gives none
    fighters.push_back(f);
  }
  const ByteArray bytes = NP::pack_snapshot(1234.5678901234, fighters);
  // Ten fighters take 9 + 10 * 26 bytes.
  ASSERT_EQ(bytes.size(), 269u);
  const auto snapshot = NP::unpack_snapshot(bytes);
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(snapshot->time, 1234.5678901234) << "the time is a full double";
  ASSERT_EQ(snapshot->fighters.size(), 10u);
  for (int slot = 0; slot < NP::MAX_FIGHTERS; ++slot) {
    SCOPED_TRACE(slot);
    const NP::SnapshotFighter& in = fighters[slot];
    const NP::SnapshotFighter& out = snapshot->fighters[slot];
    EXPECT_EQ(out.slot, slot);
    EXPECT_EQ(out.flags, in.flags);
    EXPECT_EQ(out.action, in.action);
    EXPECT_EQ(out.weapon(), slot % 4);
    EXPECT_EQ(out.health, std::ceil(in.health));
    EXPECT_EQ(out.pos, in.pos) << "positions stay full 32-bit reals";
    EXPECT_NEAR(out.yaw, in.yaw, YAW_STEP);
    // Half a pitch step is 0.5e-4 and half a velocity step 0.005; both limits sit slightly above
    // that to allow for float error.
    EXPECT_NEAR(out.pitch, in.pitch, 0.51e-4);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(out.velocity[i], in.velocity[i], 0.0051f);
  }
  EXPECT_EQ(snapshot->fighters[4].velocity, Vector3(0.0f));
}

TEST(NetProtocolSnapshot, RejectsByLength) {
  // Eight zero bytes of time and a count of zero make the smallest packet that is accepted.
  ByteArray header(9, 0);
  for (std::size_t size = 0; size < 9; ++size) {
    EXPECT_FALSE(NP::unpack_snapshot(ByteArray(size, 0))) << size << " bytes";
  }
  const auto empty = NP::unpack_snapshot(header);
  ASSERT_TRUE(empty) << "9 bytes with n = 0";
  EXPECT_TRUE(empty->fighters.empty());

  header[8] = 1;
  EXPECT_FALSE(NP::unpack_snapshot(header)) << "9 bytes with n = 1";
  ByteArray one = NP::pack_snapshot(2.0, {{.slot = 6, .health = 50}});
  // One entry needs 9 + 26 = 35 bytes. With 34 the count promises more than is there, and the
  // whole packet is refused rather than read in part.
  ByteArray short_one(one.begin(), one.end() - 1);
  EXPECT_FALSE(NP::unpack_snapshot(short_one));
  one.insert(one.end(), {1, 2, 3});
  const auto longer = NP::unpack_snapshot(one);
  ASSERT_TRUE(longer) << "bytes past the entries are ignored";
  ASSERT_EQ(longer->fighters.size(), 1u);
  EXPECT_EQ(longer->fighters[0].slot, 6);
  EXPECT_EQ(longer->fighters[0].health, 50.0);
}

// The packer writes repeated slots as they are; it is the reader that merges them. The last entry
// for a slot wins, so slot 2 ends with health 30 and two fighters remain of three entries.
TEST(NetProtocolSnapshot, ARepeatedSlotReplacesItsEntry) {
  const auto snapshot = NP::unpack_snapshot(NP::pack_snapshot(
      0.0, {{.slot = 2, .health = 10}, {.slot = 5, .health = 20}, {.slot = 2, .health = 30}}));
  ASSERT_TRUE(snapshot);
  ASSERT_EQ(snapshot->fighters.size(), 2u);
  EXPECT_EQ(snapshot->fighter(2)->health, 30.0);
  EXPECT_EQ(snapshot->fighter(5)->health, 20.0);
  EXPECT_FALSE(snapshot->fighter(7));
}

TEST(NetProtocolSnapshot, TheCountByteNeverWraps) {
  // Cast to a byte, 300 would become 44 and the count would no longer match the entries. Both the
  // count and the entries written stop at 255 instead.
  const std::vector<NP::SnapshotFighter> many(300, NP::SnapshotFighter{.slot = 1});
  const ByteArray bytes = NP::pack_snapshot(0.0, many);
  EXPECT_EQ(bytes[8], 255);
  EXPECT_EQ(bytes.size(), 9u + 26u * 255u);
  EXPECT_TRUE(NP::unpack_snapshot(bytes));
}

// --- Client states -----------------------------------------------------------------------

TEST(NetProtocolState, RoundTrip) {
  const int flags = NP::F_ALIVE | NP::F_AIR | NP::F_AIM;
  const int action = NP::pack_action(NP::WEAPON_GRENADE, 3, true);
  // The layout is 8 bytes of time, three floats each for position and velocity, one each for yaw
  // and pitch, then one byte of flags and one of action. The values are chosen to be exact in a
  // 32-bit float, which is why they can be compared with plain equality.
  const ByteArray bytes = NP::pack_state(77.125, Vector3(1.5f, -0.25f, 30.0f),
                                         Vector3(-4.0f, 9.5f, 0.0f), -7.25, 0.5, flags, action);
  ASSERT_EQ(bytes.size(), 42u);
  const auto state = NP::unpack_state(bytes);
  ASSERT_TRUE(state);
  EXPECT_EQ(state->time, 77.125);
  EXPECT_EQ(state->pos, Vector3(1.5f, -0.25f, 30.0f));
  EXPECT_EQ(state->velocity, Vector3(-4.0f, 9.5f, 0.0f));
  EXPECT_EQ(state->yaw, -7.25) << "the yaw is not reduced to one turn";
  EXPECT_EQ(state->pitch, 0.5);
  EXPECT_EQ(state->flags, flags);
  EXPECT_EQ(state->action, action);
  EXPECT_EQ(state->weapon(), NP::WEAPON_GRENADE);

  // The pitch is held within ±1.6 radians. The float nearest to 1.6 lies slightly above it, yet
  // the value read back equals 1.6 to double precision.
  for (const auto& [sent, got] : {std::pair{2.0, 1.6}, {-2.0, -1.6}, {1.6, 1.6}}) {
    const auto s = NP::unpack_state(NP::pack_state(0, {}, {}, 0, sent, 0, 0));
    ASSERT_TRUE(s);
    EXPECT_DOUBLE_EQ(s->pitch, got) << "pitch " << sent;
  }
  ByteArray longer = bytes;
  longer.resize(60, 0xFF);
  EXPECT_TRUE(NP::unpack_state(longer)) << "bytes beyond 42 are ignored";
}

TEST(NetProtocolState, RejectsShortAndNonFinite) {
  for (const std::size_t size : {0u, 8u, 41u}) {
    EXPECT_FALSE(NP::unpack_state(ByteArray(size, 0))) << size << " bytes";
  }
  const ByteArray good = NP::pack_state(5.0, Vector3(1.0f), Vector3(2.0f), 0.3, 0.1, 1, 0);
  // The untouched packet has to pass first; otherwise a refusal below would not show that the
  // overwritten field caused it.
  ASSERT_TRUE(NP::unpack_state(good));
  // Each real of the layout in turn, overwritten with a non-finite value.
  struct Field {
    const char* what;
    std::size_t at;
    bool is_double;
  };
  const Field fields[] = {{"time", 0, true},    {"pos x", 8, false},  {"pos y", 12, false},
                          {"pos z", 16, false}, {"vel x", 20, false}, {"vel y", 24, false},
                          {"vel z", 28, false}, {"yaw", 32, false},   {"pitch", 36, false}};
  for (const Field& f : fields) {
    for (const double bad : {NaN, INF, -INF}) {
      ByteArray bytes = good;
      if (f.is_double) {
        // The bit pattern is copied as it is and stored low byte first, as the packet has it. The
        // time is the one 8-byte field; the others are 4-byte floats.
        const auto bits = std::bit_cast<std::uint64_t>(bad);
        for (int i = 0; i < 8; ++i) bytes[f.at + i] = static_cast<std::uint8_t>(bits >> (8 * i));
      } else {
        const auto bits = std::bit_cast<std::uint32_t>(static_cast<float>(bad));
        for (int i = 0; i < 4; ++i) bytes[f.at + i] = static_cast<std::uint8_t>(bits >> (8 * i));
      }
      EXPECT_FALSE(NP::unpack_state(bytes)) << f.what << " = " << bad;
    }
  }
  EXPECT_FALSE(NP::unpack_state(NP::pack_state(0, {}, Vector3(0.0f, 0.0f, INFINITY), 0, 0, 1, 0)));
  EXPECT_FALSE(NP::unpack_state(NP::pack_state(0, {}, {}, 1e39, 0, 1, 0)))
      << "a yaw beyond the float range is written as an infinity";
}

// --- Command line ------------------------------------------------------------------------

TEST(NetProtocolCommandLine, ServerFlagAndOptionValues) {
  // The fake is declared before the override that uses it, so at the end of the scope the override
  // goes first.
  eng::FakeOS fake;
  eng::OSOverride use(fake);
  struct Case {
    std::vector<std::string> cmdline;
    bool server;
    std::string port;
  };
  // An option after the "--" separator beats one before it: 8000 wins over 9000. Within one part
  // the first match wins. The name must be followed directly by "=", so "--portx=1" and a bare
  // "--port" leave the fallback, while "--port=" is a match with an empty value.
  const Case cases[] = {
      {{}, false, "7777"},
      {{"--server"}, true, "7777"},
      {{"--", "--server", "--port=9000"}, true, "9000"},
      {{"--port=9000", "--", "--port=8000"}, false, "8000"},
      {{"--port=9000", "--port=9100"}, false, "9000"},
      {{"--portx=1", "--port"}, false, "7777"},
      {{"--port="}, false, ""},
      {{"--servers"}, false, "7777"},
  };
  for (const Case& c : cases) {
    fake.set_cmdline(c.cmdline);
    const std::string line = eng::join(c.cmdline, " ");
    EXPECT_EQ(NP::wants_server(), c.server) << line;
    EXPECT_EQ(NP::arg_value("port", "7777"), c.port) << line;
  }
  fake.set_cmdline({});
  // The feature is enough without any argument, as the command line was emptied just before.
  fake.set_features({"dedicated_server"});
  EXPECT_TRUE(NP::wants_server()) << "the dedicated server build";
}

// --- Server addresses --------------------------------------------------------------------

TEST(NetProtocolAddress, Normalize) {
  struct Case {
    const char* raw;
    std::string expected;
  };
  // A missing scheme becomes ws and a missing port 7777, inserted between host and path. Schemes
  // that are given are kept, even http. The bracketed IPv6 host comes back without a port, an
  // address with no host stays unchanged, and blank text gives the default address.
  const Case cases[] = {
      {"game.example", "ws://game.example:7777"},
      {"wss://game.example/play/ws", "wss://game.example:7777/play/ws"},
      {"game.example:9000", "ws://game.example:9000"},
      {"  ws://10.0.0.4:7000/x \n", "ws://10.0.0.4:7000/x"},
      {"ws://[::1]", "ws://[::1]"},
      {"http://game.example", "http://game.example:7777"},
      {"ws:///path", "ws:///path"},
      {"   ", NP::default_url()},
      {"", NP::default_url()},
  };
  for (const Case& c : cases) EXPECT_EQ(NP::normalize_url(c.raw), c.expected) << c.raw;
  // No fake OS is installed here, so only the scheme and the port are checked, not the host.
  EXPECT_TRUE(NP::default_url().starts_with("ws://"));
  EXPECT_TRUE(NP::default_url().ends_with(":7777"));
}

TEST(NetProtocolAddress, DefaultFollowsTheWebPage) {
  struct Case {
    const char* protocol;
    const char* hostname;
    std::string expected;
  };
  // The page's host is used as the server, and an https page selects wss.
  const Case cases[] = {
      {"http:", "game.example", "ws://game.example:7777"},
      {"https:", "game.example", "wss://game.example:7777"},
      {"http:", "127.0.0.1", "ws://127.0.0.1:7777"},
      {"file:", "", std::string(NP::DEFAULT_URL)},  // a page opened from a file has no host
  };
  for (const Case& c : cases) {
    eng::FakeOS os;
    os.set_page_location(eng::PageLocation{.protocol = c.protocol, .hostname = c.hostname});
    eng::OSOverride use(os);
    EXPECT_EQ(NP::default_url(), c.expected) << c.protocol << c.hostname;
    EXPECT_EQ(NP::normalize_url(" "), c.expected);
  }
  // With no page location set, the fixed default applies.
  eng::FakeOS desktop;
  eng::OSOverride use(desktop);
  EXPECT_EQ(NP::default_url(), NP::DEFAULT_URL);
}

TEST(NetProtocolAddress, LoopbackAndLan) {
  for (const char* host : {"localhost", "127.0.0.1", "127.4.5.6", "0.0.0.0", "::1"}) {
    EXPECT_TRUE(NP::is_loopback(host)) << host;
  }
  for (const char* host : {"", "10.0.0.1", "128.0.0.1", "game.example", "localhost.example"}) {
    EXPECT_FALSE(NP::is_loopback(host)) << host;
  }

  eng::FakeOS fake;
  eng::OSOverride use(fake);
  struct Case {
    std::vector<std::string> addresses;
    std::string lan;
  };
  // Rank comes before list order: 192.168 beats an earlier 172.20, and 10 beats an earlier 172.16.
  // Within a rank the first address wins. Of the 172 block only 172.16 to 172.31 qualifies, so
  // 172.15 and 172.32 are passed over, as are addresses without exactly four parts.
  const Case cases[] = {
      {{"127.0.0.1", "172.20.0.5", "fe80::1", "192.168.1.7"}, "192.168.1.7"},
      {{"172.32.0.1", "8.8.8.8", "::1"}, ""},
      {{"172.16.0.9", "10.1.2.3", "172.31.0.1"}, "10.1.2.3"},
      {{"172.31.255.1", "172.15.0.1"}, "172.31.255.1"},
      {{"192.168.5.1", "192.168.9.9"}, "192.168.5.1"},
      {{"192.168.1", "10.0.0.0.1", "10.0.0.8"}, "10.0.0.8"},
      {{}, ""},
  };
  for (const Case& c : cases) {
    fake.set_local_addresses(c.addresses);
    EXPECT_EQ(NP::lan_address(), c.lan) << eng::join(c.addresses, ", ");
  }

  fake.set_local_addresses({"127.0.0.1", "192.168.1.7"});
  // Only a loopback host is swapped for the LAN address; scheme, port and path stay. A loopback
  // address means nothing on another machine, so it could not be shared as it is.
  EXPECT_EQ(NP::shareable_url("localhost/game"), "ws://192.168.1.7:7777/game");
  EXPECT_EQ(NP::shareable_url("wss://127.0.0.1:9000"), "wss://192.168.1.7:9000");
  EXPECT_EQ(NP::shareable_url("game.example"), "ws://game.example:7777");
  fake.set_local_addresses({"127.0.0.1"});
  EXPECT_EQ(NP::shareable_url("ws://localhost:7777"), "ws://localhost:7777") << "no LAN address";
}

// --- Room codes --------------------------------------------------------------------------

TEST(NetProtocolRoomCode, MadeFromThePrefixAndTheAlphabet) {
  // The fixed seed makes the run repeatable. 2000 codes of four characters are 8000 draws, about
  // 258 for each of the 31 characters, so a character that can be drawn does turn up.
  eng::RandomNumberGenerator rng(2024);
  std::set<char> seen;
  for (int i = 0; i < 2000; ++i) {
    const std::string code = NP::make_room_code(i % 2 ? "warehouse" : "tarven", rng);
    // Three letters, a hyphen and four drawn characters, all of them ASCII, so bytes and
    // characters agree here.
    ASSERT_EQ(code.size(), 8u) << code;
    EXPECT_EQ(code.substr(0, 4), i % 2 ? "SKL-" : "TRV-");
    for (const char c : code.substr(4)) {
      ASSERT_NE(NP::CODE_ALPHABET.find(c), std::string_view::npos) << code;
      seen.insert(c);
    }
    EXPECT_EQ(NP::room_of_code(code), i % 2 ? "warehouse" : "tarven");
  }
  EXPECT_EQ(seen.size(), 31u) << "every character of the alphabet is drawn";
  for (const char c : std::string_view("01ILO")) EXPECT_EQ(seen.count(c), 0u) << c;

  // A name that is no known map lends its own first three characters in upper case, or fewer if it
  // is shorter.
  EXPECT_TRUE(NP::make_room_code("xy", rng).starts_with("XY-"));
  EXPECT_TRUE(NP::make_room_code("мостовая", rng).starts_with("МОС-"))
      << "three characters, not bytes";
}

TEST(NetProtocolRoomCode, ReadsTheMap) {
  struct Case {
    const char* code;
    const char* room;
  };
  // Case and surrounding blanks do not matter. With a hyphen, the part before it must equal a
  // map's prefix, so "TRVX" fails and "Trv-" passes with nothing after it. A full map id counts
  // only as the whole text, which is why "warehouse-1" names no map.
  const Case cases[] = {
      {"TRV-7K2M", "tarven"},
      {" trv-abcd ", "tarven"},
      {"Trv-", "tarven"},
      {"TRV", "tarven"},
      {"skl-ZZZZ", "warehouse"},
      {"WAREHOUSE", "warehouse"},
      {"Tarven", "tarven"},
      {"ABC-1234", ""},
      {"TRVX-1234", ""},
      {"any", ""},
      {"", ""},
      {"warehouse-1", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(NP::room_of_code(c.code), c.room) << "«" << c.code << "»";
}

// --- Invite links ------------------------------------------------------------------------

TEST(NetProtocolInvite, BuildsBothForms) {
  struct Case {
    const char* server;
    const char* code;
    const char* page;
    const char* link;
  };
  // The server is normalised first, so a missing port appears in the link. The scheme itself is
  // left out and wss is marked by tls=1. In the path a blank, a plus sign and non-ASCII bytes are
  // percent-encoded while slashes stay. A page address loses its query and fragment, whichever
  // comes first, before the join parameter is added.
  const Case cases[] = {
      {"wss://play.example:8443/my game", "tarven", "",
       "korvane://join/tarven@play.example:8443/my%20game?tls=1"},
      {"ws://10.0.0.5:7777", "TRV-7K2M", "", "korvane://join/TRV-7K2M@10.0.0.5:7777"},
      {"play.example", "SKL-AB23", "", "korvane://join/SKL-AB23@play.example:7777"},
      {"ws://h:1/a/b+c/д", "SKL-AB23", "", "korvane://join/SKL-AB23@h:1/a/b%2Bc/%D0%B4"},
      {"wss://h:1", "SKL-AB23", "https://game.example/play/?old=1#top",
       "https://game.example/play/?join=SKL-AB23@h:1&tls=1"},
      {"ws://h:1/p", "TRV-AAAA", "https://game.example/#x?y",
       "https://game.example/?join=TRV-AAAA@h:1/p"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(NP::invite_link(c.server, c.code, c.page), c.link) << c.server;
}

TEST(NetProtocolInvite, Reads) {
  using Invite = NP::Invite;
  struct Case {
    const char* text;
    Invite expected;
  };
  // The invite may sit inside other text and ends at the first blank or line break, so a tls=1
  // after a blank is not read. The code runs up to the first @, which leaves "user@h" as the
  // server. Code and room come out normalised while the host keeps its case. Percent codes are
  // decoded once, and an incomplete one such as "50%" stays as typed. One trailing slash is
  // dropped.
  const Case cases[] = {
      {"korvane://join/tarven@play.example:8443/my%20game?tls=1",
       {"wss://play.example:8443/my game", "TARVEN", "tarven"}},
      {"https://game.example/play/?join=SKL-AB23@h.example:9000&tls=1",
       {"wss://h.example:9000", "SKL-AB23", "warehouse"}},
      {"https://game.example/?lang=ru&join=skl-ab23@h.example",
       {"ws://h.example:7777", "SKL-AB23", "warehouse"}},
      {"join=TRV-7K2M@1.2.3.4", {"ws://1.2.3.4:7777", "TRV-7K2M", "tarven"}},
      {"?join=warehouse@h:1", {"ws://h:1", "WAREHOUSE", "warehouse"}},
      {"Заходи ко мне: korvane://join/TRV-7K2M@1.2.3.4:7777 — жду!",
       {"ws://1.2.3.4:7777", "TRV-7K2M", "tarven"}},
      {"KORVANE://JOIN/trv-7k2m@Host.Example", {"ws://Host.Example:7777", "TRV-7K2M", "tarven"}},
      {"korvane://join/TRV-AAAA@h:1/\r\nвторая строка", {"ws://h:1", "TRV-AAAA", "tarven"}},
      {"korvane://join/TRV-AAAA@h:1&tls=1", {"wss://h:1", "TRV-AAAA", "tarven"}},
      {"korvane://join/TRV-AAAA@h:1 tls=1", {"ws://h:1", "TRV-AAAA", "tarven"}},
      {"korvane://join/TRV-AAAA@user@h:1", {"ws://user@h:1", "TRV-AAAA", "tarven"}},
      {"korvane://join/TRV%2DAAAA@h%3A1%2Fdeep%2Fpath",
       {"ws://h:1/deep/path", "TRV-AAAA", "tarven"}},
      {"korvane://join/TRV-AAAA@h:1/100%25", {"ws://h:1/100%", "TRV-AAAA", "tarven"}},
      {"korvane://join/TRV-AAAA@h:1/50%", {"ws://h:1/50%", "TRV-AAAA", "tarven"}},
  };
  for (const Case& c : cases) {
    const auto invite = NP::parse_invite(c.text);
    // Stops the test here on a refusal, since the lines below read through the result.
    ASSERT_TRUE(invite) << c.text;
    EXPECT_EQ(invite->url, c.expected.url) << c.text;
    EXPECT_EQ(invite->code, c.expected.code) << c.text;
    EXPECT_EQ(invite->room, c.expected.room) << c.text;
  }
}

TEST(NetProtocolInvite, RefusesWhatIsNoInvite) {
  // A long run of the first letter of "join=", so every position begins a match that never
  // completes.
  const std::string long_text(100000, 'j');
  const char* cases[] = {
      "",
      "korvane",
      "korvane://join/",
      "xjoin=TRV-AAAA@h",                      // after a letter
      "https://x.example/?rejoin=TRV-AAAA@h",  // the first join= follows a letter
      "korvane://join/@h:1",                   // begins with @
      "korvane://join/TRV-AAAA@",              // ends at @
      "korvane://join/TRV-AAAA@/",             // nothing left after the trailing slash
      "korvane://join/TRV-AAAA",               // no server
      "korvane://join/ТRV-AAAA@h",             // a Cyrillic Т
      "korvane://join/TRV_AAAA@h",             // not a code character
      "korvane://join/TRV%20AAAA@h",           // a blank, once decoded
      "korvane://join/ABC-1234@h",             // no such map
      "korvane://join/any@h",
      "korvane://join/TRV-AAAA@h%0A.example",       // a line break, once decoded
      "korvane://join/TRV-AAAA@h:1/%00",            // a zero byte
      "korvane://join/TRV-AAAA@h%E2%80%AEelpmaxe",  // a direction override
      "korvane://join/TRV-AAAA@h%FF",               // broken UTF-8
      "korvane:/join/TRV-AAAA@h",
      long_text.c_str(),
  };
  for (const char* text : cases) {
    // The printed text is cut to 60 bytes to keep a failure on the long input readable.
    EXPECT_FALSE(NP::parse_invite(text)) << "«" << std::string_view(text).substr(0, 60) << "»";
  }
}

// Tries every server with every code and page, 30 links in all. The path with ?, &, # and % is the
// hard one: if any of these were written unescaped, the reader could cut the address short or
// decode it differently.
TEST(NetProtocolInvite, ReadsBackWhatItBuilds) {
  const char* servers[] = {"ws://192.168.1.7:7777", "wss://play.example:443/game/ws",
                           "play.example", "wss://h:1/path with blanks/и кириллица/?&#%",
                           "ws://h:2/trailing/"};
  const char* codes[] = {"TRV-7K2M", "skl-ab23", "WAREHOUSE"};
  const char* pages[] = {"", "https://game.example/play/index.html?from=link#top"};
  for (const char* server : servers) {
    for (const char* code : codes) {
      for (const char* page : pages) {
        const std::string link = NP::invite_link(server, code, page);
        const auto invite = NP::parse_invite("  " + link + "  ");
        ASSERT_TRUE(invite) << link;
        // The expected address is the normalised one, because "play.example" goes in without
        // scheme and port and comes back with both.
        std::string url = NP::normalize_url(server);
        if (url.ends_with('/')) url.pop_back();  // one trailing slash is dropped on reading
        EXPECT_EQ(invite->url, url) << link;
        // Codes return in upper case whichever way they were typed, so "skl-ab23" is expected as
        // "SKL-AB23".
        EXPECT_EQ(invite->code, eng::to_upper(code)) << link;
        EXPECT_EQ(invite->room, NP::room_of_code(code)) << link;
      }
    }
  }
}

// --- Player names ------------------------------------------------------------------------

TEST(NetProtocolName, Cleans) {
  struct Case {
    // A std::string rather than a char pointer, because one case holds a zero byte in the middle
    // that would end a C string early.
    std::string raw;
    std::string name;
  };
  // Line breaks and tabs turn into blanks, while control characters, invisible marks and broken
  // UTF-8 bytes vanish. That has to happen before the bot prefix is looked for, or a hidden mark
  // inside it would let it through. Prefixes are removed until none is left, so a player cannot
  // pass for a bot. A name with nothing left becomes the default one.
  const Case cases[] = {
      {"[БОТ] [BOT] Сокол", "Сокол"},
      {"  [BOT][БОТ]  Гром  ", "Гром"},
      {"[бот] Гром", "[бот] Гром"},  // only the real prefix is taken away
      {"[БОТ]", "Игрок"},
      {"   ", "Игрок"},
      {"", "Игрок"},
      {"ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNOP"},
      {"Александр Великий Третий", "Александр Велики"},  // 16 characters, not 16 bytes
      {"Абвгдеёжзийклмн опр", "Абвгдеёжзийклмн"},        // cut at 16, then trimmed
      {"Ночной\nВолк\tX", "Ночной Волк X"},
      {"Zero\u200BWidth", "ZeroWidth"},
      {"[Б\u200BОТ] Сокол", "Сокол"},  // an invisible mark does not hide the prefix
      {"\u202Eлоктар", "локтар"},      // no direction overrides
      {"\u2066\u2069\uFEFF\u00AD", "Игрок"},
      {"Бот\x01\x7F\xC2\x85", "Бот"},
      {std::string("Nul\0l", 5), "Null"},
      {"Bad\xFFUTF", "BadUTF"},
  };
  for (const Case& c : cases) {
    const std::string name = NP::clean_name(c.raw);
    EXPECT_EQ(name, c.name) << "«" << eng::escape_text(c.raw) << "»";
    // The limit is counted in characters: sixteen Cyrillic letters take 32 bytes and are still
    // allowed.
    EXPECT_LE(eng::utf8_length(name), NP::MAX_NAME_LENGTH);
  }
}

}  // namespace
