#pragma once
// The sampled populations as points on the map, read from the geographic file G".geo".
#include <ostream>
#include <string>

#include "gui/arrays.h"
#include "gui/my_string.h"

class TGroup;
class TPopulation;
struct TSegment;

// One neighbour: the segment that separates the two populations and the other population.
struct TPopAndSeg {
  TSegment* segment = nullptr;
  TPopulation* neighbour = nullptr;
};

class TPopulation {
public:
  TPopulation(double coord1, double coord2, const my_string& name, int number)
      : coord1_(coord1), coord2_(coord2), name_(name), number_(number), neighbours_(3, 10) {}

  double coordinate1() const { return coord1_; }
  double coordinate2() const { return coord2_; }
  int group_index() const { return group_index_; }
  const my_string& name() const { return name_; }
  int number() const { return number_; }
  int gene_copies() const { return gene_copies_; }
  double ssdwp() const { return ssdwp_; }
  MY_TIArrayAsVector<TPopAndSeg>& neighbours() { return neighbours_; }
  int neighbour_count() const { return neighbour_count_; }
  void set_neighbour_count(int n) { neighbour_count_ = n; }
  TGroup* group() const { return group_; }

  void set_gene_copies(int n) { gene_copies_ = n; }
  void set_ssdwp(double w) { ssdwp_ = w; }
  // Also leaves the population without a group.
  void set_coordinates(double coord1, double coord2) {
    coord1_ = coord1;
    coord2_ = coord2;
    group_index_ = -1;
    group_ = nullptr;
  }
  // Also clears the group pointer.
  void set_group_index(int g) {
    group_index_ = g;
    group_ = nullptr;
  }
  // Group pointer and its index; a null group sets the index to -1.
  void set_group(TGroup* group);
  // Depth-first spread of this population's group over ungrouped neighbours while count < limit.
  void spread_group(int limit, int& count);

private:
  double coord1_;
  double coord2_;
  int group_index_ = -1;
  my_string name_;
  int neighbour_count_ = 0;
  int number_;
  int gene_copies_ = 0;
  double ssdwp_ = 0.0;
  MY_TIArrayAsVector<TPopAndSeg> neighbours_;
  TGroup* group_ = nullptr;
};

// The owning population list, in the order of the .geo file.
class Sample : public MY_TIArrayAsVector<TPopulation> {
public:
  Sample() : MY_TIArrayAsVector<TPopulation>(10, 10) {}

  // Reads generic_name".geo", normalises the coordinates and logs to log (which may be null).
  // A file that cannot be opened leaves the list empty; returns 0 then, else 1. The first line
  // that is not index TAB name TAB coordinate 1 TAB coordinate 2 (two finite numbers) is named
  // in format_error, when given; the reading goes on as for any line.
  int read_geographic_file(const my_string& generic_name, std::ostream* log, std::string* format_error = nullptr);
  int add_population(double coord1, double coord2, const my_string& name, int number);
  // Rescales each coordinate into [0, 1] over bounds that start at 0 and logs one line per
  // population. A coordinate whose range is empty is left unscaled; returns 0 then, else 1.
  int normalise_coordinates(std::ostream* log);

  // Whether the rescaled sites can carry a search: at least three populations, each
  // coordinate not the same everywhere, no two populations within 1e-5 in both coordinates.
  // Returns 1, or 0 with the reason in message.
  int check_sites(std::string& message) const;

  int size() const { return GetItemsInContainer(); }
  TPopulation* population(int i) const { return at(i); }
};

// Log line with its line end and a flush; nothing when log is null.
void log_line(std::ostream* log, const char* text);
