#include "gui/groups.h"

#include "engine/core/numerics.h"
#include "gui/frontier.h"

void TGroup::add_population(TPopulation* p) {
  Add(p);
  p->set_group(this);
  ++member_count_;
}

void TGroup::seed_and_spread(int limit, TPopulation* seed) {
  add_population(seed);
  int count = 1;
  seed->spread_group(limit, count);
}

void TGroup::rebuild(Sample& populations) {
  member_count_ = 0;
  Flush();
  const int n = populations.size();
  for (int i = 0; i < n; ++i) {
    TPopulation* p = populations.population(i);
    if (p->group_index() == group_index_) add_population(p);
  }
}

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
  frontiers_.OwnsElements(1);
}

TFrontier::~TFrontier() = default;

int TFrontier::build_graph() {
  diagram_.set_population_list(populations_);
  diagram_.set_segment_list(&segments_);
  return diagram_.build_neighbour_graph(&segments_);
}

void TFrontier::build_neighbour_lists() {
  const int n = populations_->size();
  for (int i = 0; i < n; ++i) populations_->population(i)->neighbours().Flush();
  const int ns = segments_.GetItemsInContainer();
  for (int i = 0; i < ns; ++i) {
    TSegment* s = segments_.at(i);
    s->population1->neighbours().Add(new TPopAndSeg{s, s->population2});
    s->population2->neighbours().Add(new TPopAndSeg{s, s->population1});
  }
  for (int i = 0; i < n; ++i) {
    TPopulation* p = populations_->population(i);
    p->set_neighbour_count(p->neighbours().GetItemsInContainer());
  }
}

int TFrontier::initial_grouping() {
  const int K = nb_groups_;
  const int P = populations_->size();
  if (K <= 0 || P <= 0) return 0;
  current_groups_ = std::make_unique<TGroup[]>(static_cast<std::size_t>(K));
  for (int i = 0; i < K; ++i) current_groups_[i].set_group_index(i);
  for (int i = 0; i < P; ++i) populations_->population(i)->set_group(nullptr);
  build_neighbour_lists();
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

void TFrontier::build_frontiers() {
  if (frontiers_.GetItemsInContainer() > 0) frontiers_.Flush();
  // One pass over the segments sorts them into the pairs of groups (j, k), j > k, in segment
  // order; the frontiers then follow in the order (1,0), (2,0), (2,1), (3,0) ...
  const int pairs = nb_groups_ > 1 ? nb_groups_ * (nb_groups_ - 1) / 2 : 0;
  frontier_buckets_.resize(static_cast<std::size_t>(pairs));
  for (auto& bucket : frontier_buckets_) bucket.clear();
  const int ns = segments_.GetItemsInContainer();
  for (int i = 0; i < ns; ++i) {
    TSegment* s = segments_.at(i);
    s->frontier = 0;
    const int g1 = populations_->population(s->pop1)->group_index();
    const int g2 = populations_->population(s->pop2)->group_index();
    if (g1 == g2 || g1 < 0 || g2 < 0 || g1 >= nb_groups_ || g2 >= nb_groups_) continue;
    const int j = g1 > g2 ? g1 : g2;
    const int k = g1 > g2 ? g2 : g1;
    frontier_buckets_[static_cast<std::size_t>(j * (j - 1) / 2 + k)].push_back(s);
    s->frontier = 1;
  }
  for (int j = 1; j < nb_groups_; ++j)
    for (int k = 0; k < j; ++k) {
      const auto& bucket = frontier_buckets_[static_cast<std::size_t>(j * (j - 1) / 2 + k)];
      if (bucket.empty()) continue;
      auto f = std::make_unique<TGeneticFrontier>();
      f->set_groups(j, k);
      for (TSegment* s : bucket) f->add_segment(s);
      frontiers_.Add(f.release());
    }
}

namespace {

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

int TFrontier::random_move() {
  // Without a possible move the draws below would never end.
  if (!move_possible()) return 0;
  const int F = frontiers_.GetItemsInContainer();
  for (;;) {
    const double u = ran3(&idum_);
    int f = static_cast<int>(F * u);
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
    source_ = mover->group();
    target_ = other->group();
    target_->add_population(mover);
    source_->rebuild(*populations_);
    return 1;
  }
}

void TFrontier::undo_move() {
  if (!mover_ || !source_ || !target_) return;
  source_->add_population(mover_);
  target_->rebuild(*populations_);
}
