/*
 * Reads the populations of a .geo file into a Sample, scales their coordinates and decides whether
 * a search can use them. read_geographic_file adds a population even for a malformed line and
 * ignores the result of the scaling, so its return value tells only whether the file opened. A
 * caller therefore also has to look at format_error and then call check_sites, whose tolerance is
 * meant for scaled coordinates.
 */
#include "gui/geo_input.h"

#include <cmath>

#include "gui/groups.h"
#include "platform/input_text.h"
#include "platform/text_number.h"

void log_line(std::ostream* log, const char* text) {
  if (!log) return;
  *log << text << '\n';
  // Flushed per line, so the log is up to date even if the program stops abruptly.
  log->flush();
}

void TPopulation::set_group(TGroup* group) {
  group_ = group;
  // The index is stored beside the pointer, with -1 for no group. It is read at this moment, so a
  // group renumbered later needs another call.
  group_index_ = group ? group->group_index() : -1;
}

int Sample::add_population(double coord1, double coord2, const my_string& name, int number) {
  return Add(new TPopulation(coord1, coord2, name, number));
}

namespace {

// The whole field is one finite decimal number (blanks around it allowed).
bool finite_number(const std::string& field) {
  double v = 0;
  const std::size_t used = platform::parse_leading_double(field, v);
  if (used == 0 || !std::isfinite(v)) return false;
  // Text left after the number refuses the field: "12abc" fails, while "12 " and a trailing CR
  // pass.
  return field.find_first_not_of(" \r", used) == std::string::npos;
}

// What is wrong with a line of the .geo file, or empty.
std::string line_problem(bool has_tab, const my_string (&fields)[5]) {
  if (!has_tab) return "it holds no TAB";
  // Counting stops at the first empty field, so "1", "", "3", "4" count as one field. A fifth
  // field is not looked at.
  int count = 0;
  while (count < 4 && !fields[count].str().empty()) ++count;
  if (count < 4) return "it holds " + std::to_string(count) + (count == 1 ? " field" : " fields");
  for (int c = 0; c < 2; ++c)
    if (!finite_number(fields[2 + c].str()))
      return "coordinate " + std::to_string(c + 1) + " \"" + fields[2 + c].str() + "\" is not a finite number";
  return "";
}

}  // namespace

// format_error receives the first problem found and must come in empty, since existing text turns
// the line checks off. It may be null.
int Sample::read_geographic_file(const my_string& generic_name, std::ostream* log, std::string* format_error) {
  const my_string file_name = generic_name + ".geo";
  platform::InputText in;
  const bool opened = in.open(file_name.str());
  log_line(log, "\n\n---------------------------------");
  log_line(log, "Reading the geographic input file !");
  // Tested after the heading is logged, so the log shows the attempt even when the file cannot be
  // opened.
  if (!opened) return 0;
  my_string line;
  int accepted = 0;
  int line_number = 0;
  while (in) {
    line.read_line(in);
    ++line_number;
    // Lines of up to three characters are passed over as blank, but they have been counted, so
    // error messages give the line's position in the file.
    if (line.length() <= 3) continue;
    const bool has_tab = line.str().find('\t') != std::string::npos;
    my_string fields[5];
    for (my_string& f : fields) f = line.next_token('\t');
    if (format_error && format_error->empty()) {
      const std::string problem = line_problem(has_tab, fields);
      if (!problem.empty())
        *format_error = "Line " + std::to_string(line_number) + " of \"" + file_name.str() +
                        "\" does not read index TAB name TAB coordinate 1 TAB coordinate 2: " + problem + ".";
    }
    (void)platform::text_to_long(fields[0].str());
    const double c1 = platform::text_to_double(fields[2].str());
    const double c2 = platform::text_to_double(fields[3].str());
    (void)platform::text_to_long(fields[4].str());
    // The number is the population's position among the accepted lines, from 0; the index written
    // in the file is not used.
    add_population(c1, c2, fields[1], accepted);
    ++accepted;
  }
  in.close();
  // Has to wait for the last line, because the scale depends on the extremes of the whole list.
  normalise_coordinates(log);
  return 1;
}

int Sample::normalise_coordinates(std::ostream* log) {
  // Starting the bounds at 0 makes 0 part of each range: coordinates 10 and 20 scale to 0.5 and 1,
  // not to 0 and 1, and -10 and 10 scale to 0 and 1.
  double low1 = 0.0, high1 = 0.0, low2 = 0.0, high2 = 0.0;
  const int n = size();
  for (int i = 0; i < n; ++i) {
    const TPopulation* p = population(i);
    if (!(p->coordinate1() >= low1)) low1 = p->coordinate1();
    if (p->coordinate1() > high1) high1 = p->coordinate1();
    if (!(p->coordinate2() >= low2)) low2 = p->coordinate2();
    if (p->coordinate2() > high2) high2 = p->coordinate2();
  }
  // An empty range (a coordinate all 0) would divide by zero; such a coordinate is kept as is
  // and the caller refuses the input.
  const double range1 = high1 - low1, range2 = high2 - low2;
  const bool ok = range1 > 0.0 && range2 > 0.0;
  for (int i = 0; i < n; ++i) {
    TPopulation* p = population(i);
    // With -1e308 and 1e308 the range overflows to infinity and the upper value becomes inf / inf,
    // a nan that check_sites reports.
    const double v1 = range1 > 0.0 ? (p->coordinate1() - low1) / range1 : p->coordinate1();
    const double v2 = range2 > 0.0 ? (p->coordinate2() - low2) / range2 : p->coordinate2();
    p->set_coordinates(v1, v2);
  }
  if (log) {
    for (int i = 0; i < n; ++i) {
      const TPopulation* p = population(i);
      *log << p->name() << '\t' << p->coordinate1() << '\t' << p->coordinate2() << '\n';
      log->flush();
    }
  }
  return ok ? 1 : 0;
}

int Sample::check_sites(std::string& message) const {
  const int n = size();
  if (n < 3) {
    message = "At least three populations are needed, the geographic file gives " + std::to_string(n) + ".";
    return 0;
  }
  // Coordinates that span more than the range of a double scale to nan.
  for (int i = 0; i < n; ++i)
    for (int c = 1; c <= 2; ++c)
      if (!std::isfinite(c == 1 ? population(i)->coordinate1() : population(i)->coordinate2())) {
        message = "Coordinate " + std::to_string(c) + " of population \"" + population(i)->name().str() +
                  "\" cannot be scaled: the coordinates span more than the range of the numbers.";
        return 0;
      }
  // Comparing with the first population is enough to find a constant coordinate. The finite check
  // has to come before this, since a nan differs from everything and would count as variation.
  bool vary1 = false, vary2 = false;
  for (int i = 1; i < n; ++i) {
    vary1 = vary1 || population(i)->coordinate1() != population(0)->coordinate1();
    vary2 = vary2 || population(i)->coordinate2() != population(0)->coordinate2();
  }
  // When both coordinates are constant, the message names coordinate 1.
  if (!vary1 || !vary2) {
    message = std::string("All populations have the same coordinate ") + (vary1 ? "2" : "1") + ".";
    return 0;
  }
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j) {
      const TPopulation* a = population(i);
      const TPopulation* b = population(j);
      // Both differences must be below the tolerance, so populations sharing one coordinate pass.
      // On the scaled values 1e-5 is a fraction of the range: for a range of 1000 it is 0.01 in
      // the file's units.
      if (std::fabs(a->coordinate1() - b->coordinate1()) < 1e-5 && std::fabs(a->coordinate2() - b->coordinate2()) < 1e-5) {
        message = "Populations \"" + a->name().str() + "\" and \"" + b->name().str() + "\" share their coordinates.";
        return 0;
      }
    }
  // Removes text left from an earlier check, so an empty message goes with success.
  message.clear();
  return 1;
}
