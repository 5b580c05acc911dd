// wss:// against a local TLS WebSocket server with a certificate made for the test.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <gtest/gtest.h>

#include "engine/net/tests/net_test_loop.h"
#include "engine/net/websocket_client.h"

namespace eng {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Type = TransportEvent::Type;

// A self-signed certificate for "localhost", as PEM texts.
struct TestCertificate {
  std::string certificate;
  std::string key;
};

// Runs an OpenSSL PEM writer against a memory buffer and returns the text. The data pointer refers
// to memory owned by the BIO, so the copy has to be made before BIO_free.
std::string to_pem(auto write) {
  BIO* bio = BIO_new(BIO_s_mem());
  write(bio);
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  // The memory is not zero-terminated, so the size has to be passed along.
  std::string out(data, static_cast<std::size_t>(size));
  BIO_free(bio);
  return out;
}

// Builds the certificate in memory with a fresh key on each call. All fields and extensions must
// be in place before the signature, which covers them.
TestCertificate make_certificate() {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* cert = X509_new();
  // Versions count from zero, so 2 stands for X.509 v3, the version that allows extensions.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  // Valid from an hour ago to an hour ahead, which leaves room for a small clock step during the
  // test.
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
  X509_set_pubkey(cert, key);
  // This pointer belongs to the certificate: the entry added through it changes the subject
  // directly, and it is not freed separately.
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
  // Subject and issuer are the same name, which together with signing by its own key makes the
  // certificate self-signed.
  X509_set_issuer_name(cert, name);
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  for (auto [nid, value] : {std::pair{NID_subject_alt_name, "DNS:localhost"},
                            std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    // The certificate takes a copy, so the extension is freed here in every round.
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
  }
  X509_sign(cert, key, EVP_sha256());
  TestCertificate out{to_pem([&](BIO* b) { PEM_write_bio_X509(b, cert); }), to_pem([&](BIO* b) {
                        PEM_write_bio_PrivateKey(b, key, nullptr, nullptr, 0, nullptr, nullptr);
                      })};
  X509_free(cert);
  EVP_PKEY_free(key);
  return out;
}

// Accepts TLS WebSocket connections on its own thread, records the server name the
// client asked for, and echoes every message.
class TlsEchoServer {
 public:
  // The socket listens before the constructor returns, so a client may dial port() immediately;
  // connections wait in the system's queue until the thread takes them.
  explicit TlsEchoServer(const TestCertificate& cert) {
    tls_.use_certificate_chain(asio::buffer(cert.certificate));
    tls_.use_private_key(asio::buffer(cert.key), asio::ssl::context::pem);
    acceptor_.open(tcp::v4());
    acceptor_.bind({asio::ip::make_address("127.0.0.1"), 0});
    acceptor_.listen();
    // An accept must be pending before the thread starts, since run() returns at once when there
    // is no work.
    accept();
    thread_ = std::thread([this] { io_.run(); });
  }
  ~TlsEchoServer() {
    // The handlers use the members, so the thread has to be stopped and joined before those are
    // destroyed.
    io_.stop();
    thread_.join();
  }
  std::uint16_t port() const { return acceptor_.local_endpoint().port(); }
  std::string server_name() {
    // The name is written on the server's thread and read on the test's, hence the lock and the
    // returned copy.
    const std::lock_guard lock(mutex_);
    return server_name_;
  }

 private:
  using Stream = websocket::stream<asio::ssl::stream<tcp::socket>>;

  // Each connection goes through TCP accept, TLS handshake and WebSocket accept. The handlers hold
  // the stream by shared pointer, so it lives as long as a step is pending and goes away when one
  // fails.
  void accept() {
    acceptor_.async_accept([this](beast::error_code ec, tcp::socket socket) {
      if (ec) return;
      auto ws = std::make_shared<Stream>(std::move(socket), tls_);
      ws->next_layer().async_handshake(
          asio::ssl::stream_base::server, [this, ws](beast::error_code ec) {
            if (ec) return;
            // The result is null if the client sent no server name; the recorded name then stays
            // as it was.
            if (const char* sni = SSL_get_servername(ws->next_layer().native_handle(),
                                                     TLSEXT_NAMETYPE_host_name)) {
              const std::lock_guard lock(mutex_);
              server_name_ = sni;
            }
            ws->async_accept([this, ws](beast::error_code ec) {
              if (!ec) echo(ws);
            });
          });
      // Accepting resumes while the handshake above is still under way, so a slow or failed client
      // does not hold up the next.
      accept();
    });
  }

  // Reads one message, writes it back and starts over. The next read begins only after the write
  // completes, so writes on a stream never overlap.
  void echo(const std::shared_ptr<Stream>& ws) {
    auto buffer = std::make_shared<beast::flat_buffer>();
    ws->async_read(*buffer, [ws, buffer, this](beast::error_code ec, std::size_t) {
      if (ec) return;
      // Beast sends text frames unless told otherwise.
      ws->binary(true);
      ws->async_write(buffer->data(), [ws, buffer, this](beast::error_code ec, std::size_t) {
        if (!ec) echo(ws);
      });
    });
  }

  // The acceptor is built on the io_context, so the context has to be declared before it.
  asio::io_context io_;
  asio::ssl::context tls_{asio::ssl::context::tls_server};
  tcp::acceptor acceptor_{io_};
  std::thread thread_;
  std::mutex mutex_;
  std::string server_name_;
};

class SecureWebSocket : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps test processes running side by side from sharing a file.
    ca_file_ = std::filesystem::temp_directory_path() /
               ("korvane-test-ca-" + std::to_string(::getpid()) + ".pem");
    std::ofstream(ca_file_) << cert_.certificate;
  }
  // The variable belongs to the whole process: left set, it would carry the trust over into a
  // later test.
  void TearDown() override {
    ::unsetenv("SSL_CERT_FILE");
    std::filesystem::remove(ca_file_);
  }
  // OpenSSL's default trust store is the system's unless SSL_CERT_FILE names another.
  void trust_test_certificate() { ::setenv("SSL_CERT_FILE", ca_file_.c_str(), 1); }

  // The server's constructor reads the certificate, so this member must come first.
  TestCertificate cert_ = make_certificate();
  TlsEchoServer server_{cert_};
  std::filesystem::path ca_file_;
};

TEST_F(SecureWebSocket, RefusesAServerTheSystemDoesNotTrust) {
  WebSocketClient client;
  test::TransportLoop loop;
  loop.add(client);
  // The host name matches the certificate here; what is missing is trust, since this test never
  // calls trust_test_certificate().
  ASSERT_TRUE(client.connect("wss://localhost:" + std::to_string(server_.port()) + "/"));
  ASSERT_TRUE(loop.run_until([&] { return loop.count(client, Type::CONNECTION_FAILED) == 1; }));
  EXPECT_NE(loop.first(client, Type::CONNECTION_FAILED)->reason.find("certificate verify failed"),
            std::string::npos)
      << loop.first(client, Type::CONNECTION_FAILED)->reason;
}

TEST_F(SecureWebSocket, ConnectsWithServerNameAndCarriesMessages) {
  // Set before the client exists, so it is in place whenever the trust store gets loaded.
  trust_test_certificate();
  WebSocketClient client;
  test::TransportLoop loop;
  loop.add(client);
  ASSERT_TRUE(client.connect("wss://localhost:" + std::to_string(server_.port()) + "/room"));
  ASSERT_TRUE(loop.run_until([&] { return loop.count(client, Type::CONNECTED) == 1; }))
      << (loop.first(client, Type::CONNECTION_FAILED)
              ? loop.first(client, Type::CONNECTION_FAILED)->reason
              : "");
  // The server records the name before it accepts the WebSocket, so it is there once the client
  // reports CONNECTED.
  EXPECT_EQ(server_.server_name(), "localhost");

  // The byte 250 never occurs in valid UTF-8, so this message could not pass as text.
  const std::vector<std::uint8_t> hello{1, 2, 3, 250};
  ASSERT_TRUE(client.send(SERVER_PEER_ID, hello));
  ASSERT_TRUE(loop.run_until([&] { return loop.count(client, Type::MESSAGE) == 1; }));
  EXPECT_EQ(loop.first(client, Type::MESSAGE)->data, hello);
}

TEST_F(SecureWebSocket, ChecksTheNameInTheCertificate) {
  trust_test_certificate();
  // A trusted certificate, but made for another name than the one dialled.
  WebSocketClient client;
  test::TransportLoop loop;
  loop.add(client);
  ASSERT_TRUE(client.connect("wss://127.0.0.1:" + std::to_string(server_.port()) + "/"));
  ASSERT_TRUE(loop.run_until([&] { return loop.count(client, Type::CONNECTION_FAILED) == 1; }));
  EXPECT_NE(loop.first(client, Type::CONNECTION_FAILED)->reason.find("certificate verify failed"),
            std::string::npos);
  EXPECT_EQ(server_.server_name(), "") << "no server name is sent for an address";
}

}  // namespace
}  // namespace eng
