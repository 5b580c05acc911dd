#pragma once
// Logging for the engine and the game. Messages are UTF-8 text; every call is thread-safe.
//
//   log_error("MapLoader: путь к карте не задан.");    // stderr, "ERROR: " prefix
//   log_warning(eng::sprintf("PlayerProfile: ...: %s", why));  // stderr, "WARNING: "
//   log_info("...");                                    // stderr, "INFO: "
//   print_line("Сервер запущен ...");                   // stdout as is (server progress)
//
// Each message is one line (a trailing newline is added); output is flushed per message so
// a piped server log is current.
//
// Tests capture messages with a LogCapture: while it lives it records every message of
// every thread as (level, text) and, unless asked to echo, keeps them off the console.
//
//   LogCapture logs;
//   run_something();
//   EXPECT_TRUE(logs.contains(LogLevel::WARNING, "PlayerProfile: не удалось ..."));

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace eng {

enum class LogLevel { ERROR, WARNING, INFO, PRINT };

void log_error(std::string_view message);
void log_warning(std::string_view message);
void log_info(std::string_view message);
void print_line(std::string_view message);
void log_message(LogLevel level, std::string_view message);

struct LogEntry {
  LogLevel level;
  std::string text;
  bool operator==(const LogEntry&) const = default;
};

class LogCapture {
 public:
  explicit LogCapture(bool echo = false);
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<LogEntry> entries() const;
  std::vector<std::string> texts(LogLevel level) const;
  // Number of messages of a level.
  std::size_t count(LogLevel level) const;
  // Whether a message of the level equals text exactly.
  bool contains(LogLevel level, std::string_view text) const;
  // Whether a message of the level contains fragment.
  bool contains_fragment(LogLevel level, std::string_view fragment) const;
  void clear();

 private:
  friend void log_message(LogLevel, std::string_view);
  bool echo_;
  std::vector<LogEntry> entries_;  // guarded by the log's mutex
};

}  // namespace eng
