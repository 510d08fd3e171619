// Clocks and calendar texts.
#include "platform/clock.h"

#include <chrono>
#include <thread>

namespace platform {
namespace {

std::chrono::steady_clock::time_point process_start() {
  // Set once, by whichever call comes first, so a clock_ms() call from another file's static
  // initialiser still finds a valid start.
  static const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  return start;
}

// Takes the start point during static initialisation rather than at the first reading.
const auto kStartAtLoad = process_start();

}  // namespace

long clock_ms() {
  const auto elapsed = std::chrono::steady_clock::now() - process_start();
  const long ms = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
  // The cast drops fractions: 0.4 ms gives 0 and is raised to 1, while 1.9 ms also gives 1.
  return ms < 1 ? 1 : ms;
}

void pause_ms(long ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::time_t calendar_seconds() { return std::time(nullptr); }

// Follows the system clock, which can be set back, so differences between readings may be
// negative, unlike those of clock_ms().
long long calendar_ms() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  return static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count());
}

std::string local_time_text(const char* format) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buffer[128];
  // Text over 127 characters does not fit with its terminator: strftime then returns 0 and the
  // result is empty.
  const std::size_t n = std::strftime(buffer, sizeof buffer, format, &local);
  return std::string(buffer, n);
}

std::string date_text() { return local_time_text("%d/%m/%Y at %H:%M:%S"); }

}  // namespace platform
