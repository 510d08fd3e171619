/*
 * Splits populations into groups and keeps, for each pair of groups, the segments that lie between
 * them. build_graph fills the segments, initial_grouping seeds the groups over the neighbour
 * lists, and build_frontiers derives the frontiers. random_move then carries one population across
 * a frontier and undo_move takes it back. Both only note the population in moved_, so the
 * frontiers lag behind the groups until build_frontiers runs again; it then shifts just the
 * segments of the noted populations, unless a full walk is needed.
 */
#include "gui/groups.h"

#include <algorithm>

#include "engine/core/numerics.h"
#include "gui/frontier.h"

// Keeps numbers_ parallel to the list and ordered_ as the length of its increasing prefix. With
// members 2, 5 and ordered_ 2, adding 7 makes ordered_ 3, while adding 3 leaves it at 2 and the
// new member waits at the end until remove_population sorts it in.
void TGroup::add_population(TPopulation* p) {
  const int n = GetItemsInContainer();
  if (static_cast<int>(numbers_.size()) != n) {
    // The list was changed past this class: take its numbers again, none known to be in order.
    numbers_.clear();
    for (int i = 0; i < n; ++i) numbers_.push_back(at(i)->number());
    ordered_ = 0;
  }
  if (ordered_ == n && (n == 0 || numbers_.back() < p->number())) ++ordered_;
  Add(p);
  numbers_.push_back(p->number());
  p->set_group(this);
  ++member_count_;
}

// The seed counts towards limit, so a limit of 1 or less still gives a group of one.
// add_population must come first, because spread_group adds to the group the seed belongs to.
void TGroup::seed_and_spread(int limit, TPopulation* seed) {
  add_population(seed);
  int count = 1;
  seed->spread_group(limit, count);
}

void TGroup::rebuild(Sample& populations) {
  member_count_ = 0;
  ordered_ = 0;
  numbers_.clear();
  // Emptying the list loses nothing: membership is read below from each population's own group
  // index.
  Flush();
  const int n = populations.size();
  for (int i = 0; i < n; ++i) {
    TPopulation* p = populations.population(i);
    if (p->group_index() == group_index_) add_population(p);
  }
}

// Finds p by binary search in the ordered prefix, else by a scan of the tail, then sorts the tail
// in by insertion. Numbers 2, 5, 9, 3 with three ordered, removing 5: 2, 9, 3 remain with two
// ordered, and 3 moves to position 1, giving 2, 3, 9. The group pointer of p is left alone, so p
// may already belong to another group.
void TGroup::remove_population(const TPopulation* p) {
  int n = GetItemsInContainer();
  if (static_cast<int>(numbers_.size()) != n) {
    numbers_.clear();
    for (int i = 0; i < n; ++i) numbers_.push_back(at(i)->number());
    ordered_ = 0;
  }
  // place captures this by reference, so each later search covers the prefix as it has grown or
  // shrunk by then.
  int ordered = std::min(ordered_, n);
  // Position of the first of the ordered members whose number is not below it.
  auto place = [&](int number) {
    return static_cast<int>(std::lower_bound(numbers_.begin(), numbers_.begin() + ordered, number) - numbers_.begin());
  };
  int found = place(p->number());
  // The pointer is compared as well, since the search yields only the first number not below that
  // of p, which may belong to another member.
  if (found >= ordered || at(found) != p) {
    found = -1;
    for (int i = ordered; i < n && found < 0; ++i)
      if (at(i) == p) found = i;
  }
  if (found >= 0) {
    Detach(found);
    numbers_.erase(numbers_.begin() + found);
    --n;
    if (found < ordered) --ordered;
  }
  // Members joined at the end since the last rebuild go to their place.
  for (int i = ordered; i < n; ++i) {
    TPopulation* x = (*this)[i];
    const int number = numbers_[static_cast<std::size_t>(i)];
    const int to = place(number);
    if (to < i) {
      Detach(i);
      Insert(to, x);
      // The old entry goes first; as to is below i, erasing at i does not shift the place of
      // insertion.
      numbers_.erase(numbers_.begin() + i);
      numbers_.insert(numbers_.begin() + to, number);
    }
    ++ordered;
  }
  ordered_ = n;
  member_count_ = n;
}

// Depth-first recursion. count is shared by reference through all levels, so limit bounds the
// whole group and not one branch. It needs group_ and neighbour_count_ set beforehand, by
// add_population and build_neighbour_lists.
void TPopulation::spread_group(int limit, int& count) {
  const int n = neighbour_count_;
  for (int i = 0; i < n && count < limit; ++i) {
    TPopulation* other = neighbours_.at(i)->neighbour;
    if (other->group_index() == -1) {
      group_->add_population(other);
      ++count;
      other->spread_group(limit, count);
    }
  }
}

TFrontier::TFrontier(Sample* populations, int nb_groups)
    : populations_(populations), nb_groups_(nb_groups), segments_(10, 10), frontiers_(2, 10) {
  segments_.OwnsElements(0);
  // frontiers_ points at objects held by pair_frontiers_, so an owning list would delete them a
  // second time.
  frontiers_.OwnsElements(0);
}

TFrontier::~TFrontier() = default;

int TFrontier::build_graph() {
  diagram_.set_population_list(populations_);
  diagram_.set_segment_list(&segments_);
  return diagram_.build_neighbour_graph(&segments_);
}

void TFrontier::build_neighbour_lists() {
  const int n = populations_->size();
  // Without emptying the lists first, a second call would enter each neighbour twice.
  for (int i = 0; i < n; ++i) populations_->population(i)->neighbours().Flush();
  const int ns = segments_.GetItemsInContainer();
  for (int i = 0; i < ns; ++i) {
    TSegment* s = segments_.at(i);
    // Each segment is entered on both sides, so the graph can be walked in either direction.
    s->population1->neighbours().Add(new TPopAndSeg{s, s->population2});
    s->population2->neighbours().Add(new TPopAndSeg{s, s->population1});
  }
  for (int i = 0; i < n; ++i) {
    TPopulation* p = populations_->population(i);
    p->set_neighbour_count(p->neighbours().GetItemsInContainer());
  }
}

// Gives group 0 up to P - K + 1 populations, which leaves one for each other group: with P = 10
// and K = 3 group 0 takes 8 and groups 1 and 2 get one each. Returns 0 when there is nothing to
// group, a group stays empty or a population stays ungrouped.
int TFrontier::initial_grouping() {
  const int K = nb_groups_;
  const int P = populations_->size();
  if (K <= 0 || P <= 0) return 0;
  current_groups_ = std::make_unique<TGroup[]>(static_cast<std::size_t>(K));
  for (int i = 0; i < K; ++i) current_groups_[i].set_group_index(i);
  // Clears the group of every population, because the spread and the search for a free one both
  // look for group index -1.
  for (int i = 0; i < P; ++i) populations_->population(i)->set_group(nullptr);
  build_neighbour_lists();
  // The groups are new, so the next build_frontiers has to walk all segments.
  frontiers_built_ = false;
  const int seed = ran3_index(P, &idum_);
  current_groups_[0].seed_and_spread(P - K + 1, populations_->population(seed));
  int ok = 1;
  for (int k = 1; k < K; ++k) {
    TPopulation* free_one = nullptr;
    for (int i = 0; i < P && !free_one; ++i)
      if (populations_->population(i)->group_index() == -1) free_one = populations_->population(i);
    if (free_one)
      current_groups_[k].add_population(free_one);
    else
      ok = 0;
  }
  // Populations that the spread could not reach leave the grouping unusable as well.
  for (int i = 0; i < P; ++i)
    if (populations_->population(i)->group_index() == -1) ok = 0;
  return ok;
}

namespace {

// Index of an unordered pair in a triangle stored row by row: (1,0) is 0, (2,0) is 1, (2,1) is 2,
// (3,0) is 3. The groups must differ and not be negative. walk_frontiers creates the frontiers in
// this same order.
int pair_rank(int g1, int g2) {
  const int j = g1 > g2 ? g1 : g2;
  const int k = g1 > g2 ? g2 : g1;
  return j * (j - 1) / 2 + k;
}

// Where x goes in the increasing positions: counted without branches while they are few.
std::size_t place_of(const std::vector<int>& positions, int x) {
  // Both ways give the count of entries below x: for 3, 8, 12 the place of 8 is 1 and that of 9 is
  // 2.
  if (positions.size() > 64)
    return static_cast<std::size_t>(std::lower_bound(positions.begin(), positions.end(), x) - positions.begin());
  std::size_t below = 0;
  for (int y : positions) below += y < x ? 1 : 0;
  return below;
}

}  // namespace

void TFrontier::build_frontiers() {
  const int P = populations_->size();
  // Shifting is possible only on a state that matches the present number of populations and
  // groups.
  bool full = !frontiers_built_ || static_cast<int>(built_group_.size()) != P ||
              static_cast<int>(pair_frontiers_.size()) != (nb_groups_ > 1 ? nb_groups_ * (nb_groups_ - 1) / 2 : 0);
  if (!full) {
    relist_ = false;
    for (TPopulation* p : moved_) {
      const int i = p->number();
      // incident_ and built_group_ are indexed by list position, so a number that is not the
      // position forces the full walk. Shifts already made do no harm, as the walk starts over.
      if (i < 0 || i >= P || populations_->population(i) != p) {
        full = true;
        break;
      }
      const int g_old = built_group_[static_cast<std::size_t>(i)];
      const int g_new = p->group_index();
      // Covers a population that was moved and moved back, or one noted twice: its second turn
      // finds the group already updated.
      if (g_old == g_new) continue;
      for (int segment : incident_[static_cast<std::size_t>(i)]) shift_segment(segment, i, g_old, g_new);
      // Set only after its segments are shifted, so that a neighbour handled later sees this
      // population in its new group.
      built_group_[static_cast<std::size_t>(i)] = g_new;
    }
    moved_.clear();
    if (!full) {
      // The list changes only when a frontier appears or disappears.
      if (relist_) list_frontiers();
      return;
    }
  }
  walk_frontiers();
}

void TFrontier::walk_frontiers() {
  const int P = populations_->size();
  const int K = nb_groups_;
  const int pairs = K > 1 ? K * (K - 1) / 2 : 0;
  pair_frontiers_.resize(static_cast<std::size_t>(pairs));
  pair_positions_.assign(static_cast<std::size_t>(pairs), {});
  for (int j = 1, r = 0; j < K; ++j)
    for (int k = 0; k < j; ++k, ++r) {
      auto& f = pair_frontiers_[static_cast<std::size_t>(r)];
      // An empty frontier object is reused and a filled one replaced. Until list_frontiers runs at
      // the end, frontiers_ may still point at replaced objects.
      if (!f || f->segment_count() > 0) f = std::make_unique<TGeneticFrontier>();
      f->set_groups(j, k);
    }
  incident_.assign(static_cast<std::size_t>(P), {});
  built_group_.resize(static_cast<std::size_t>(P));
  for (int i = 0; i < P; ++i) built_group_[static_cast<std::size_t>(i)] = populations_->population(i)->group_index();
  const int ns = segments_.GetItemsInContainer();
  for (int i = 0; i < ns; ++i) {
    TSegment* s = segments_.at(i);
    s->frontier = 0;
    // Each segment is entered under both its ends, so a move of either one finds it.
    for (int p : {s->pop1, s->pop2})
      if (p >= 0 && p < P) incident_[static_cast<std::size_t>(p)].push_back(i);
    if (s->pop1 < 0 || s->pop1 >= P || s->pop2 < 0 || s->pop2 >= P) continue;
    const int g1 = built_group_[static_cast<std::size_t>(s->pop1)];
    const int g2 = built_group_[static_cast<std::size_t>(s->pop2)];
    if (g1 == g2 || g1 < 0 || g2 < 0 || g1 >= K || g2 >= K) continue;
    const int r = pair_rank(g1, g2);
    pair_frontiers_[static_cast<std::size_t>(r)]->add_segment(s);
    // i grows, so the positions are increasing, as place_of requires, and entry n here belongs to
    // segment n of the frontier.
    pair_positions_[static_cast<std::size_t>(r)].push_back(i);
    s->frontier = 1;
  }
  moved_.clear();
  frontiers_built_ = true;
  list_frontiers();
}

void TFrontier::list_frontiers() {
  if (frontiers_.GetItemsInContainer() > 0) frontiers_.Flush();
  // Empty frontiers are left out: random_move draws a segment from whichever it picks, and
  // quick_move_possible reads the first one.
  for (auto& f : pair_frontiers_)
    if (f->segment_count() > 0) frontiers_.Add(f.get());
}

// Takes one segment out of the frontier between g_old and the other side's group and puts it into
// the one between g_new and that group. With the other side in group 2, a move from 0 to 1 takes
// it from rank 1 to rank 2; a move from 0 to 2 leaves it in no frontier.
void TFrontier::shift_segment(int segment, int p, int g_old, int g_new) {
  TSegment* s = segments_.at(segment);
  const int other = s->pop1 == p ? s->pop2 : s->pop1;
  const int P = populations_->size();
  if (other < 0 || other >= P) return;
  // The other side as the frontiers know it: populations moved later are shifted after.
  const int g = built_group_[static_cast<std::size_t>(other)];
  const int K = nb_groups_;
  auto valid = [&](int a) { return a >= 0 && a < K && g >= 0 && g < K && a != g; };
  if (valid(g_old)) {
    const int r = pair_rank(g_old, g);
    auto& positions = pair_positions_[static_cast<std::size_t>(r)];
    const std::size_t at = place_of(positions, segment);
    if (at < positions.size() && positions[at] == segment) {
      pair_frontiers_[static_cast<std::size_t>(r)]->remove_segment(static_cast<int>(at));
      // Erased at the same index as in the frontier, which keeps the two lists parallel.
      positions.erase(positions.begin() + static_cast<std::ptrdiff_t>(at));
      if (positions.empty()) relist_ = true;
    }
  }
  s->frontier = 0;
  if (valid(g_new)) {
    const int r = pair_rank(g_new, g);
    auto& positions = pair_positions_[static_cast<std::size_t>(r)];
    const std::size_t at = place_of(positions, segment);
    // Tested before the insertion, while an empty list still shows that the frontier is about to
    // appear.
    if (positions.empty()) relist_ = true;
    pair_frontiers_[static_cast<std::size_t>(r)]->insert_segment(static_cast<int>(at), s);
    positions.insert(positions.begin() + static_cast<std::ptrdiff_t>(at), segment);
    s->frontier = 1;
  }
}

namespace {

// The mover's group must keep at least one member, so a move cannot empty a group.
bool may_move(const TPopulation* mover, const TPopulation* other) {
  return mover && mover->group() && mover->group()->member_count() > 1 && other && other->group();
}

}  // namespace

bool TFrontier::move_possible() const {
  const int nf = frontiers_.GetItemsInContainer();
  for (int f = 0; f < nf; ++f) {
    const TGeneticFrontier* fr = frontiers_.at(f);
    for (int s = 0; s < fr->segment_count(); ++s) {
      const TSegment* seg = fr->at(s);
      if (may_move(seg->population1, seg->population2) || may_move(seg->population2, seg->population1))
        return true;
    }
  }
  return false;
}

bool TFrontier::quick_move_possible(bool& known) const {
  // With moves still pending the frontiers no longer match the groups, and one segment cannot
  // speak for its frontier; the caller then falls back on move_possible.
  known = frontiers_built_ && moved_.empty();
  if (!known) return false;
  // Every segment of a frontier joins the same two groups: one segment tells whether a side may move.
  const int nf = frontiers_.GetItemsInContainer();
  for (int f = 0; f < nf; ++f) {
    const TSegment* seg = frontiers_.at(f)->at(0);
    if (!seg || !seg->population1 || !seg->population2 || !seg->population1->group() ||
        !seg->population2->group()) {
      known = false;
      return false;
    }
    if (seg->population1->group()->member_count() > 1 || seg->population2->group()->member_count() > 1) return true;
  }
  return false;
}

// Draws a frontier, then a segment in it, then a side, and starts again when that side may not
// move. Segments are therefore not equally likely: with two frontiers of 1 and 9 segments, one
// draw picks the single segment with chance 1/2 and each of the nine with 1/18. Returns 0, with no
// group changed, when no move exists.
int TFrontier::random_move() {
  // Without a possible move the draws below would never end.
  bool known = false;
  const bool possible = quick_move_possible(known);
  if (known ? !possible : !move_possible()) return 0;
  const int F = frontiers_.GetItemsInContainer();
  for (;;) {
    const double u = ran3(&idum_);
    int f = static_cast<int>(F * u);
    // A draw that rounds up to F would index past the last frontier.
    if (f >= F) f = F - 1;
    TGeneticFrontier* fr = frontiers_.at(f);
    const int s = ran3_index(fr->segment_count(), &idum_);
    TSegment* seg = fr->at(s);
    TPopulation* mover;
    TPopulation* other;
    if (ran3(&idum_) < 0.5) {
      mover = seg->population1;
      other = seg->population2;
    } else {
      mover = seg->population2;
      other = seg->population1;
    }
    if (!may_move(mover, other)) continue;
    mover_ = mover;
    chosen_segment_ = seg;
    chosen_frontier_ = fr;
    // Read before add_population below, which sets the mover's group to the target.
    source_ = mover->group();
    target_ = other->group();
    target_->add_population(mover);
    source_->remove_population(mover);
    moved_.push_back(mover);
    return 1;
  }
}

// Puts the mover back with the two groups in exchanged roles. It relies on the fields left by the
// last successful random_move.
void TFrontier::undo_move() {
  if (!mover_ || !source_ || !target_) return;
  source_->add_population(mover_);
  target_->remove_population(mover_);
  // Back where the last draw found it.
  if (!moved_.empty() && moved_.back() == mover_)
    moved_.pop_back();
  else
    moved_.push_back(mover_);
}
