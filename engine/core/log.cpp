/*
 * Turns each message into one console line or records it in the live captures. The level helpers
 * funnel into log_message, which appends the entry to the registered LogCapture objects and then
 * decides whether to print. A LogCapture registers itself when constructed and removes itself when
 * destroyed. Its readers take the same mutex as log_message, so reading and recording never
 * overlap.
 */
#include "engine/core/log.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace eng {

namespace {

// The function-local static is built on first use, so a message logged during another file's
// static initialisation still finds a working mutex.
std::mutex& log_mutex() {
  static std::mutex m;
  return m;
}

// Live captures, innermost last; guarded by log_mutex().
std::vector<LogCapture*>& captures() {
  static std::vector<LogCapture*> list;
  return list;
}

const char* prefix(LogLevel level) {
  switch (level) {
    case LogLevel::ERROR:
      return "ERROR: ";
    case LogLevel::WARNING:
      return "WARNING: ";
    case LogLevel::INFO:
      return "INFO: ";
    case LogLevel::PRINT:
      return "";
  }
  return "";
}

}  // namespace

void log_message(LogLevel level, std::string_view message) {
  // The mutex is not recursive: nothing under this lock may log or call a LogCapture method, so
  // entries_ is appended to directly.
  std::lock_guard lock(log_mutex());
  // With no capture alive the message prints; otherwise one echoing capture is enough, even if a
  // silent one is nested inside it.
  bool echo = captures().empty();
  for (LogCapture* capture : captures()) {
    capture->entries_.push_back({level, std::string(message)});
    echo = echo || capture->echo_;
  }
  if (!echo) return;
  std::FILE* out = level == LogLevel::PRINT ? stdout : stderr;
  std::string line = prefix(level);
  line.append(message);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), out);
  std::fflush(out);
}

void log_error(std::string_view message) { log_message(LogLevel::ERROR, message); }
void log_warning(std::string_view message) { log_message(LogLevel::WARNING, message); }
void log_info(std::string_view message) { log_message(LogLevel::INFO, message); }
void print_line(std::string_view message) { log_message(LogLevel::PRINT, message); }

LogCapture::LogCapture(bool echo) : echo_(echo) {
  std::lock_guard lock(log_mutex());
  captures().push_back(this);
}

LogCapture::~LogCapture() {
  std::lock_guard lock(log_mutex());
  auto& list = captures();
  // Removal goes by address, so captures may end in any order.
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

// The copy is made under the lock, so the caller can walk it while other threads go on logging.
std::vector<LogEntry> LogCapture::entries() const {
  std::lock_guard lock(log_mutex());
  return entries_;
}

std::vector<std::string> LogCapture::texts(LogLevel level) const {
  std::lock_guard lock(log_mutex());
  std::vector<std::string> out;
  for (const LogEntry& e : entries_) {
    if (e.level == level) out.push_back(e.text);
  }
  return out;
}

std::size_t LogCapture::count(LogLevel level) const {
  std::lock_guard lock(log_mutex());
  return static_cast<std::size_t>(std::count_if(
      entries_.begin(), entries_.end(), [&](const LogEntry& e) { return e.level == level; }));
}

bool LogCapture::contains(LogLevel level, std::string_view text) const {
  std::lock_guard lock(log_mutex());
  return std::any_of(entries_.begin(), entries_.end(),
                     [&](const LogEntry& e) { return e.level == level && e.text == text; });
}

bool LogCapture::contains_fragment(LogLevel level, std::string_view fragment) const {
  std::lock_guard lock(log_mutex());
  return std::any_of(entries_.begin(), entries_.end(), [&](const LogEntry& e) {
    return e.level == level && e.text.find(fragment) != std::string::npos;
  });
}

void LogCapture::clear() {
  std::lock_guard lock(log_mutex());
  entries_.clear();
}

}  // namespace eng
