#include "engine/net/websocket_client.h"

#include <charconv>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>

// The WebSocket address reader, shared by the desktop transport and the browser's.

namespace eng {

std::optional<WebSocketUrl> parse_websocket_url(std::string_view url) {
  WebSocketUrl out;
  if (url.starts_with("ws://")) {
    url.remove_prefix(5);
  } else if (url.starts_with("wss://")) {
    out.secure = true;
    url.remove_prefix(6);
  } else {
    return std::nullopt;
  }
  const std::size_t slash = url.find_first_of("/?");
  std::string_view authority = url.substr(0, slash);
  out.target = slash == std::string_view::npos ? "/" : std::string(url.substr(slash));
  if (out.target.front() == '?') out.target.insert(out.target.begin(), '/');

  std::string_view port_text;
  if (authority.starts_with('[')) {  // [IPv6]:port
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    out.host = std::string(authority.substr(1, close - 1));
    authority.remove_prefix(close + 1);
    if (!authority.empty()) {
      if (authority.front() != ':') return std::nullopt;
      port_text = authority.substr(1);
      if (port_text.empty()) return std::nullopt;
    }
    in6_addr address{};
    if (::inet_pton(AF_INET6, out.host.c_str(), &address) != 1) return std::nullopt;
  } else {
    // The first colon ends the host, so IPv6 without brackets fails: "fe80::1" leaves ":1" as port
    // text, which is no number.
    const std::size_t colon = authority.find(':');
    out.host = std::string(authority.substr(0, colon));
    if (colon != std::string_view::npos) {
      port_text = authority.substr(colon + 1);
      if (port_text.empty()) return std::nullopt;
    }
    for (const char c : out.host) {
      const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '.' || c == '_';
      if (!ok) return std::nullopt;
    }
  }
  if (out.host.empty()) return std::nullopt;

  out.port = out.secure ? 443 : 80;
  if (!port_text.empty()) {
    unsigned value = 0;
    const auto [end, ec] =
        std::from_chars(port_text.data(), port_text.data() + port_text.size(), value);
    // from_chars stops at the first non-digit, so "80a" fails the end check; 70000 fits an
    // unsigned and needs the range check.
    if (ec != std::errc() || end != port_text.data() + port_text.size() || value == 0 ||
        value > 65535) {
      return std::nullopt;
    }
    out.port = static_cast<std::uint16_t>(value);
  }
  // Blanks and non-ASCII bytes travel percent-encoded (an invite can name "/my game");
  // control characters would break the request line.
  std::string target;
  target.reserve(out.target.size());
  for (const char c : out.target) {
    // Where char is signed, bytes from 0x80 up would otherwise compare below the blank and be
    // refused.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < ' ' || byte == 0x7f) return std::nullopt;
    if (byte == ' ' || byte >= 0x80) {
      static constexpr char kHex[] = "0123456789ABCDEF";
      target += '%';
      target += kHex[byte >> 4];
      target += kHex[byte & 0xF];
    } else {
      // A percent sign passes unchanged, so text already encoded is not encoded twice.
      target += c;
    }
  }
  out.target = std::move(target);
  return out;
}

}  // namespace eng
