// Console output of a test step.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "platform/console.h"

// The console picks its backend on first use: make that the redirected one,
// so captured bytes carry no escape sequences even when run from a terminal.
class RedirectedConsole : public testing::Environment {
 public:
  void SetUp() override {
    testing::internal::CaptureStdout();
    qplat::console_open();
    testing::internal::GetCapturedStdout();
  }
};
inline testing::Environment* const kRedirectedConsole =
    testing::AddGlobalTestEnvironment(new RedirectedConsole);

template <typename F>
std::string captured(F f) {
  qplat::console_flush();
  testing::internal::CaptureStdout();
  f();
  qplat::console_flush();
  return testing::internal::GetCapturedStdout();
}
