// Shared fixtures of the tree component tests: the form units, Qt SQL, a
// small self-referencing table in a SQLite file, and an event loop that
// waits for posted calls.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

#include "platform/ado/AdoConnection.h"
#include "platform/classes/Thread.h"
#include "platform/forms/Forms.h"
#include "tests/support/db/DbTestSupport.h"
#include "tests/support/threads/ThreadTestSupport.h"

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
