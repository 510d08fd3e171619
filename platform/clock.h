#pragma once
// Clocks and calendar texts.
#include <ctime>
#include <string>

namespace platform {

// Milliseconds of a steady clock counted from process start; never below 1.
long clock_ms();

// Suspends the calling thread for that many milliseconds (nothing for 0 or less).
void pause_ms(long ms);

// Calendar time in whole seconds.
std::time_t calendar_seconds();

// Calendar time in milliseconds since the epoch.
long long calendar_ms();

// Local calendar time through strftime with that format.
std::string local_time_text(const char* format);

// "dd/mm/yyyy at HH:MM:SS" of the local calendar time.
std::string date_text();

}  // namespace platform
