#pragma once
// The steps that the blocks of the per-sample drivers share, with the state of one driver call:
// the data-check and polymorphism flags and the one start time of every timing.
#include <cfloat>
#include <cmath>
#include <ostream>
#include <string>

#include "platform/format.h"

class PopGenetics;
class settings;

class DriverSteps {
public:
  DriverSteps(PopGenetics& p, settings& s, std::ostream& out, std::ostream& log);

  // CurrentTask := text, then the progress message.
  void announce(const char* text);
  // "=" rule of width W, "== title : (sample)", rule, empty line.
  void banner(const char* title, int W);
  // check_data once per call; k tabs before "Data are ok after check".
  void check_step(int k);
  // evaluate_polymorphism once per call, timed: k tabs before the announcement, m before "done !".
  void examination_step(int k, int m);
  void set_start();
  // m tabs, "done ! (", milliseconds since the start time, " ms)".
  void elapsed(int m);

  PopGenetics& pop;
  settings& s;
  std::ostream& out;
  std::ostream& log;
  bool checked = false;
  bool examined = false;
  long start = 0;
};

std::string tabs(int k);

// Writes v in the format f, or the "not computed" text in its field when v is not finite or is
// the float maximum that stands for a value that could not be computed.
inline void put_value(std::ostream& out, const fmt::F& f, double v) {
  out << f;
  if (std::isfinite(v) && std::fabs(v) < FLT_MAX)
    out << v;
  else
    out << fmt::kNotComputed;
}
