#pragma once
// The search object of one click: the neighbour graph, the groupings, the frontiers between
// groups, the moves across them and the F_CT calculator.
#include <memory>
#include <string>
#include <vector>

#include "gui/amova_fct.h"
#include "gui/arrays.h"
#include "gui/geo_input.h"
#include "gui/groups.h"
#include "gui/voronoi.h"

class TFrontier {
public:
  TFrontier(Sample* populations, int nb_groups);
  ~TFrontier();
  TFrontier(const TFrontier&) = delete;
  TFrontier& operator=(const TFrontier&) = delete;

  // Gives the diagram the population and segment lists and builds the neighbour graph.
  // Returns 0 (with the diagram's failure message) when the graph is not usable.
  int build_graph();

  // The search of one click: neighbour graph, first engine run, annealing processes, final
  // structure, final engine run and map. 0 with a message when the search cannot go on.
  int run(std::string& message);
  int search_structure(std::string& message);
  void annealing_process();
  int run_first_engine(std::string& message);
  // Why the first engine run's sums cannot rank groupings; empty when they can.
  std::string unusable_sums();
  int write_final_structure(std::string& message);
  int run_final_engine(const char* file_name, std::string& message);
  int draw_result_map();

  void build_neighbour_lists();
  // A new grouping: group 0 grown from a random seed, groups 1 .. K-1 one population each.
  // Returns 1 when every group got a population, 0 when one stayed empty.
  int initial_grouping();
  // The first call after initial_grouping walks every segment; later calls follow the moves
  // made since by random_move and undo_move, changing only the segments of the populations that
  // moved. Either way the frontiers, their order and their segments' order are those of a walk
  // of the segment list per pair of groups.
  void build_frontiers();
  // Draws moves until a valid one is found and makes it. Returns 0, moving nothing, when no
  // frontier segment offers a valid move.
  int random_move();
  void undo_move();
  // True when some frontier segment has a side that may move.
  bool move_possible() const;

  double full_fct();
  double incremental_fct() { return calculator_.update_fct_for_move(*this); }
  void commit_move() { calculator_.commit_fct_move(*this); }

  Sample* populations() const { return populations_; }
  int nb_groups() const { return nb_groups_; }
  TGroup* current_groups() const { return current_groups_.get(); }
  TGroup* best_groups() const { return best_groups_.get(); }
  void set_best_groups(std::unique_ptr<TGroup[]> groups) { best_groups_ = std::move(groups); }
  std::unique_ptr<TGroup[]> release_current_groups() { return std::move(current_groups_); }
  MY_TIArrayAsVector<TSegment>& segments() { return segments_; }
  voronoi& diagram() { return diagram_; }
  TAmovaFCT& calculator() { return calculator_; }
  MY_TIArrayAsVector<TGeneticFrontier>& frontiers() { return frontiers_; }

  bool best_fct_set() const { return best_fct_set_; }
  double best_fct() const { return best_fct_; }
  void set_best_fct(double f) {
    best_fct_ = f;
    best_fct_set_ = true;
  }

  TPopulation* mover() const { return mover_; }
  TSegment* chosen_segment() const { return chosen_segment_; }
  TGeneticFrontier* chosen_frontier() const { return chosen_frontier_; }
  TGroup* source_group() const { return source_; }
  TGroup* target_group() const { return target_; }

  // The random stream's argument: 1 continues the stream.
  long* random_seed() { return &idum_; }

private:
  Sample* populations_;
  int nb_groups_;
  std::unique_ptr<TGroup[]> current_groups_;
  std::unique_ptr<TGroup[]> best_groups_;
  MY_TIArrayAsVector<TSegment> segments_;
  voronoi diagram_;
  double best_fct_ = 0.0;
  bool best_fct_set_ = false;
  TAmovaFCT calculator_;
  TPopulation* mover_ = nullptr;
  TSegment* chosen_segment_ = nullptr;
  TGeneticFrontier* chosen_frontier_ = nullptr;
  TGroup* source_ = nullptr;
  TGroup* target_ = nullptr;
  // Full walk of the segments into the frontiers.
  void walk_frontiers();
  // The frontier list: the non-empty frontiers in pair order.
  void list_frontiers();
  // One segment of p leaves the frontier of (g_old, its other side) and joins that of (g_new, ...).
  void shift_segment(int segment, int p, int g_old, int g_new);
  // True, without a pass over the frontier segments, when the frontiers are those of the
  // current grouping and some frontier has a side that may move.
  bool quick_move_possible(bool& known) const;

  MY_TIArrayAsVector<TGeneticFrontier> frontiers_;  // points into pair_frontiers_
  // Per pair of groups (j, k), j > k, at j (j - 1) / 2 + k: its frontier and the positions of its
  // segments in the segment list, increasing.
  std::vector<std::unique_ptr<TGeneticFrontier>> pair_frontiers_;
  std::vector<std::vector<int>> pair_positions_;
  std::vector<std::vector<int>> incident_;  // per population the positions of its segments
  std::vector<int> built_group_;            // group index of each population at the last build
  std::vector<TPopulation*> moved_;          // populations moved since the last build
  bool frontiers_built_ = false;
  bool relist_ = false;  // a frontier appeared or disappeared
  long idum_ = 1;
};
