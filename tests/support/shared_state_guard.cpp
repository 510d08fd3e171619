// Every unit test must leave the process's shared state as it found it: the engine's progress
// stream, the result echo, the log and the report counters of the error object, the number of
// row threads, the working directory and the installed engine variant. A listener compares them before and after each test; a test that
// changed one fails, and the state is put back so that the tests after it run as they would
// alone (the whole binary runs as one process in CI).
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <system_error>

#include "engine/between/engine_variant.h"
#include "engine/core/errors.h"
#include "engine/core/row_threads.h"

namespace {

struct SharedState {
  std::ostream* progress = nullptr;
  std::ostream* echo = nullptr;
  bool logging = false;
  int failures = 0;
  int threads = 0;
  std::filesystem::path directory;
  const EngineVariant* variant = nullptr;

  static SharedState now() {
    std::error_code ec;
    return {_ZOS_, E.echo, E.logging(), Errors::failure_count(), row_threads(), std::filesystem::current_path(ec),
            &current_variant()};
  }
};

class SharedStateGuard : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { before_ = SharedState::now(); }

  void OnTestEnd(const ::testing::TestInfo&) override {
    const SharedState after = SharedState::now();
    EXPECT_EQ(after.progress, before_.progress) << "the test left the progress stream (_ZOS_) changed";
    EXPECT_EQ(after.echo, before_.echo) << "the test left the result echo (E.echo) changed";
    EXPECT_EQ(after.logging, before_.logging) << "the test left the error log open or closed";
    EXPECT_EQ(after.failures, before_.failures) << "the test left reports counted (E.reset_for_tests())";
    EXPECT_EQ(after.threads, before_.threads) << "the test left another number of row threads set";
    EXPECT_EQ(after.directory, before_.directory) << "the test left the working directory changed";
    EXPECT_EQ(after.variant, before_.variant) << "the test left another engine variant installed";
    _ZOS_ = before_.progress;
    E.echo = before_.echo;
    if ((after.logging && !before_.logging) || after.failures != before_.failures) E.reset_for_tests();
    if (after.threads != before_.threads) set_row_threads(0);
    std::error_code ec;
    if (after.directory != before_.directory) std::filesystem::current_path(before_.directory, ec);
    if (after.variant != before_.variant) install_variant(*before_.variant);
  }

  SharedState before_;
};

const bool installed = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new SharedStateGuard);
  return true;
}();

}  // namespace
