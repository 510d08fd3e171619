#pragma once
// The engine's progress stream (_ZOS_) pointed at a stream of the test for the lifetime of the
// object; the stream it pointed at before is restored on destruction.
#include <ostream>

#include "engine/core/errors.h"

namespace testsupport {

class ProgressTo {
public:
  explicit ProgressTo(std::ostream& stream) : previous_(_ZOS_) { _ZOS_ = &stream; }
  ~ProgressTo() { _ZOS_ = previous_; }
  ProgressTo(const ProgressTo&) = delete;
  ProgressTo& operator=(const ProgressTo&) = delete;

private:
  std::ostream* previous_;
};

}  // namespace testsupport
