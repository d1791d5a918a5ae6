// A whole interpreter for the expression tests: verbose output off so that
// reports do not mix into compared output.
#pragma once
#include "interp_fixture.h"

class ExprFixture : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    vormaVerbose = 0;
  }
};
