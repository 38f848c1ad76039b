// Shared fixtures of the tree component tests: the form units, Qt SQL, a
// small self-referencing table in a SQLite file, and an event loop that
// waits for posted calls.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/ado/AdoConnection.h"
#include "platform/classes/Thread.h"
#include "platform/forms/Forms.h"
#include "tests/support/db/DbTestSupport.h"

// Services whose event loop waits (with a deadline) for posted calls.
class TWaitingServices final : public TApplicationServices {
public:
  void ProcessMessages() override;
  bool HandleMessage() override;
  void Post(std::function<void()> call) override;
  // Waits until something is posted, without running it.
  bool WaitForPost();
  int MessageBox(const std::string&, const std::string&, int) override { return IDOK; }
  void ShowException(const std::string&) override {}
  bool ExecuteSaveDialog(TSaveDialog*) override { return false; }
  bool SelectDirectory(const std::string&, std::string&) override { return false; }

private:
  std::mutex FMutex;
  std::condition_variable FPosted;
  std::deque<std::function<void()>> FQueue;
};

// Runs the application's event loop until PRED holds; false after the deadline.
bool ServeUntil(const std::function<bool()>& pred, std::chrono::seconds limit = std::chrono::seconds(20));

// A tree of units: id, pid, name, leaf flag ('1' marks a leaf).
//   0 ─ 1 华东 ─ 11 上海 (leaf), 12 江苏 ─ 121 南京 (leaf)
//     └ 2 华北 ─ 21 北京 (leaf)
//     └ 3 O'Brien (leaf column empty, no children)
class ComponentsTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;
  TTempDir FDir;
  TWaitingServices FServices;
  TADOConnection* FConn = nullptr;
};
