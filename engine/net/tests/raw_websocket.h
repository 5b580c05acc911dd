#pragma once

// Hand-made WebSocket peers for tests that must misbehave: a raw client that writes any frames
// it likes to a server, and a raw server that floods a client. Plain blocking sockets on
// 127.0.0.1; nothing of the transport under test is used.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace eng::test {

enum class Opcode : std::uint8_t {
  CONTINUATION = 0x0,
  TEXT = 0x1,
  BINARY = 0x2,
  CLOSE = 0x8,
  PING = 0x9,
  PONG = 0xA
};

// One frame as it travels; a client's frames are masked (with a zero key, so the payload
// reads the same).
inline std::string ws_frame(Opcode op, bool fin, std::string_view payload, bool masked) {
  std::string out;
  out += static_cast<char>((fin ? 0x80 : 0) | static_cast<int>(op));
  const char mask_bit = masked ? static_cast<char>(0x80) : 0;
  const std::size_t n = payload.size();
  if (n < 126) {
    out += static_cast<char>(mask_bit | static_cast<char>(n));
  } else if (n <= 0xFFFF) {
    out += static_cast<char>(mask_bit | 126);
    out += static_cast<char>(n >> 8);
    out += static_cast<char>(n & 0xFF);
  } else {
    out += static_cast<char>(mask_bit | 127);
    for (int shift = 56; shift >= 0; shift -= 8) out += static_cast<char>((n >> shift) & 0xFF);
  }
  if (masked) out.append(4, '\0');
  out += payload;
  return out;
}

// A close frame with a code and a reason (the reason's bytes as given).
inline std::string ws_close_frame(int code, std::string_view reason, bool masked) {
  std::string payload;
  payload += static_cast<char>(code >> 8);
  payload += static_cast<char>(code & 0xFF);
  payload += reason;
  return ws_frame(Opcode::CLOSE, true, payload, masked);
}

// A plain TCP connection to `to`:port, from the local address `from` when given.
inline int tcp_connect(std::uint16_t port, const char* from = nullptr,
                       const char* to = "127.0.0.1") {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (from) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, from, &local.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
      ::close(fd);
      return -1;
    }
  }
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  ::inet_pton(AF_INET, to, &addr.sin_addr);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

inline bool send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Appends what is readable now, without waiting; false once the other end has closed.
inline bool read_available(int fd, std::string& into) {
  char chunk[4096];
  for (;;) {
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
    if (n > 0) {
      into.append(chunk, static_cast<std::size_t>(n));
      continue;
    }
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
}

inline std::string upgrade_request(std::string_view key = "dGhlIHNhbXBsZSBub25jZQ==") {
  return "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
         "Sec-WebSocket-Key: " +
         std::string(key) + "\r\nSec-WebSocket-Version: 13\r\n\r\n";
}

inline std::string accept_key(std::string_view key) {
  const std::string text = std::string(key) + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
  unsigned char digest[SHA_DIGEST_LENGTH];
  SHA1(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
  unsigned char out[64] = {};
  const int n = EVP_EncodeBlock(out, digest, SHA_DIGEST_LENGTH);
  return std::string(reinterpret_cast<char*>(out), static_cast<std::size_t>(n));
}

// The first close frame among a server's unmasked frames: its code, or nothing yet.
inline std::optional<int> find_close_code(std::string_view frames) {
  while (frames.size() >= 2) {
    const auto op = static_cast<std::uint8_t>(frames[0]) & 0x0F;
    std::size_t len = static_cast<std::uint8_t>(frames[1]) & 0x7F;
    std::size_t header = 2;
    if (len == 126) {
      if (frames.size() < 4) return std::nullopt;
      len = (static_cast<std::uint8_t>(frames[2]) << 8) | static_cast<std::uint8_t>(frames[3]);
      header = 4;
    } else if (len == 127) {
      return std::nullopt;  // never sent to our raw peers
    }
    if (frames.size() < header + len) return std::nullopt;
    if (op == static_cast<int>(Opcode::CLOSE) && len >= 2) {
      return (static_cast<std::uint8_t>(frames[header]) << 8) |
             static_cast<std::uint8_t>(frames[header + 1]);
    }
    frames.remove_prefix(header + len);
  }
  return std::nullopt;
}

}  // namespace eng::test
