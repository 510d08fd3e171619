/*
 * Writes the banners, progress messages and timings of one driver call, and lets its blocks ask
 * for the data check and the polymorphism examination without repeating them. Two flags, which the
 * driver's pre-pass may also set, remember what has been done. All timings share one start time,
 * so a step must restart it before its own work.
 */
#include "engine/within/driver_steps.h"

#include "engine/core/settings.h"
#include "engine/within/popgenetics.h"
#include "platform/clock.h"

std::string tabs(int k) { return std::string(static_cast<std::size_t>(k < 0 ? 0 : k), '\t'); }

DriverSteps::DriverSteps(PopGenetics& p, settings& settings_, std::ostream& out_, std::ostream& log_)
    : pop(p), s(settings_), out(out_), log(log_), start(platform::clock_ms()) {}

void DriverSteps::announce(const char* text) {
  s.CurrentTask = text;
  s.print_message();
}

void DriverSteps::banner(const char* title, int W) {
  const std::string rule(static_cast<std::size_t>(W), '=');
  out << "\n" << rule << "\n== " << title << " : (" << pop.name << ")\n" << rule << "\n\n";
}

void DriverSteps::check_step(int k) {
  // A result of 0 also sets the flag: the check is not repeated, and only the line in the log is
  // missing.
  if (!checked && pop.check_data() != 0) log << tabs(k) << "Data are ok after check \n";
  checked = true;
}

void DriverSteps::examination_step(int k, int m) {
  if (examined) return;
  log << tabs(k) << "Examining mutation occurrence pattern ...\n";
  set_start();
  pop.evaluate_polymorphism(s);
  examined = true;
  elapsed(m);
}

void DriverSteps::set_start() { start = platform::clock_ms(); }

void DriverSteps::elapsed(int m) { log << tabs(m) << "done ! (" << platform::clock_ms() - start << " ms)\n"; }
