#pragma once
// The fixture of the exact-test and EM tests.
#include <gtest/gtest.h>

#include <sstream>

#include "engine/core/errors.h"
#include "engine/core/settings.h"
#include "tests/support/progress_stream.h"
#include "tests/support/test_support.h"
#include "tests/within/exact_test_util.h"

namespace exacttest {

// A temporary working directory, the log and the result stream, and seeds -1, -2, ...
class Fixture : public ::testing::Test {
protected:
  testsupport::TempDir dir;
  std::ostringstream result, log_stream;
  testsupport::ProgressTo progress{log_stream};
  settings s;
  void SetUp() override {
    E.reset_for_tests();
    E.init_log_file("Zorvan.log");
    s.ResultStream = &result;
    s.LinkedLociFile = "ld_dis.xl";
    fix_seeds();
  }
  void TearDown() override {
    release_seeds();
    E.reset_for_tests();
  }
};

}  // namespace exacttest
