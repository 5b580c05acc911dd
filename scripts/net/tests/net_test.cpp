/*
 * Checks how Net behaves as a client, as a server host and at launch. The client cases are table
 * entries, and each runs against a new ClientWorld, where a real Net talks over loopback sockets
 * to a server end whose replies the case sends by hand. A case usually goes online, makes a
 * request or sends a server call, runs rounds until the effect shows, then checks Net's state.
 * Time is the fake OS clock, so waits of many seconds pass in few rounds. The NetStart tests set
 * the command line or page location first and then step their trees directly, because Net acts on
 * those at startup.
 */
#include "scripts/net/net.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>

#include "engine/core/display_server.h"
#include "engine/core/scene_registry.h"
#include "scripts/net/net_server.h"
#include "scripts/net/tests/net_test_world.h"

namespace {

using eng::Dictionary;
using eng::SERVER_PEER_ID;
using eng::test::NetTree;
using eng::test::NetWorld;
using eng::test::ScriptedEnd;
using Status = LobbyNetwork::Status;

// A port that accepts TCP connections and never answers: a server that does not respond.
class DeafPort {
 public:
  // The address is zero-filled, so the bind asks for port 0 and the kernel picks a free one;
  // getsockname then reads back which. Nothing calls accept: the kernel completes the TCP
  // handshake for connections in the listen backlog, so a client connects but its WebSocket
  // handshake gets no reply.
  DeafPort() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd_, 8);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
  }
  ~DeafPort() { ::close(fd_); }
  std::uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

// A port nobody listens on.
std::uint16_t closed_port() {
  // The probe gets a free port from the system and is destroyed on return, server included, so the
  // number handed back is one that was free a moment ago.
  ScriptedEnd probe;
  return probe.listen();
}

std::string address(std::uint16_t port) { return "ws://127.0.0.1:" + std::to_string(port); }

// Member order matters. The world comes first, so its fake OS is in place before the tree and its
// Net are built and is removed after they are gone; net is bound from client and must follow it.
// The world keeps raw pointers to client.tree and server, so an object of this type must stay
// where it was built.
struct ClientWorld {
  NetWorld world;
  ScriptedEnd server;
  NetTree client;
  Net& net = *client.net;
  std::uint16_t port = 0;

  ClientWorld() {
    port = server.listen();
    world.add(client.tree);
    world.add(server);
    world.step(0.0);  // the first frame: Net is ready, its clock starts
  }

  // The first connected peer, or -1 when there is none. Read it again after a reconnect instead of
  // keeping the number.
  int peer() const { return server.peers().empty() ? -1 : server.peers().front(); }

  void go_online() {
    net.connect_to(address(port));
    // Waits for the ping as well as the status, because ONLINE on the client does not say what the
    // server end has polled so far. Cases that read the arguments of c_ping rely on this.
    ASSERT_TRUE(world.run_until(
        [&] { return net.status() == Status::ONLINE && server.recorder.count("c_ping") > 0; }));
    ASSERT_EQ(server.recorder.find("c_hello")->args[0].get_int(), NetProtocol::VERSION);
  }

  // A request started now; its reply once answered.
  struct Pending {
    eng::Task<Dictionary> task;
    bool done() const { return task.is_done(); }
    // Meant for a finished task only; check done() first, or run rounds until it holds.
    const Dictionary& reply() const { return task.result(); }
  };
  Pending request(std::string map = "tarven") {
    return {net.request_match(std::move(map), "Игрок", "field", {{"rifle", "factory"}}, 2)};
  }
};

struct NetCase {
  // Becomes the last part of the GoogleTest name, so it must be unique in the table and made of
  // ASCII letters, digits or underscores, without spaces.
  const char* name;
  // Returns void because the ASSERT macros leave with a bare return. A failed ASSERT ends just the
  // function it stands in, here the case's lambda.
  std::function<void(ClientWorld&)> run;
};

const NetCase NET_CASES[] = {
    {"TheAddressInUseIsLeftAloneWhileOnlineAndTriedAtOnceWhileFailed",
     [](ClientWorld& w) {
       w.go_online();
       w.net.connect_to(address(w.port));
       // About a dozen rounds, enough for a second hello to arrive if the repeated connect_to had
       // opened another connection.
       w.world.run_for(0.2);
       EXPECT_EQ(w.server.recorder.count("c_hello"), 1) << "no second connection";
       w.server.rpc.transport().disconnect_peer(w.peer());
       ASSERT_TRUE(w.world.run_until([&] { return w.net.status() == Status::FAILED; }));
       EXPECT_EQ(w.net.last_error(), "Связь с сервером потеряна");
       w.net.connect_to(address(w.port));
       // No round runs between the call and this check, so connect_to itself must have changed the
       // status.
       EXPECT_EQ(w.net.status(), Status::CONNECTING) << "at once, not after the retry wait";
     }},
    {"ARequestWhileConnectingFailsAtOnce",
     [](ClientWorld& w) {
       w.net.connect_to(address(w.port));
       ASSERT_EQ(w.net.status(), Status::CONNECTING);
       // The world is not stepped after this call, so the reply has to be ready when request_match
       // returns.
       auto pending = w.request();
       ASSERT_TRUE(pending.done());
       EXPECT_EQ(pending.reply(), (Dictionary{{"error", "Нет связи с сервером"}}));
     }},
    {"ADropWhileARequestWaitsAnswersItAtOnce",
     [](ClientWorld& w) {
       w.go_online();
       auto pending = w.request();
       ASSERT_TRUE(w.world.run_until([&] { return w.server.recorder.count("c_find_match"); }));
       const Net* net = &w.net;
       // Fake time, so the limit of one second below measures frames stepped and not how fast the
       // machine is.
       const double asked = Net::clock();
       w.server.rpc.transport().disconnect_peer(w.peer());
       ASSERT_TRUE(w.world.run_until([&] { return pending.done(); }));
       EXPECT_EQ(pending.reply().get_string("error"), "Связь с сервером потеряна");
       EXPECT_LT(Net::clock() - asked, 1.0) << "not after 20 s";
       EXPECT_EQ(net->status(), Status::FAILED);
     }},
    {"ARefusalIsNotRetried",
     [](ClientWorld& w) {
       w.go_online();
       w.server.rpc.send(w.peer(), "s_rejected", "Версия игры (4) не совпадает с сервером (5)");
       ASSERT_TRUE(w.world.run_until([&] { return w.net.status() == Status::FAILED; }));
       EXPECT_EQ(w.net.last_error(), "Версия игры (4) не совпадает с сервером (5)");
       EXPECT_FALSE(w.net.want_online());
       // Forty rounds of 0.25 s, longer than three retry waits of 3 s, so an automatic retry would
       // show up as a changed status or a second hello.
       w.world.run_for(10.0, 0.25);
       EXPECT_EQ(w.net.status(), Status::FAILED);
       EXPECT_EQ(w.server.recorder.count("c_hello"), 1);
       // A refusal stops the automatic retries only; an explicit connect_to with the same address
       // starts a new attempt.
       w.net.connect_to(address(w.port));
       EXPECT_EQ(w.net.status(), Status::CONNECTING);
     }},
    {"AFrameOfFiveSecondsCountsAsOneTowardTheConnectTimeout",
     [](ClientWorld& w) {
       DeafPort deaf;
       w.net.connect_to(address(deaf.port()));
       // One long frame adds 1 s to the connect timer, not 5. The three frames after it bring the
       // count to 1 + 3 = 4 s, still below the limit, and the last one makes it 5 s, where the
       // attempt fails.
       w.world.step(5.0);
       EXPECT_EQ(w.net.status(), Status::CONNECTING);
       for (int i = 0; i < 3; ++i) w.world.step(1.0);
       EXPECT_EQ(w.net.status(), Status::CONNECTING) << "4 s counted";
       w.world.step(1.0);
       EXPECT_EQ(w.net.status(), Status::FAILED);
       EXPECT_EQ(w.net.last_error(), "Сервер не отвечает");
     }},
    {"FailedAttemptsAreRetriedEveryThreeSeconds",
     [](ClientWorld& w) {
       w.net.connect_to(address(closed_port()));
       std::vector<double> attempts;
       // Connected after connect_to, which has already set CONNECTING, so the first attempt is not
       // in the list and attempts[0] is the first retry.
       w.net.status_changed.connect(&w.net, [&](Status s) {
         if (s == Status::CONNECTING) attempts.push_back(Net::clock());
       });
       // Two gaps of 3 s take about 120 rounds of 0.05 s, and each round also sleeps a real
       // millisecond, hence a real-time limit above the default.
       ASSERT_TRUE(w.world.run_until([&] { return attempts.size() == 3; }, 0.05,
                                     std::chrono::milliseconds(5000)));
       EXPECT_EQ(w.net.last_error(), "Сервер недоступен");
       // A retry can start only on a frame, so a gap may be off by one step of 0.05 s; the
       // tolerance of 0.06 covers that.
       EXPECT_NEAR(attempts[1] - attempts[0], 3.0, 0.06);
       EXPECT_NEAR(attempts[2] - attempts[1], 3.0, 0.06);
     }},
    {"AFullServerIsShownAndRetried",
     [](ClientWorld& w) {
       ScriptedEnd full;
       auto server = std::make_unique<eng::WebSocketServer>(
           eng::WebSocketServerSettings{.max_connections = 0});
       std::string error;
       ASSERT_TRUE(server->listen(0, error, "127.0.0.1"));
       const std::uint16_t port = server->port();
       full.rpc.set_transport(std::move(server));
       // The world keeps a pointer to this local end, so it must not be stepped once the case has
       // returned.
       w.world.add(full);
       w.net.connect_to(address(port));
       ASSERT_TRUE(w.world.run_until([&] { return w.net.status() == Status::FAILED; }));
       EXPECT_EQ(w.net.last_error(), "Сервер переполнен — попробуйте позже");
       // FAILED is not final here, unlike after s_rejected: the next attempt starts by itself,
       // some 30 rounds of 0.1 s later.
       ASSERT_TRUE(w.world.run_until([&] { return w.net.status() == Status::CONNECTING; }, 0.1));
     }},
    {"NoAnswerWithinTwentySecondsEvenWhilePaused",
     [](ClientWorld& w) {
       w.go_online();
       w.client.tree.set_paused(true);
       auto first = w.request();
       w.world.run_for(10.0, 0.5);
       // Sent 10 s after the first. The first runs out at about 20 s, when the second has waited
       // only 10 s, and the second at about 30 s. A single timer shared by both would end them
       // together.
       auto second = w.request("warehouse");
       ASSERT_TRUE(w.world.run_until([&] { return first.done(); }, 0.5));
       EXPECT_EQ(first.reply().get_string("error"), "Сервер не ответил");
       EXPECT_FALSE(second.done()) << "the first one's limit does not answer the second";
       ASSERT_TRUE(w.world.run_until([&] { return second.done(); }, 0.5));
       EXPECT_EQ(second.reply().get_string("error"), "Сервер не ответил");
     }},
    {"AJoinReplyIsStoredAndAnswersTheRequest",
     [](ClientWorld& w) {
       w.go_online();
       auto pending = w.request();
       ASSERT_TRUE(w.world.run_until([&] { return w.server.recorder.count("c_find_match"); }));
       const auto& args = w.server.recorder.find("c_find_match")->args;
       // The call carries the arguments of request_match in the same order: index 0 is the map, 3
       // the dictionary and 4 the final number.
       EXPECT_EQ(args[0], eng::Variant("tarven"));
       EXPECT_EQ(args[3], eng::Variant(Dictionary{{"rifle", "factory"}}));
       EXPECT_EQ(args[4].get_int(), 2);
       const Dictionary reply{{"slot", 3},
                              {"room", "tarven"},
                              {"team", 0},
                              {"code", "TRV-2345"},
                              {"match_state", Dictionary{{"phase", 0}}}};
       w.server.rpc.send(w.peer(), "s_joined", reply);
       ASSERT_TRUE(w.world.run_until([&] { return pending.done(); }));
       EXPECT_EQ(pending.reply(), reply);
       EXPECT_EQ(w.net.room(), "tarven");
       EXPECT_EQ(w.net.room_code(), "TRV-2345");
       EXPECT_EQ(w.net.slot(), 3);
       EXPECT_EQ(w.net.match_info(), (Dictionary{{"phase", 0}}));
       // The part after the @ holds the address with a port chosen at run time, so only the text
       // before it is compared.
       EXPECT_NE(w.net.invite_link().find("korvane://join/TRV-2345@"), std::string::npos);
     }},
    {"ALateJoinReplyIsGivenBack",
     [](ClientWorld& w) {
       w.go_online();
       // No request is waiting, so Net answers this join with c_leave and keeps neither the room
       // nor the slot; -1 means no slot.
       w.server.rpc.send(w.peer(), "s_joined",
                         Dictionary{{"slot", 3}, {"room", "tarven"}, {"code", "TRV-2345"}});
       ASSERT_TRUE(w.world.run_until([&] { return w.server.recorder.count("c_leave") == 1; }));
       EXPECT_EQ(w.net.room(), "");
       EXPECT_EQ(w.net.slot(), -1);
     }},
    {"InvitesComeFromTheOnlineStatusAndTheClipboardSaysIfItTookThem",
     [](ClientWorld& w) {
       eng::FakeDisplayServer display;
       // Declared after the display it points to, so the override is removed before the display is
       // destroyed.
       eng::DisplayServerOverride use(display);
       EXPECT_EQ(w.net.invite_link("tarven"), "") << "offline";
       w.go_online();
       const Dictionary rooms{{"tarven", Dictionary{{"code", ""}}},
                              {"warehouse", Dictionary{{"code", "SKL-2345"}}}};
       w.server.rpc.send(w.peer(), "s_welcome", Dictionary{{"online", 1}, {"rooms", rooms}});
       ASSERT_TRUE(w.world.run_until([&] { return !w.net.online().empty(); }));
       EXPECT_EQ(w.net.invite_link("tarven"), "");
       EXPECT_EQ(w.net.copy_invite("tarven").link, "");
       const std::string link = w.net.invite_link("warehouse");
       EXPECT_EQ(link,
                 NetProtocol::invite_link(NetProtocol::shareable_url(w.net.url()), "SKL-2345"));
       EXPECT_TRUE(w.net.invite_is_lan_only());
       // The link is still built when the clipboard refuses it; on_clipboard is what tells the
       // caller that the copy failed.
       display.refuse_clipboard = true;
       EXPECT_FALSE(w.net.copy_invite("warehouse").on_clipboard);
       display.refuse_clipboard = false;
       const auto copy = w.net.copy_invite("warehouse");
       EXPECT_EQ(copy.link, link);
       EXPECT_TRUE(copy.on_clipboard);
       EXPECT_EQ(display.clipboard_get(), link);
       EXPECT_EQ(w.net.copied_invite(), link);
     }},
    {"TheClockOffsetIsSetByAPongAndFollowsTheFastestSnapshots",
     [](ClientWorld& w) {
       w.go_online();
       const double client_time = w.server.recorder.find("c_ping")->args[0].get_float();
       w.server.rpc.send(w.peer(), "s_pong", client_time, 1000.0);
       ASSERT_TRUE(w.world.run_until([&] { return w.net.ping_ms() >= 0; }));
       // Read before another round moves the clock, so it is the same time Net saw when it handled
       // the pong. With a ping sent at 2.00 and now 2.10, the trip is 0.10 s, the ping 100 ms, and
       // the offset 1000 + 0.05 - 2.10 = 997.95.
       const double round_trip = Net::clock() - client_time;
       EXPECT_EQ(w.net.ping_ms(), static_cast<int>(std::round(round_trip * 1000)));
       const double offset = 1000.0 + round_trip / 2 - Net::clock();
       EXPECT_NEAR(w.net.server_time() - Net::clock(), offset, 1e-6);

       // If this pong were used too, the offset would jump by about 4000 s.
       w.server.rpc.send(w.peer(), "s_pong", client_time, 5000.0);
       w.world.run_for(0.2);
       EXPECT_NEAR(w.net.server_time() - Net::clock(), offset, 1e-6) << "only the first pong";

       int snapshots = 0;
       w.net.snapshot_received.connect(&w.net, [&](const NetProtocol::Snapshot&) { ++snapshots; });
       auto send_snapshot = [&](double ahead) {
         // The rounds below run with 0.0 s, so the clock stands still while the snapshot travels
         // and it arrives exactly `ahead` seconds from Net's own estimate.
         const double time = w.net.server_time() + ahead;
         w.server.rpc.send(w.peer(), "s_snapshot", NetProtocol::pack_snapshot(time, {}));
         const int before = snapshots;
         EXPECT_TRUE(w.world.run_until([&] { return snapshots > before; }, 0.0));
       };
       // A snapshot ahead of the estimate came faster than expected, so the offset follows
       // quickly, by 0.3 s here. One that is behind may just have been delayed, so it pulls back
       // only 0.004 s. An offset of 997.95 becomes 998.25 and then 998.246.
       send_snapshot(1.0);
       EXPECT_NEAR(w.net.server_time() - Net::clock(), offset + 0.3, 1e-6);
       send_snapshot(-1.0);
       EXPECT_NEAR(w.net.server_time() - Net::clock(), offset + 0.3 - 0.004, 1e-6);
       w.server.rpc.send(w.peer(), "s_snapshot", eng::ByteArray{1, 2, 3});
       w.world.run_for(0.1);
       EXPECT_EQ(snapshots, 2) << "a snapshot that does not decode is dropped";
     }},
};

class NetClient : public ::testing::TestWithParam<NetCase> {};

TEST_P(NetClient, Behaves) {
  // A new world for each case, so no status, recorded call or clock value carries over to the
  // next.
  ClientWorld w;
  GetParam().run(w);
}

INSTANTIATE_TEST_SUITE_P(Cases, NetClient, ::testing::ValuesIn(NET_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NetOnAServer, IgnoresConnectAndRunsNoClientTimers) {
  NetWorld world;
  NetTree tree;
  world.add(tree.tree);
  NetServer host;
  // An empty string means success. Port 0 asks for a free port, and server_port() then gives the
  // real one.
  ASSERT_EQ(tree.net->start_server(0, host, "127.0.0.1"), "");
  EXPECT_TRUE(tree.net->is_server());
  EXPECT_GT(tree.net->server_port(), 0);
  tree.net->connect_to("ws://127.0.0.1:1");
  // Longer than both the 5 s connect timeout and the 3 s retry wait, so either timer would have
  // fired if it ran on a server.
  world.run_for(6.0, 0.5);
  EXPECT_EQ(tree.net->status(), Status::OFFLINE);
  EXPECT_EQ(tree.net->url(), "");
}

TEST(NetStart, FindsTheLaunchInviteAndIsFoundThroughItsTree) {
  // Used for its fake OS only: the trees are not added to it and are stepped by hand. It must
  // exist before them, and the command line must be set before the first step.
  NetWorld world;
  world.os.set_cmdline({"--fullscreen", "korvane://join/SKL-7K2M@example.org:7777", "--",
                        "korvane://join/TRV-2345@other.org:7777"});
  NetTree a;
  NetTree b;
  a.tree.set_current_scene(std::make_unique<eng::Node>("Main"));
  a.tree.step(0.0);
  ASSERT_TRUE(a.net->launch_invite());
  // Two invites are on the command line; the one before the "--" is taken.
  EXPECT_EQ(a.net->launch_invite()->code, "SKL-7K2M");
  EXPECT_EQ(a.net->launch_invite()->url, "ws://example.org:7777");
  EXPECT_EQ(Net::find(*a.tree.get_current_scene()), a.net);
  EXPECT_EQ(Net::find(*b.tree.get_root()), b.net) << "each tree has its own";
}

TEST(NetStart, InAWebPageReadsTheInviteOfItsQueryAndLinksToThePage) {
  NetWorld world;
  world.os.set_page_location(eng::PageLocation{.protocol = "https:",
                                               .hostname = "play.example",
                                               .origin = "https://play.example:8443",
                                               .pathname = "/korvane/",
                                               .search = "?join=SKL-AB23@10.0.0.5:7777&tls=1"});
  NetTree t;
  t.tree.set_current_scene(std::make_unique<eng::Node>("Main"));
  t.tree.step(0.0);
  ASSERT_TRUE(t.net->launch_invite());
  EXPECT_EQ(t.net->launch_invite()->code, "SKL-AB23");
  // The query has no scheme of its own; tls=1 selects wss instead of ws.
  EXPECT_EQ(t.net->launch_invite()->url, "wss://10.0.0.5:7777");
  // The query does not name a room, so it is derived from the code, whose SKL prefix goes with
  // warehouse.
  EXPECT_EQ(t.net->launch_invite()->room, "warehouse");
  // Origin plus path, with the query left out, so that a link built on it does not carry the old
  // invite along.
  EXPECT_EQ(t.net->web_page_url(), "https://play.example:8443/korvane/");
  // A link of the page is the web form, pointing back at the page without its query.
  EXPECT_EQ(NetProtocol::invite_link("ws://10.0.0.5:7777", "SKL-AB23", t.net->web_page_url()),
            "https://play.example:8443/korvane/?join=SKL-AB23@10.0.0.5:7777");
}

TEST(NetStart, AnArgumentInviteWinsOverThePageAndNoPageMeansNoPageUrl) {
  NetWorld world;
  world.os.set_cmdline({"korvane://join/TRV-2345@other.org:7777"});
  world.os.set_page_location(eng::PageLocation{.search = "?join=SKL-AB23@10.0.0.5:7777"});
  NetTree t;
  t.tree.set_current_scene(std::make_unique<eng::Node>("Main"));
  t.tree.step(0.0);
  ASSERT_TRUE(t.net->launch_invite());
  EXPECT_EQ(t.net->launch_invite()->code, "TRV-2345");

  world.os.set_page_location(std::nullopt);
  EXPECT_EQ(t.net->web_page_url(), "");
}

TEST(NetStart, AsAServerSwapsTheMainSceneAtTheEndOfTheFirstFrame) {
  NetWorld world;
  world.os.set_cmdline({"--server", "--port=0"});
  // Registers the scene under the path that Net switches to when started with --server. The
  // registry is global and not owned by the tree, so this has to happen before the first frame.
  eng::SceneRegistry::global().add(std::string(NetServer::SCENE),
                                   [] { return std::make_unique<NetServer>(); });
  struct Main : eng::Node {
    Main() : eng::Node("Main") {}
    int readies = 0;
    void _ready() override { ++readies; }
  };
  NetTree t;
  auto* main = t.tree.set_current_scene(std::make_unique<Main>());
  // Watches the node without owning it. After the step below, main itself may no longer be
  // dereferenced, while the weak reference can still be tested.
  eng::Weak<eng::Node> main_alive(main);
  // Checked before any step: _ready has already run inside set_current_scene, so the scene is
  // replaced only after it has started.
  EXPECT_EQ(static_cast<Main*>(main)->readies, 1) << "the main scene starts once";
  t.tree.step(1.0 / 60.0);
  EXPECT_FALSE(main_alive);
  ASSERT_NE(t.tree.get_current_scene(), nullptr);
  EXPECT_EQ(t.tree.get_current_scene()->get_scene_file_path(), NetServer::SCENE);
  EXPECT_TRUE(t.net->is_server());
  EXPECT_FALSE(t.net->launch_invite());
}

}  // namespace
