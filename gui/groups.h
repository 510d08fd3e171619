#pragma once
// Groups of populations and the frontiers between two groups.
#include <vector>

#include "gui/arrays.h"
#include "gui/geo_input.h"
#include "gui/voronoi.h"

// A group: points at populations of the population list, never owns them.
class TGroup : public MY_TIArrayAsVector<TPopulation> {
public:
  TGroup() : MY_TIArrayAsVector<TPopulation>(10, 10) { OwnsElements(0); }

  // Appends the population and makes this its group.
  void add_population(TPopulation* p);
  // The seed joins, then spreads depth-first over the neighbour graph up to limit members.
  void seed_and_spread(int limit, TPopulation* seed);
  // Empties the list and adds again, in population order, every population of populations
  // whose group index is this group's index.
  void rebuild(Sample& populations);
  // What rebuild gives when p leaves the group and nothing else changed: the other members in
  // population order (by number), without a pass over the population list.
  void remove_population(const TPopulation* p);

  int member_count() const { return member_count_; }
  void set_member_count(int n) { member_count_ = n; }
  int group_index() const { return group_index_; }
  void set_group_index(int g) { group_index_ = g; }

private:
  int member_count_ = 0;
  int group_index_ = -1;
  int ordered_ = 0;  // the first ordered_ members are in population order
  std::vector<int> numbers_;  // the members' numbers, in list order, for remove_population
};

// The segments whose two populations lie one in group j, one in group k (j > k).
class TGeneticFrontier : public MY_TIArrayAsVector<TSegment> {
public:
  TGeneticFrontier() : MY_TIArrayAsVector<TSegment>(10, 10) { OwnsElements(0); }

  void set_groups(int j, int k) {
    group_j_ = j;
    group_k_ = k;
  }
  int group_j() const { return group_j_; }
  int group_k() const { return group_k_; }
  int add_segment(TSegment* s) { return Add(s); }
  int insert_segment(int pos, TSegment* s) { return Insert(pos, s); }
  void remove_segment(int pos) { Detach(pos); }
  int segment_count() const { return GetItemsInContainer(); }

private:
  int group_j_ = -1;
  int group_k_ = -1;
};
