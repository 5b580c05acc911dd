/*
 * Checks that a LogCapture collects what the log functions emit while it is in scope, with level,
 * text and order, when captures are nested and when several threads write. The capture has to
 * exist before the first message, because the assertions read back only what it gathered.
 */
#include "engine/core/log.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace eng {
namespace {

TEST(Log, CaptureRecordsLevelsAndTextsInOrder) {
  LogCapture logs;
  log_error("MapLoader: путь к карте не задан.");
  log_warning("предупреждение");
  log_info("сведения");
  print_line("Сервер запущен");
  const std::vector<LogEntry> expected = {
      {LogLevel::ERROR, "MapLoader: путь к карте не задан."},
      {LogLevel::WARNING, "предупреждение"},
      {LogLevel::INFO, "сведения"},
      {LogLevel::PRINT, "Сервер запущен"},
  };
  EXPECT_EQ(logs.entries(), expected);
  EXPECT_TRUE(logs.contains(LogLevel::ERROR, "MapLoader: путь к карте не задан."));
  EXPECT_FALSE(logs.contains(LogLevel::WARNING, "MapLoader: путь к карте не задан."));
  EXPECT_TRUE(logs.contains_fragment(LogLevel::PRINT, "запущен"));
  logs.clear();
  EXPECT_TRUE(logs.entries().empty());
}

TEST(Log, NestedCapturesBothSeeMessagesAndEndCleanly) {
  LogCapture outer;
  {
    LogCapture inner;
    log_warning("один");
    EXPECT_EQ(inner.count(LogLevel::WARNING), 1u);
  }
  // The inner capture has ended here, so this message shows that its end leaves the outer one
  // recording.
  log_warning("два");
  EXPECT_EQ(outer.texts(LogLevel::WARNING), (std::vector<std::string>{"один", "два"}));
}

TEST(Log, MessagesFromManyThreadsAreAllKept) {
  LogCapture logs;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([] {
      for (int i = 0; i < 250; ++i) log_info("строка");
    });
  }
  // Joining before counting makes the total final: 4 threads times 250 messages is 1000.
  for (auto& th : threads) th.join();
  EXPECT_EQ(logs.count(LogLevel::INFO), 1000u);
}

}  // namespace
}  // namespace eng
