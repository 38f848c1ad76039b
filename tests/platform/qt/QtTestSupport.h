// Shared set-up of the Qt realisation tests: the model's units and the Qt
// realisation with its services, once per test binary; waiting on events.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTest>
#include <functional>

#include "platform/classes/FormLoader.h"
#include "platform/forms/Forms.h"
#include "platform/qt/QtPlatform.h"

class TQtEnvironment : public ::testing::Environment {
public:
  void SetUp() override
  {
    FormsInitialization();
    QtInitialization(true);
  }
  void TearDown() override
  {
    QtFinalization();
    FormsFinalization();
    ClassesFinalization();
  }
};

// Runs the event loop until PRED holds; false after the deadline.
inline bool WaitUntil(const std::function<bool()>& pred, int ms = 5000)
{
  QDeadlineTimer deadline(ms);
  while (!pred()) {
    if (deadline.hasExpired()) return false;
    QTest::qWait(5);
  }
  return true;
}

// Lets every queued call and posted event run (including deferred deletes).
inline void Drain()
{
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
}
