// The lobby layer (scenes/lobby) on its own, with two arenas, the player's weapons and a
// scripted network service: record and occupancy texts, the network panel's face for every
// state, invite copies and the clipboard, the address field, the rank fill on opening, the
// map switch's edges, sections while closing, invites applied and the player's name.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/input_map.h"
#include "engine/core/os.h"
#include "engine/core/scene_registry.h"
#include "engine/core/task.h"
#include "engine/core/text.h"
#include "engine/ui/button.h"
#include "engine/ui/label.h"
#include "engine/ui/line_edit.h"
#include "engine/ui/range.h"
#include "engine/ui/style_box.h"
#include "scenes/scenes.h"
#include "scripts/arena.h"
#include "scripts/game_actions.h"
#include "scripts/game_input.h"
#include "scripts/lobby.h"
#include "scripts/net/net_protocol.h"
#include "scripts/outfit_switch.h"
#include "scripts/player_profile.h"
#include "scripts/rank_icon.h"
#include "scripts/ranks.h"
#include "scripts/tests/lobby_ui_fixture.h"
#include "scripts/tests/lobby_weapons.h"
#include "scripts/tests/scripted_net.h"

namespace {

using eng::Color;
using eng::Vector2;
using Status = LobbyNetwork::Status;

// ---- texts

struct RecordCase {
  // Mode handed to record_texts(). A name the lobby does not know, as in the last case, gets the
  // kills texts.
  const char* mode;
  // Zero in kills, wave or time means that nothing is submitted for it, so the profile under test
  // holds no such record.
  int kills, wave;
  double time;
  // The four texts expected back from one record_texts() call: caption, bare value, short form and
  // full sentence. Where waves or arms have no record the value is a dash, while endless shows a
  // plain 0.
  const char* caption;
  const char* value;
  const char* short_text;
  const char* line;
};

// Times are rounded to a tenth of a second and split into minutes and seconds: 601.26 s is 10 min
// 1.26 s, which reads 10:01.3. The last case submits kills, a wave and a time together, and the
// unknown mode must still pick the 5 kills.
TEST(LobbyTexts, RecordsOfEachMode) {
  const RecordCase cases[] = {
      {"waves", 0, 0, 0.0, "РЕКОРД ВОЛНЫ", "—", "ВОЛНА  —", "Рекорда пока нет — продержитесь подольше"},
      {"waves", 0, 7, 0.0, "РЕКОРД ВОЛНЫ", "7", "ВОЛНА  7", "Рекорд: волна 7"},
      {"arms", 0, 0, 83.5, "ЛУЧШЕЕ ВРЕМЯ", "01:23.5", "ВРЕМЯ  01:23.5", "Лучшее время: 01:23.5"},
      {"arms", 0, 0, 0.0, "ЛУЧШЕЕ ВРЕМЯ", "—", "ВРЕМЯ  —", "Лучшего времени пока нет"},
      {"arms", 0, 0, 601.26, "ЛУЧШЕЕ ВРЕМЯ", "10:01.3", "ВРЕМЯ  10:01.3", "Лучшее время: 10:01.3"},
      {"endless", 0, 0, 0.0, "РЕКОРД УБИЙСТВ", "0", "РЕКОРД  0", "Рекорд: убийств за бой — 0"},
      {"endless", 42, 0, 0.0, "РЕКОРД УБИЙСТВ", "42", "РЕКОРД  42", "Рекорд: убийств за бой — 42"},
      {"unknown", 5, 3, 50.0, "РЕКОРД УБИЙСТВ", "5", "РЕКОРД  5", "Рекорд: убийств за бой — 5"},
  };
  for (const RecordCase& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " " + c.value);
    // A new profile for each case, so a record submitted by one row cannot turn up in the next.
    PlayerProfile p;
    if (c.kills) p.submit_kills("tarven", c.kills);
    if (c.wave) p.submit_wave("tarven", c.wave);
    if (c.time > 0.0) p.submit_arms_time("tarven", c.time);
    p.submit_kills("warehouse", 99);  // another arena's record never shows
    const Lobby::RecordTexts t = Lobby::record_texts(p, c.mode, "tarven");
    EXPECT_EQ(t.caption, c.caption);
    EXPECT_EQ(t.value, c.value);
    EXPECT_EQ(t.short_text, c.short_text);
    EXPECT_EQ(t.line, c.line);
  }
}

// Russian nouns change with the last digits of the count. 1, 21 and 101 take the singular, 3, 4
// and 22 the form for two to four, and 0, 9 and 17 the plural. 11 and 112 end in 1 and 2 but still
// take the plural, so a check of the last digit alone would fail here.
TEST(LobbyTexts, OccupancyCountsPlayersAndBots) {
  const std::tuple<int, int, const char*> cases[] = {
      {1, 9, "1 игрок · 9 ботов"},      {3, 17, "3 игрока · 17 ботов"},
      {11, 21, "11 игроков · 21 бот"},  {0, 0, "0 игроков · 0 ботов"},
      {22, 112, "22 игрока · 112 ботов"}, {101, 4, "101 игрок · 4 бота"},
  };
  for (const auto& [humans, bots, text] : cases) EXPECT_EQ(Lobby::net_occupancy_text(humans, bots), text);
  EXPECT_NE(Lobby::NET_SUBTITLE().find("60"), std::string::npos);  // the score limit
  EXPECT_NE(Lobby::NET_SUBTITLE().find("[БОТ]"), std::string::npos);
  EXPECT_NE(Lobby::NET_SUBTITLE().find("10 минут"), std::string::npos);
}

// ---- the layer

class LobbyTest : public lobby_test::UiFixture {
 protected:
  // Builds everything up to the lobby node but does not call Lobby::setup(). A test first fills in
  // its profile and scripted service, then calls set_up(), and after that open().
  void SetUp() override {
    UiFixture::SetUp();
    // The input map is shared by the whole process. Assigning a default one and binding the game's
    // actions on top drops whatever an earlier test left in it; the Q and E tests need those
    // bindings.
    eng::InputMap::get() = eng::InputMap::make_default();
    bind_game_actions(eng::InputMap::get());
    // GameInput also keeps state between tests, so it is reset here and again in TearDown().
    GameInput::reset_for_tests();
    register_scenes(eng::SceneRegistry::global());
    // The order matters: tarven is index 0 and warehouse index 1. set_up() passes the arenas from
    // the front, so a count of 1 leaves just tarven.
    for (auto [id, title] : {std::pair{"tarven", "Тарвен"}, std::pair{"warehouse", "Склады"}}) {
      auto arena = std::make_unique<Arena>();
      arena->arena_id = id;
      arena->title = title;
      arena->description = std::string("Описание: ") + title;
      // The fixture owns the arenas; set_up() hands the lobby plain pointers to them.
      arenas.push_back(std::move(arena));
    }
    // The scene is looked up by its path, so register_scenes() has to run before this. The cast is
    // unchecked and relies on that scene having a Lobby at its root.
    lobby = static_cast<Lobby*>(
        tree.get_root()->add_child(eng::SceneRegistry::global().instantiate("scenes/lobby")));
    profile = eng::make_ref<PlayerProfile>();
    profile->map_id = "tarven";
    // Stands in for the game controller. Without this handler a map choice would be signalled but
    // never stored in the profile, and tests that read map_id after a selection would see the old
    // one.
    lobby->map_selected.connect([this](const std::string& id) {
      profile->map_id = id;  // as the game controller stores it, before the lobby refreshes
      maps.push_back(id);
    });
    lobby->section_changed.connect([this](const std::string& s) { sections.push_back(s); });
    // Invites are recorded here and not applied. A test that wants the effects of one calls
    // apply_invite() itself.
    lobby->invite_entered.connect([this](const NetProtocol::Invite& i) { invites.push_back(i); });
  }
  void TearDown() override { GameInput::reset_for_tests(); }

  // Second half of the preparation, run after the test has changed the profile. The network is
  // attached before setup(), and with_net=false leaves the lobby without any service. arena_count
  // may be 0 to 2, the number of arenas SetUp() makes.
  void set_up(bool with_net = true, int arena_count = 2) {
    if (with_net) lobby->set_network(&net);
    std::vector<eng::Node*> nodes;
    for (int i = 0; i < arena_count; ++i) nodes.push_back(arenas[static_cast<size_t>(i)].get());
    lobby->setup(profile, loadout.list(), 2.0f, nodes);
    frame();
  }
  // Finds a node by name anywhere the lobby's search reaches. The result is null when the node is
  // not a T, so callers that use it directly must name the right type.
  template <class T>
  T* part(const char* name) const {
    return dynamic_cast<T*>(lobby->find_child(name));
  }
  // Tries a label first and then a button. The marker returned for neither makes a misspelt name
  // fail as a readable text mismatch rather than a crash.
  std::string text(const char* name) const {
    if (auto* l = part<eng::Label>(name)) return l->get_text();
    if (auto* b = part<eng::Button>(name)) return b->get_text();
    return "<none>";
  }
  Color color(const char* name) const { return part<eng::Label>(name)->get_theme_color("font_color"); }
  Color dot() const { return part<eng::Control>("NetDot")->get_theme_stylebox("panel")->bg_color; }
  // Takes hidden ancestors into account, unlike is_visible(), which the panel test uses to check a
  // node's own flag.
  bool visible(const char* name) const { return part<eng::Control>(name)->is_visible_in_tree(); }
  eng::Control* path(const char* p) const { return dynamic_cast<eng::Control*>(lobby->get_node(p)); }
  std::string link(const char* room) { return net.invite_link(room); }
  // Holds the task in a local while time runs. Half a second is enough: the test on tabs while
  // closing finds a close finished after 0.35 s.
  void close_lobby() {
    eng::Task<> closing = lobby->close();
    step(0.5);
  }

  eng::FakeOS os;
  // Members are built in order of declaration and destroyed in reverse, so os exists before the
  // override refers to it and outlives it. Keep these two in this order.
  eng::OSOverride use_os{os};
  lobby_test::LobbyLoadout loadout;
  std::vector<std::unique_ptr<Arena>> arenas;
  lobby_test::ScriptedNet net;
  // Null until SetUp() has added the scene to the tree.
  Lobby* lobby = nullptr;
  eng::Ref<PlayerProfile> profile;
  // Signals in the order they arrived, so a test can check both what was sent and that nothing
  // more was.
  std::vector<std::string> maps, sections;
  std::vector<NetProtocol::Invite> invites;
};

// ---- the network panel

enum class Dot { OFF, CONNECTING, ONLINE, FAILED };

// One state of the service and the profile, followed by the face the panel must show for it. The
// fields up to matches are input and the rest is expected.
struct NetCase {
  const char* name;
  bool enabled;
  Status status;
  // -1 is a ping not measured yet; the online status then reads without the milliseconds.
  int ping;
  bool joining;
  const char* error;       // shown by the game controller
  const char* reason;      // the service's last error
  // Serves both as the profile's map and as the key of the room entry, so the entry is always the
  // one for the selected map.
  const char* map;
  int matches;             // -1: no room entry
  const char* status_text;
  Dot dot;
  const char* mode_line;
  bool line_failed;        // in the failed colour
  const char* play;
  bool play_disabled;
  const char* online;
};

class LobbyNetPanel : public LobbyTest, public testing::WithParamInterface<NetCase> {};

// Drives the lobby through the scripted service in the order a session would: profile, opening,
// status, room list, ping, then joining or an error. It then compares every visible part of the
// panel with the case.
TEST_P(LobbyNetPanel, ShowsTheServiceAndTheMatch) {
  const NetCase& c = GetParam();
  profile->net_enabled = c.enabled;
  profile->map_id = c.map;
  profile->server_url = "127.0.0.1";
  // Set ahead of the status change, so the reason is there when the panel first shows the failure.
  net.error = c.reason;
  set_up();
  lobby->open();
  // Opening the lobby is what connects, exactly once and to the stored address. With network play
  // off it must not connect, even in the case where the service turns out to be online.
  EXPECT_EQ(net.connects, c.enabled ? std::vector<std::string>{"127.0.0.1"}
                                    : std::vector<std::string>{});
  net.set_status(c.status);
  // Counts and ping are sent just for an online service. The other cases therefore expect a dash
  // in place of the number of players online.
  if (c.status == Status::ONLINE) {
    eng::Dictionary rooms;
    // With -1 the rooms dictionary stays empty. That and an entry with 0 matches must lead to the
    // same line, the offer to start a match with 9 bots.
    if (c.matches >= 0)
      rooms.set(std::string(c.map), eng::Dictionary{{"title", std::string("Склады")},
                                                    {"humans", 3},
                                                    {"bots", 17},
                                                    {"matches", c.matches}});
    net.set_online(eng::Dictionary{{"online", 12}, {"rooms", rooms}});
    net.set_ping(c.ping);
  }
  // Joining comes before the error because set_net_joining(true) clears an error already shown.
  if (c.joining) lobby->set_net_joining(true);
  if (*c.error) lobby->show_net_error(c.error);

  // An offline service with network play on reads as connecting, since the lobby is waiting for
  // its connection; compare the cases Connecting and WaitingToConnect.
  EXPECT_EQ(text("NetStatus"), c.status_text);
  // Indexed by Dot, so the colours must stay in the order of that enum.
  const Color dots[] = {lobby->net_off_color, lobby->net_connecting_color, lobby->net_online_color,
                        lobby->net_failed_color};
  EXPECT_TRUE(dot().is_equal_approx(dots[static_cast<int>(c.dot)], 1e-4));
  EXPECT_EQ(text("ModeRecord"), c.mode_line);
  // Comparing the result with the flag checks both directions: a failed line has the failed colour
  // and any other line must not.
  EXPECT_EQ(color("ModeRecord").is_equal_approx(lobby->net_failed_color, 1e-4), c.line_failed);
  EXPECT_EQ(text("PlayButton"), c.play);
  EXPECT_EQ(part<eng::BaseButton>("PlayButton")->is_disabled(), c.play_disabled);
  EXPECT_EQ(text("NetOnline"), c.online);
  // Network play changes the home section's face.
  EXPECT_EQ(path("Root/Home/PlayPlate/Content/Mode")->is_visible(), !c.enabled);
  EXPECT_EQ(path("Root/Home/PlayPlate/Content/Enemies")->is_visible(), !c.enabled);
  EXPECT_EQ(part<eng::Control>("NetDot")->get_parent_control()->is_visible(), c.enabled);
  EXPECT_EQ(part<eng::Control>("NetAddress")->is_visible(), c.enabled);
  EXPECT_EQ(part<eng::Control>("InviteButton")->is_visible(), c.enabled);
  EXPECT_EQ(part<eng::BaseButton>("NetToggle")->is_pressed(), c.enabled);
  const auto* subtitle = dynamic_cast<eng::Label*>(path("Root/Home/PlayPlate/Content/Subtitle"));
  EXPECT_EQ(subtitle->get_text() == Lobby::NET_SUBTITLE(), c.enabled);
}

// Neighbouring cases mostly differ in one input, which shows what that input decides. In
// AnErrorWhileFailed the controller's error wins over the service's reason "x". The name of a case
// becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    States, LobbyNetPanel,
    testing::Values(
        NetCase{"Off", false, Status::OFFLINE, -1, false, "", "", "tarven", -1,
                "Выключен — одиночный бой с ботами", Dot::OFF, "Рекорд: убийств за бой — 0", false,
                "В БОЙ", false, "— ОНЛАЙН"},
        NetCase{"OffButTheServiceIsOnline", false, Status::ONLINE, 40, false, "", "", "tarven", 2,
                "Выключен — одиночный бой с ботами", Dot::OFF, "Рекорд: убийств за бой — 0", false,
                "В БОЙ", false, "— ОНЛАЙН"},
        NetCase{"Connecting", true, Status::CONNECTING, -1, false, "", "", "tarven", -1,
                "Подключение…", Dot::CONNECTING, "Подключение к ws://127.0.0.1:7777…", false,
                "ПОДКЛЮЧЕНИЕ…", true, "— ОНЛАЙН"},
        NetCase{"WaitingToConnect", true, Status::OFFLINE, -1, false, "", "", "tarven", -1,
                "Подключение…", Dot::CONNECTING, "Подключение к ws://127.0.0.1:7777…", false,
                "ПОДКЛЮЧЕНИЕ…", true, "— ОНЛАЙН"},
        NetCase{"Failed", true, Status::FAILED, -1, false, "", "", "tarven", -1,
                "Нет связи · повтор", Dot::FAILED, "Сервер недоступен · ws://127.0.0.1:7777", true,
                "НЕТ СВЯЗИ", true, "— ОНЛАЙН"},
        NetCase{"FailedWithAReason", true, Status::FAILED, -1, false, "", "Соединение отклонено",
                "tarven", -1, "Нет связи · повтор", Dot::FAILED,
                "Соединение отклонено · ws://127.0.0.1:7777", true, "НЕТ СВЯЗИ", true, "— ОНЛАЙН"},
        NetCase{"OnlineBeforeThePing", true, Status::ONLINE, -1, false, "", "", "tarven", -1,
                "В сети", Dot::ONLINE,
                "«Тарвен»: сейчас никто не играет — начнёте матч 5 на 5 с 9 ботами", false,
                "ИГРАТЬ 5 НА 5", false, "12 ОНЛАЙН"},
        NetCase{"OnlineWithMatches", true, Status::ONLINE, 42, false, "", "", "warehouse", 2,
                "В сети · 42 мс", Dot::ONLINE, "«Склады»: 2 матча · 3 игрока · 17 ботов", false,
                "ИГРАТЬ 5 НА 5", false, "12 ОНЛАЙН"},
        NetCase{"OnlineRoomWithoutMatches", true, Status::ONLINE, 42, false, "", "", "warehouse", 0,
                "В сети · 42 мс", Dot::ONLINE,
                "«Склады»: сейчас никто не играет — начнёте матч 5 на 5 с 9 ботами", false,
                "ИГРАТЬ 5 НА 5", false, "12 ОНЛАЙН"},
        NetCase{"Joining", true, Status::ONLINE, 42, true, "", "", "warehouse", 2, "В сети · 42 мс",
                Dot::ONLINE, "«Склады»: 2 матча · 3 игрока · 17 ботов", false, "ПОИСК МАТЧА…", true,
                "12 ОНЛАЙН"},
        NetCase{"AnErrorOfTheController", true, Status::ONLINE, 42, false, "Все матчи заполнены", "",
                "warehouse", 2, "В сети · 42 мс", Dot::ONLINE, "Все матчи заполнены", true,
                "ИГРАТЬ 5 НА 5", false, "12 ОНЛАЙН"},
        NetCase{"AnErrorWhileFailed", true, Status::FAILED, -1, false, "Соединение потеряно", "x",
                "tarven", -1, "Нет связи · повтор", Dot::FAILED, "Соединение потеряно", true,
                "НЕТ СВЯЗИ", true, "— ОНЛАЙН"}),
    [](const testing::TestParamInfo<NetCase>& i) { return std::string(i.param.name); });

// The error takes the place of the mode line. A refresh and a new ping go through the same line
// and must not remove it; after that each action that should clear it is tried on a newly shown
// error.
TEST_F(LobbyTest, TheNetworkErrorStaysUntilPlayToggleInviteOrJoin) {
  profile->net_enabled = true;
  set_up();
  lobby->open();
  net.set_status(Status::ONLINE);
  // Reads the label anew at every call, so it follows the lobby through the whole test.
  const auto shown = [&] { return text("ModeRecord") == "Ошибка"; };
  lobby->show_net_error("Ошибка");
  lobby->refresh();
  net.set_ping(30);
  EXPECT_TRUE(shown());
  click(part<eng::Control>("PlayButton"));
  EXPECT_FALSE(shown());
  lobby->show_net_error("Ошибка");
  lobby->set_net_joining(true);
  EXPECT_FALSE(shown());
  // Ends the join again, so the next error is shown in the ordinary online state.
  lobby->set_net_joining(false);
  lobby->show_net_error("Ошибка");
  lobby->apply_invite(NetProtocol::Invite{"", "TRV-7K2M", "tarven"});
  EXPECT_FALSE(shown());
  lobby->show_net_error("Ошибка");
  click(part<eng::Control>("NetToggle"));  // off, which clears it too
  // With network play off the mode line shows the record again, so the label could no longer tell
  // whether the error was dropped. The stored error is asked instead.
  EXPECT_TRUE(lobby->get_net_error().empty());
  EXPECT_FALSE(profile->net_enabled);
  // Exactly one: none of the earlier steps, the invite included, may have cut the connection.
  EXPECT_EQ(net.disconnects, 1);
}

// A copy starts two waits, about 2.5 s for the button's text and between 8.3 and 8.7 s for the
// link below it. A second copy must restart both, so the first one's end must not reset the button
// early.
TEST_F(LobbyTest, TwoInviteCopiesASecondApartFollowTheSecond) {
  profile->net_enabled = true;
  set_up();
  lobby->open();
  net.set_status(Status::ONLINE);
  // Remembered rather than spelled out, since what counts is that the same text returns.
  const std::string own_text = text("InviteButton");
  auto* button = part<eng::Control>("InviteButton");
  EXPECT_FALSE(part<eng::BaseButton>("InviteButton")->is_disabled());
  EXPECT_FALSE(visible("InviteHint"));

  click(button);
  EXPECT_EQ(text("InviteButton"), Lobby::INVITE_COPIED);
  EXPECT_TRUE(visible("InviteHint"));
  EXPECT_EQ(text("InviteHint"), link("tarven"));
  EXPECT_EQ(display.clipboard_get(), link("tarven"));
  step(1.0);
  click(button);
  EXPECT_EQ(net.copies, 2);
  step(2.4);  // the first copy's 2.5 s are long gone, the second's not yet
  EXPECT_EQ(text("InviteButton"), Lobby::INVITE_COPIED);
  // 2.6 s after the second click: the button is back to its own text while the link stays.
  step(0.2);
  EXPECT_EQ(text("InviteButton"), own_text);
  EXPECT_TRUE(visible("InviteHint"));
  step(5.7);  // 8.3 s after the second
  EXPECT_TRUE(visible("InviteHint"));
  // 8.7 s after the second click the link has gone too, and the feedback state is back at 0.
  step(0.4);
  EXPECT_FALSE(visible("InviteHint"));
  EXPECT_EQ(lobby->get_invite_feedback(), 0);

  // A server on this computer adds the note for players of the same network.
  net.lan_only = true;
  click(button);
  EXPECT_EQ(text("InviteHint"), link("tarven") + "\n" + std::string(NetProtocol::LAN_INVITE_NOTE));
  // Without a link for the map the button is disabled.
  net.links = false;
  // Changing the scripted service's field tells the lobby nothing by itself; refresh() makes it
  // look again.
  lobby->refresh();
  EXPECT_TRUE(part<eng::BaseButton>("InviteButton")->is_disabled());
}

// A failed copy still shows the link, but the button must not claim success and the service must
// not remember the link as copied.
TEST_F(LobbyTest, ALinkTheClipboardDidNotTakeIsNotCalledCopied) {
  profile->net_enabled = true;
  set_up();
  lobby->open();
  net.set_status(Status::ONLINE);
  const std::string own_text = text("InviteButton");
  for (const bool present : {true, false}) {
    SCOPED_TRACE(present ? "a clipboard that refuses" : "no clipboard at all");
    // The first round has a clipboard that refuses the text, the second has none, so refusing is
    // switched off there.
    display.clipboard_present = present;
    display.refuse_clipboard = present;
    click(part<eng::Control>("InviteButton"));
    EXPECT_EQ(text("InviteButton"), own_text);
    EXPECT_TRUE(visible("InviteHint"));  // the link, for copying by hand
    EXPECT_EQ(text("InviteHint"), link("tarven"));
    EXPECT_TRUE(net.copied_invite().empty());
    // Past the time the link stays up, so the second round starts with the hint hidden.
    step(9.0);
    EXPECT_FALSE(visible("InviteHint"));
  }
}

// The lobby reads the clipboard on opening and on regaining focus. It offers an invite found
// inside a text of up to 512 letters, unless that text was joined already or is the player's own
// link.
TEST_F(LobbyTest, OnlyAForeignShortInviteOnTheClipboardIsOffered) {
  set_up();
  const std::string invite = link("warehouse");
  struct Case {
    const char* name;
    std::string clipboard;
    bool offered;
  };
  // An invite in the middle of a message, with text before it and a blank after it, must still be
  // found.
  std::string padded = "Заходи: " + invite + " ";
  std::string long_text = padded;
  while (eng::utf8_length(long_text) < 513) long_text += "я";
  // The padding letter takes two bytes in UTF-8, so cutting two bytes removes one whole letter:
  // 513 becomes 512. The limit counts letters, as the byte length is well above it.
  std::string just_fits = long_text.substr(0, long_text.size() - 2);  // one letter less: 512
  ASSERT_EQ(eng::utf8_length(just_fits), 512u);
  const Case cases[] = {
      {"TheLink", invite, true},
      {"InAMessage", "  " + padded + "\n", true},
      {"AtTheLimit", just_fits, true},
      {"OverTheLimit", long_text, false},
      {"NoInvite", "https://example.com/?join", false},
      {"Empty", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    display.clipboard_set(c.clipboard);
    // Opening again without closing is enough to read the clipboard anew. The refused cases follow
    // accepted ones, so they also show that an old offer is withdrawn.
    lobby->open();
    EXPECT_EQ(lobby->get_clipboard_invite().has_value(), c.offered);
    EXPECT_EQ(visible("JoinInviteButton"), c.offered);
  }

  // The offer names the code, the room and the server.
  display.clipboard_set(invite);
  lobby->open();
  EXPECT_EQ(text("JoinInviteButton"), "ВОЙТИ ПО ПРИГЛАШЕНИЮ · SKL-7K2M");
  EXPECT_EQ(part<eng::Control>("JoinInviteButton")->get_tooltip_text(),
            "Ссылка в буфере обмена: комната «Склады» на сервере ws://127.0.0.1:7777");
  // Joining it hands it on and never offers the same text again.
  click(part<eng::Control>("JoinInviteButton"));
  ASSERT_EQ(invites.size(), 1u);
  EXPECT_EQ(invites[0].room, "warehouse");
  EXPECT_EQ(invites[0].code, "SKL-7K2M");
  EXPECT_FALSE(visible("JoinInviteButton"));
  lobby->open();
  // The clipboard still holds the link; it is the lobby that remembers having used it.
  EXPECT_FALSE(lobby->get_clipboard_invite().has_value());

  // The player's own copied link is no invite to offer.
  profile->net_enabled = true;
  // The profile was changed directly, so the lobby needs a refresh to bring up the network
  // controls, the invite button among them.
  lobby->refresh();
  net.set_status(Status::ONLINE);
  // The joined invite was just recorded by the fixture, so the map is still tarven and the link
  // copied here is for that room.
  click(part<eng::Control>("InviteButton"));
  lobby->open();
  EXPECT_FALSE(lobby->get_clipboard_invite().has_value());

  // Regaining the window's focus reads the clipboard again.
  display.clipboard_set("Го ко мне: " + link("warehouse"));
  // A change of the clipboard alone goes unnoticed until the window's focus returns.
  EXPECT_FALSE(visible("JoinInviteButton"));
  display.script_focus(false);
  display.script_focus(true);
  // The scripted focus changes take effect when the events are processed.
  display.process_events();
  EXPECT_TRUE(visible("JoinInviteButton"));
  // While a join runs the offer waits.
  lobby->set_net_joining(true);
  EXPECT_FALSE(visible("JoinInviteButton"));
  lobby->set_net_joining(false);

  // In a browser the clipboard is never read.
  os.set_features({"web"});
  lobby->open();
  EXPECT_FALSE(lobby->get_clipboard_invite().has_value());
  EXPECT_FALSE(visible("JoinInviteButton"));
}

// One field takes two kinds of input, and Enter decides between them: a text with an invite is
// handed on through invite_entered, anything else is treated as a server address.
TEST_F(LobbyTest, TheAddressFieldTakesAnAddressOrAnInvite) {
  profile->net_enabled = true;
  profile->server_url = "old.example:7777";
  set_up();
  lobby->open();
  auto* field = part<eng::LineEdit>("NetAddress");
  EXPECT_EQ(field->get_text(), "old.example:7777");
  EXPECT_EQ(field->get_placeholder(), NetProtocol::default_url());

  // An invite typed in is handed on; the field goes back to the stored address.
  click(field);
  ASSERT_TRUE(field->has_focus());
  // Empties the field first, so the typed text replaces the old address instead of being added to
  // it.
  field->set_text("");
  tree.push_input(std::make_shared<eng::InputEventText>(link("warehouse")));
  key(eng::Key::Enter);
  EXPECT_FALSE(field->has_focus());
  ASSERT_EQ(invites.size(), 1u);
  EXPECT_EQ(invites[0].room, "warehouse");
  EXPECT_EQ(field->get_text(), "old.example:7777");
  EXPECT_EQ(profile->server_url, "old.example:7777");

  // The stored address again changes nothing.
  const size_t connects = net.connects.size();
  click(field);
  key(eng::Key::Enter);
  EXPECT_EQ(net.connects.size(), connects);

  // A new address, blanks trimmed, is stored, saved and connected to.
  click(field);
  field->set_text("");
  tree.push_input(std::make_shared<eng::InputEventText>("  10.0.0.5:7777 "));
  key(eng::Key::Enter);
  EXPECT_EQ(profile->server_url, "10.0.0.5:7777");
  EXPECT_EQ(field->get_text(), "10.0.0.5:7777");
  EXPECT_EQ(net.connects.back(), "10.0.0.5:7777");
  // A second profile read from disk shows that the address was saved and not merely changed in
  // memory.
  PlayerProfile saved;
  saved.load_from_disk();
  EXPECT_EQ(saved.server_url, "10.0.0.5:7777");

  // An invite applied stores its server, switches network play on and selects its map.
  profile->net_enabled = false;
  lobby->apply_invite(*NetProtocol::parse_invite(link("warehouse")));
  EXPECT_TRUE(profile->net_enabled);
  EXPECT_EQ(profile->server_url, "ws://127.0.0.1:7777");
  EXPECT_EQ(field->get_text(), "ws://127.0.0.1:7777");
  // One entry in all: the invite typed earlier was handed on without selecting its map.
  EXPECT_EQ(maps, std::vector<std::string>{"warehouse"});
  // One whose room is no arena of the lobby keeps the map.
  NetProtocol::Invite elsewhere{"ws://10.0.0.9:7777", "XYZ-2222", "moon"};
  lobby->apply_invite(elsewhere);
  // The unknown room leaves the map alone, but the invite's server is still used.
  EXPECT_EQ(profile->map_id, "warehouse");
  EXPECT_EQ(net.connects.back(), "ws://10.0.0.9:7777");
}

// ---- the rank panel

TEST_F(LobbyTest, ExperienceFillsOnOpeningAndPassesItsRanks) {
  // Ten short of the first rank change at 100 XP, so the next gain has to cross it.
  profile->xp = 90;
  set_up();
  auto* icon = part<RankIcon>("RankIcon");
  auto* plate = part<OutfitSwitch>("OutfitPlate");
  lobby->open();
  EXPECT_EQ(lobby->get_shown_xp(), 90);  // the first opening shows it at once
  EXPECT_EQ(text("XpValue"), "90 / 100 XP");
  EXPECT_EQ(text("RankName"), "НОВОБРАНЕЦ");
  EXPECT_FLOAT_EQ(icon->get_flash(), 0.0f);
  // The fill starts on an opening, so the lobby is closed before the XP changes.
  close_lobby();
  ASSERT_FALSE(lobby->is_shown());

  // After a battle: 130 XP waits 0.36 s, then fills over the shortest time, 0.5 s.
  profile->xp = 130;
  lobby->open();
  step(0.35);
  EXPECT_EQ(lobby->get_shown_xp(), 90);
  int at_rank_change = -1;
  double time = 0.35;
  // Steps one frame at a time to catch the frame in which the rank changes; a single long step
  // would show just the end.
  while (time < 0.36 + 0.5 + 0.01) {
    tree.step(lobby_test::FRAME);
    time += lobby_test::FRAME;
    if (at_rank_change < 0 && lobby->get_shown_rank() == 1) {
      at_rank_change = lobby->get_shown_xp();
      EXPECT_GT(icon->get_flash(), 0.9f);  // the insignia flashes as 100 is passed
      EXPECT_EQ(plate->get_shown_rank(), 1);  // and the outfits follow at that moment
    }
    // True for the frame nearest to half the fill time. The value is then about 90 + 40 / 2 = 110.
    if (std::abs(time - (0.36 + 0.25)) < lobby_test::FRAME / 2.0) {
      EXPECT_NEAR(lobby->get_shown_xp(), 110, 4);  // halfway: cubic, in and out
    }
  }
  EXPECT_EQ(lobby->get_shown_xp(), 130);
  // The rank must change in the frame where the count passes 100. A change at the start of the
  // fill would be caught below 100, one at its end at 130.
  EXPECT_GE(at_rank_change, 100);
  EXPECT_LT(at_rank_change, 112);
  EXPECT_EQ(text("RankName"), "РЯДОВОЙ");
  EXPECT_TRUE(color("RankName").is_equal_approx(Ranks::color(1), 1e-4));
  // The bar covers the current rank alone, here 100 to 300 XP: 130 is 30 of 200, or 0.15. The
  // tooltip's 170 is what is left to 300.
  EXPECT_NEAR(part<eng::ProgressBar>("XpBar")->get_value(), 30.0 / 200.0, 1e-4);
  EXPECT_EQ(part<eng::Control>("XpBar")->get_tooltip_text(),
            "Звание: Рядовой\nОпыт: 130 / 300 XP — до звания «Капрал» ещё 170 XP\n+10 XP за "
            "противника, +15 — в голову, +20 — за каждое убийство в серии");
  close_lobby();

  // +1000 fills over the longest time, 1.8 s, not 3.5 s.
  profile->xp = 1130;
  lobby->open();
  // The fill ends 0.36 + 1.8 = 2.16 s after opening. It is still running at 2.06 s and done at
  // 2.21 s.
  step(0.36 + 1.7);
  EXPECT_LT(lobby->get_shown_xp(), 1130);
  step(0.15);
  EXPECT_EQ(lobby->get_shown_xp(), 1130);
  close_lobby();

  // A lower value shows at once, without a flash.
  profile->xp = 50;
  step(1.0);
  lobby->open();
  EXPECT_EQ(lobby->get_shown_xp(), 50);
  EXPECT_FLOAT_EQ(icon->get_flash(), 0.0f);
  EXPECT_EQ(plate->get_shown_rank(), 0);
  close_lobby();

  // The top rank: the plain count, a full bar and no next rank.
  for (const int xp : {4000, 4500}) {
    profile->xp = xp;
    lobby->open();
    // Longer than the wait and the longest fill together, 2.16 s, so the final values are on show.
    step(2.5);
    EXPECT_EQ(text("XpValue"), eng::sprintf("%d XP", xp));
    EXPECT_DOUBLE_EQ(part<eng::ProgressBar>("XpBar")->get_value(), 1.0);
    EXPECT_EQ(part<eng::Control>("RankIcon")->get_tooltip_text(),
              eng::sprintf("Звание: Легенда арены — высшее\nОпыт: %d XP\n+10 XP за противника, "
                           "+15 — в голову, +20 — за каждое убийство в серии",
                           xp));
    close_lobby();
  }
}

// ---- maps, sections, closing

TEST_F(LobbyTest, OneArenaLeavesTheSwitchIdle) {
  set_up(/*with_net=*/false, /*arena_count=*/1);
  lobby->open();
  EXPECT_TRUE(part<eng::BaseButton>("PrevMap")->is_disabled());
  EXPECT_TRUE(part<eng::BaseButton>("NextMap")->is_disabled());
  key(eng::Key::E);
  key(eng::Key::Q);
  EXPECT_TRUE(maps.empty());
  auto* dots = part<eng::Control>("Dots");
  // One dot for each arena.
  ASSERT_EQ(dots->get_child_count(), 1);
  auto* dot = dynamic_cast<eng::Control*>(dots->get_child(0));
  EXPECT_EQ(dot->get_custom_minimum_size(), Vector2(16.0f, 7.0f));
  EXPECT_TRUE(dot->get_theme_stylebox("panel")->bg_color.is_equal_approx(lobby->dot_color, 1e-4));
  EXPECT_EQ(text("MapName"), "ТАРВЕН");
  EXPECT_EQ(text("RecordHint"), "на карте «Тарвен»");
}

// A map that is not in the list counts as if the first were selected: forward leads to the second,
// back wraps round to the last. With two arenas both are warehouse, so the same name is expected
// twice.
TEST_F(LobbyTest, AMapOutsideTheListStepsToTheSecondOrTheLast) {
  profile->map_id = "moon";
  set_up();
  lobby->open();
  EXPECT_EQ(text("RecordHint"), "Лучший результат за бой");
  key(eng::Key::E);
  EXPECT_EQ(maps, std::vector<std::string>{"warehouse"});
  // The fixture's handler stored warehouse after the first key, so the unknown map is put back
  // before the second.
  profile->map_id = "moon";
  key(eng::Key::Q);
  EXPECT_EQ(maps, (std::vector<std::string>{"warehouse", "warehouse"}));
  // Selecting the current map does nothing: no veil, no signal.
  step(1.0);
  lobby->select_map("warehouse");
  EXPECT_EQ(maps.size(), 2u);
  EXPECT_FALSE(visible("MapFade"));
  // Asking for a map the lobby does not have is ignored as well.
  lobby->select_map("moon");
  EXPECT_EQ(maps.size(), 2u);
}

TEST_F(LobbyTest, TabsWhileClosingAndTheCurrentTabChangeNothing) {
  set_up();
  lobby->open();
  // Clicking the current tab must leave it pressed, although it is a toggle, and send no section
  // change.
  click(part<eng::Control>("HomeTab"));
  EXPECT_TRUE(sections.empty());
  EXPECT_TRUE(part<eng::BaseButton>("HomeTab")->is_pressed());

  // From here until the task is done the lobby is still on screen but must ignore tabs, map keys
  // and the play button.
  eng::Task<> closing = lobby->close();
  click(part<eng::Control>("ArsenalTab"));
  EXPECT_EQ(lobby->get_section(), Lobby::HOME);
  EXPECT_TRUE(part<eng::BaseButton>("HomeTab")->is_pressed());
  EXPECT_FALSE(part<eng::BaseButton>("ArsenalTab")->is_pressed());
  key(eng::Key::E);
  EXPECT_TRUE(maps.empty());
  int plays = 0;
  lobby->play_requested.connect([&] { ++plays; });
  click(part<eng::Control>("PlayButton"));
  EXPECT_EQ(plays, 0);
  // Shows that the clicks and the key above really fell within the close.
  EXPECT_FALSE(closing.is_done());
  step(0.35);
  EXPECT_TRUE(closing.is_done());
  EXPECT_FALSE(lobby->is_shown());
}

// Opening takes over from a running close: the close is cancelled instead of finishing later and
// hiding the lobby that was just opened.
TEST_F(LobbyTest, AnOpenDuringTheCloseKeepsTheLobbyShown) {
  set_up();
  lobby->open();
  step(1.0);
  eng::Task<> closing = lobby->close();
  // Partway through the close, which takes longer than this.
  step(0.1);
  lobby->open();
  step(1.0);
  EXPECT_TRUE(lobby->is_shown());
  EXPECT_FALSE(lobby->is_closing());
  EXPECT_TRUE(closing.is_cancelled());
  // The half-faded root must come back to full opacity.
  EXPECT_FLOAT_EQ(part<eng::Control>("Root")->get_modulate().a, 1.0f);
}

// A blank name falls back to the default one. The limit of sixteen counts letters, not bytes,
// which matters as Cyrillic letters take two bytes each in UTF-8.
TEST_F(LobbyTest, TheNameIsTrimmedCutAndSaved) {
  set_up();
  lobby->open();
  auto* field = part<eng::LineEdit>("NameEdit");
  const std::pair<const char*, const char*> cases[] = {
      {"     ", "Игрок"},
      {"  Ястреб  ", "Ястреб"},
      {"Абвгдеёжзийклмнопрст", "Абвгдеёжзийклмно"},  // twenty letters typed, sixteen kept
  };
  for (const auto& [typed, stored] : cases) {
    SCOPED_TRACE(typed);
    click(field);
    field->set_text("");
    tree.push_input(std::make_shared<eng::InputEventText>(typed));
    key(eng::Key::Enter);
    EXPECT_FALSE(field->has_focus());
    EXPECT_EQ(profile->player_name, stored);
    // The field is rewritten with the name as stored, so the player sees what was kept.
    EXPECT_EQ(field->get_text(), stored);
    PlayerProfile saved;
    saved.load_from_disk();
    EXPECT_EQ(saved.player_name, stored);
  }
  // Q and E typed into the name are letters, not map keys.
  click(field);
  field->set_text("");
  // The field has the focus, so the key must not reach the map switch, where E would select the
  // next map.
  key(eng::Key::E);
  EXPECT_TRUE(maps.empty());
}

}  // namespace
