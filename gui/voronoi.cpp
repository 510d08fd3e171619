/*
 * Builds the neighbour graph of the populations as the edges of their Voronoi diagram, using
 * Fortune's sweep line with y rising. build_neighbour_graph sorts the sites, and sweep then takes
 * site and circle events in order, recording a bisectrice for each new edge and a vertice for each
 * point where an arc vanishes. Afterwards make_segments matches the two by population number and
 * cuts open edges at a box around the sites. Here x is coordinate 2 and y is coordinate 1. The
 * sweep runs on float coordinates, while the collinearity and cocircularity tests go back to the
 * populations' doubles.
 */
#include "gui/voronoi.h"

#include <algorithm>
#include <cmath>
#include <iostream>

#include "gui/geo_input.h"

namespace {

// Side of a half-edge, stored in ELpm: le is the half left of the edge's upper site reg[1], re the
// half to its right. The values also index reg and ep, so they must stay 0 and 1.
constexpr int le = 0;
constexpr int re = 1;

constexpr const char* kCircleMatch = "Number incorrect of populations found for a bisector!";
constexpr const char* kSiteMatch = "Incorrect number of populations found for a bisector!";
constexpr const char* kNoVertex = "No vertex found for a bisector... hit any key";
constexpr const char* kABZero = "a and b =0 for a bisector... hit any key";
constexpr const char* kNoSecond = "No second vertex found for a bisector... hit any key";
constexpr const char* kAmbiguous = "Ambiguity for the second vertex found for a bisector... hit any key";
constexpr const char* kTooFew = "Too few populations for a neighbour graph!";

// Relative tolerance under which sites given in double are taken as exactly collinear or
// cocircular; far below what the float sweep resolves, far above double rounding.
constexpr double kExactTolerance = 1e-10;

// Bucket of a value in a table of n buckets over [low, low + width), clamped to the table.
int bucket_of(double value, double low, double width, int n) {
  if (!(width > 0.0)) return 0;
  const double b = (value - low) / width * n;
  if (!(b >= 0.0)) return 0;  // also NaN
  // Keeps the cast in range. With low 0, width 10 and 4 buckets, value 5 gives b = 2, while value
  // 10 gives b = 4 and goes into bucket 3.
  if (b >= n) return n - 1;
  return static_cast<int>(b);
}

using XY = voronoi::XY;

// Compares the two halves of the cross product relative to their own size, so the scale of the
// coordinates does not matter. For (0,0), (1,1), (2,2) both are 2; with (2,3) as third point they
// are 3 and 2. Coinciding points count as collinear.
bool collinear(XY a, XY b, XY c) {
  const double t1 = (b.x - a.x) * (c.y - a.y), t2 = (b.y - a.y) * (c.x - a.x);
  return std::fabs(t1 - t2) <= kExactTolerance * (std::fabs(t1) + std::fabs(t2));
}

// d on the circle through a, b and c: the in-circle determinant vanishes.
bool cocircular(XY a, XY b, XY c, XY d) {
  const double r[3][3] = {{a.x - d.x, a.y - d.y, 0}, {b.x - d.x, b.y - d.y, 0}, {c.x - d.x, c.y - d.y, 0}};
  double m[3][3];
  for (int i = 0; i < 3; ++i) {
    m[i][0] = r[i][0];
    m[i][1] = r[i][1];
    m[i][2] = r[i][0] * r[i][0] + r[i][1] * r[i][1];
  }
  double det = 0, scale = 0;
  for (int i = 0; i < 3; ++i) {
    const int j = (i + 1) % 3, k = (i + 2) % 3;
    const double plus = m[0][i] * m[1][j] * m[2][k], minus = m[0][i] * m[1][k] * m[2][j];
    det += plus - minus;
    scale += std::fabs(plus) + std::fabs(minus);
  }
  return std::fabs(det) <= kExactTolerance * scale;
}

}  // namespace

voronoi::voronoi() = default;
voronoi::~voronoi() = default;

int voronoi::fail(const char* message) {
  failure_ = message;
  std::cout << message << std::endl;
  return 0;
}

// Edges, half-edges and sites point at one another, so they are dropped together. segments_ is
// left alone because the caller's list points to its elements; failure_ survives too.
void voronoi::clear_sweep() {
  sites_.clear();
  vertex_sites_.clear();
  edges_.clear();
  halfedges_.clear();
  ELhash_.clear();
  PQhash_.clear();
  ELleftend_ = ELrightend_ = nullptr;
  bottomsite_ = nullptr;
  PQcount_ = PQmin_ = 0;
  bisectrices_.reset();
  vertices_.reset();
}

int voronoi::build_neighbour_graph(MY_TIArrayAsVector<TSegment>* list) {
  segment_list_ = list;
  failure_.clear();
  triangulate_ = sorted_ = plot_ = debug_ = 0;
  clear_sweep();
  if (!populations_ || !segment_list_) return fail(kTooFew);

  const int n = populations_->size();
  sites_.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const TPopulation* p = populations_->population(i);
    // The population's index travels with the site as sitenbr. make_segments compares it with
    // population numbers, so number() has to equal the index.
    sites_.push_back(Site{{static_cast<float>(p->coordinate2()), static_cast<float>(p->coordinate1())}, i, 0});
  }
  if (n < 2) return fail(kTooFew);
  // Sweep order: y first, then x. It also puts equal sites side by side, which nextone needs to
  // skip them. Pointers into sites_ are taken after this, so the vector must not be reordered or
  // grown from here on.
  std::stable_sort(sites_.begin(), sites_.end(), [](const Site& s1, const Site& s2) {
    if (s1.coord.y != s2.coord.y) return s1.coord.y < s2.coord.y;
    return s1.coord.x < s2.coord.x;
  });
  nsites_ = n;
  siteidx_ = 0;
  xmin_ = xmax_ = sites_[0].coord.x;
  for (const Site& s : sites_) {
    xmin_ = std::min(xmin_, s.coord.x);
    xmax_ = std::max(xmax_, s.coord.x);
  }
  ymin_ = sites_.front().coord.y;
  ymax_ = sites_.back().coord.y;
  deltax_ = xmax_ - xmin_;
  deltay_ = ymax_ - ymin_;
  const float wx = std::fabs(xmax_ - xmin_), wy = std::fabs(ymax_ - ymin_);
  box_xmin_ = xmin_ - wx;
  box_xmax_ = xmax_ + wx;
  box_ymin_ = ymin_ - wy;
  box_ymax_ = ymax_ + wy;
  // Sizes both hash tables: 12 sites give 4, hence 8 buckets for the beach line and 16 for the
  // event queue.
  sqrt_nsites_ = static_cast<int>(std::sqrt(static_cast<double>(nsites_ + 4)));
  nvertices_ = nedges_ = 0;

  bisectrices_ = std::make_unique<MY_TIArrayAsVector<bisectrice>>(10, 10);
  vertices_ = std::make_unique<MY_TIArrayAsVector<vertice>>(10, 10);
  int ok = sweep();
  if (ok) ok = make_segments();
  if (ok && segments_.empty()) ok = fail(kTooFew);
  clear_sweep();
  return ok;
}

// ---- the sweep ---------------------------------------------------------------------------

voronoi::Site* voronoi::nextone() {
  while (siteidx_ < nsites_) {
    Site* s = &sites_[static_cast<std::size_t>(siteidx_)];
    ++siteidx_;
    // Equal sites would make bisect divide by zero. siteidx_ is already advanced, so siteidx_ - 2
    // is the site before s; comparing with that neighbour drops a whole run of duplicates and
    // keeps its first.
    if (siteidx_ > 1) {
      const Site& before = sites_[static_cast<std::size_t>(siteidx_ - 2)];
      if (before.coord.x == s->coord.x && before.coord.y == s->coord.y) continue;
    }
    return s;
  }
  return nullptr;
}

float voronoi::dist(const Site* s, const Site* t) const {
  const float dx = s->coord.x - t->coord.x;
  const float dy = s->coord.y - t->coord.y;
  return std::sqrt(dx * dx + dy * dy);
}

voronoi::Site* voronoi::new_vertex_site() {
  vertex_sites_.push_back(Site{{0, 0}, 0, 0});
  return &vertex_sites_.back();
}

// Finds the edge's two populations by position. The outer loop runs over the populations, so pop1
// is the one with the lower index, whatever the order in reg.
int voronoi::record_bisectrice(const Edge* e, const char* failure_text) {
  auto b = std::make_unique<bisectrice>();
  int found = 0;
  const int n = populations_->size();
  for (int i = 0; i < n && found < 2; ++i) {
    TPopulation* p = populations_->population(i);
    for (int k = 0; k < 2 && found < 2; ++k) {
      const Site* s = e->reg[k];
      if (std::fabs(p->coordinate1() - s->coord.y) < 1e-5 && std::fabs(p->coordinate2() - s->coord.x) < 1e-5) {
        if (found == 0) {
          b->pop1 = p->number();
          b->population1 = p;
        } else {
          b->pop2 = p->number();
          b->population2 = p;
        }
        ++found;
      }
    }
  }
  if (found < 2) return fail(failure_text);
  b->a = static_cast<float>(e->a);
  b->b = static_cast<float>(e->b);
  b->c = static_cast<float>(e->c);
  bisectrices_->Add(b.release());
  return 1;
}

// Gives the perpendicular bisector as a x + b y = c, with the larger coefficient scaled to 1. For
// (0,0) and (4,2) c starts as 10 and ends as 2.5, with a = 1 and b = 0.5; the midpoint (2,1) fits.
// The lower site must come first, because intersect and right_of take reg[1] as the upper one.
voronoi::Edge* voronoi::bisect(Site* s1, Site* s2) {
  edges_.push_back(Edge{});
  Edge* e = &edges_.back();
  e->reg[0] = s1;
  e->reg[1] = s2;
  e->ep[0] = e->ep[1] = nullptr;
  const double dx = s2->coord.x - s1->coord.x;
  const double dy = s2->coord.y - s1->coord.y;
  const double adx = dx > 0 ? dx : -dx;
  const double ady = dy > 0 ? dy : -dy;
  e->c = s1->coord.x * dx + s1->coord.y * dy + (dx * dx + dy * dy) * 0.5;
  if (adx > ady) {
    e->a = 1.0;
    e->b = dy / dx;
    e->c /= dx;
  } else {
    e->b = 1.0;
    e->a = dx / dy;
    e->c /= dy;
  }
  e->edgenbr = nedges_++;
  return e;
}

voronoi::Site* voronoi::intersect(Halfedge* el1, Halfedge* el2) {
  Edge* e1 = el1->ELedge;
  Edge* e2 = el2->ELedge;
  if (e1 == nullptr || e2 == nullptr || e1 == &deleted_ || e2 == &deleted_) return nullptr;
  if (e1->reg[1] == e2->reg[1]) return nullptr;
  // Tested on the original doubles: rounding to float can leave collinear sites with a tiny
  // nonzero d, which would put a false vertex far away.
  if (parallel_bisectors(e1, e2)) return nullptr;
  // Cramer's rule. For the lines x = 2 and y = 2, from (0,0) with (4,0) and with (0,4), d is 1 and
  // the meeting point is (2,2).
  const double d = e1->a * e2->b - e1->b * e2->a;
  if (-1.0e-17 < d && d < 1.0e-17) return nullptr;
  const double xint = (e1->c * e2->b - e2->c * e1->b) / d;
  const double yint = (e2->c * e1->a - e1->c * e2->a) / d;
  Halfedge* el;
  Edge* e;
  // The edge whose upper site comes first in sweep order decides. Its half-edge covers just one
  // side of that site, so a meeting point on the other side is rejected.
  if (e1->reg[1]->coord.y < e2->reg[1]->coord.y ||
      (e1->reg[1]->coord.y == e2->reg[1]->coord.y && e1->reg[1]->coord.x < e2->reg[1]->coord.x)) {
    el = el1;
    e = e1;
  } else {
    el = el2;
    e = e2;
  }
  const bool right_of_site = xint >= e->reg[1]->coord.x;
  if ((right_of_site && el->ELpm == le) || (!right_of_site && el->ELpm == re)) return nullptr;
  Site* v = new_vertex_site();
  v->coord.x = static_cast<float>(xint);
  v->coord.y = static_cast<float>(yint);
  return v;
}

// Tells whether p lies right of the half-edge on the beach line as it stands when the sweep
// reaches p. The end markers have no edge and may not be passed.
int voronoi::right_of(Halfedge* el, const Point* p) {
  Edge* e = el->ELedge;
  Site* topsite = e->reg[1];
  const bool right_of_site = p->x > topsite->coord.x;
  if (right_of_site && el->ELpm == le) return 1;
  if (!right_of_site && el->ELpm == re) return 0;
  bool above;
  if (e->a == 1.0) {
    const double dyp = p->y - topsite->coord.y;
    const double dxp = p->x - topsite->coord.x;
    bool fast = false;
    if ((!right_of_site && e->b < 0.0) || (right_of_site && e->b >= 0.0)) {
      above = dyp >= e->b * dxp;
      fast = above;
    } else {
      above = p->x + p->y * e->b > e->c;
      if (e->b < 0.0) above = !above;
      if (!above) fast = true;
    }
    if (!fast) {
      const double dxs = topsite->coord.x - e->reg[0]->coord.x;
      above = e->b * (dxp * dxp - dyp * dyp) < dxs * dyp * (1.0 + 2.0 * dxp / dxs + e->b * e->b);
      if (e->b < 0.0) above = !above;
    }
  } else {
    // Compares p's distance from the line, measured along y, with the distance from that point of
    // the line to the upper site. With sites (0,0) and (0,4), yl is 2; p = (3,5) gives 9 against
    // 13, so p is right of the right half, while p = (3,8) gives 36 against 13 and is left of it.
    const double yl = e->c - e->a * p->x;
    const double t1 = p->y - yl;
    const double t2 = p->x - topsite->coord.x;
    const double t3 = yl - topsite->coord.y;
    above = t1 * t1 > t2 * t2 + t3 * t3;
  }
  return el->ELpm == le ? above : !above;
}

void voronoi::endpoint(Edge* e, int lr, Site* s) { e->ep[lr] = s; }

// The two end markers have no edge and hold the first and last bucket for the whole sweep, so the
// bucket search in ELleftbnd, which has no bound of its own, is sure to stop.
void voronoi::ELinitialize() {
  ELhash_.assign(static_cast<std::size_t>(2 * sqrt_nsites_), nullptr);
  ELleftend_ = HEcreate(nullptr, 0);
  ELrightend_ = HEcreate(nullptr, 0);
  ELleftend_->ELleft = nullptr;
  ELleftend_->ELright = ELrightend_;
  ELrightend_->ELleft = ELleftend_;
  ELrightend_->ELright = nullptr;
  ELhash_.front() = ELleftend_;
  ELhash_.back() = ELrightend_;
}

voronoi::Halfedge* voronoi::HEcreate(Edge* e, int pm) {
  halfedges_.push_back(Halfedge{});
  Halfedge* he = &halfedges_.back();
  he->ELedge = e;
  he->ELpm = pm;
  he->PQnext = nullptr;
  he->vertex = nullptr;
  he->ELrefcnt = 0;
  return he;
}

void voronoi::ELinsert(Halfedge* lb, Halfedge* he) {
  he->ELleft = lb;
  he->ELright = lb->ELright;
  lb->ELright->ELleft = he;
  lb->ELright = he;
}

voronoi::Halfedge* voronoi::ELgethash(int b) {
  if (b < 0 || b >= static_cast<int>(ELhash_.size())) return nullptr;
  Halfedge* he = ELhash_[static_cast<std::size_t>(b)];
  if (he == nullptr || he->ELedge != &deleted_) return he;
  // The table points at a deleted half-edge: drop it lazily.
  ELhash_[static_cast<std::size_t>(b)] = nullptr;
  return nullptr;
}

// Finds the last half-edge that p lies right of, or the left end marker: the left border of the
// arc that a new site splits. The table gives a starting point near p, and the list is then walked
// from there.
voronoi::Halfedge* voronoi::ELleftbnd(const Point* p) {
  const int size = static_cast<int>(ELhash_.size());
  const int bucket = bucket_of(p->x, xmin_, deltax_, size);
  Halfedge* he = ELgethash(bucket);
  if (he == nullptr) {
    for (int i = 1;; ++i) {
      if ((he = ELgethash(bucket - i)) != nullptr) break;
      if ((he = ELgethash(bucket + i)) != nullptr) break;
    }
  }
  if (he == ELleftend_ || (he != ELrightend_ && right_of(he, p))) {
    do {
      he = he->ELright;
    } while (he != ELrightend_ && right_of(he, p));
    he = he->ELleft;
  } else {
    do {
      he = he->ELleft;
    } while (he != ELleftend_ && !right_of(he, p));
  }
  // Remembers the answer for later searches, but leaves the outer buckets to the end markers.
  if (bucket > 0 && bucket < size - 1) ELhash_[static_cast<std::size_t>(bucket)] = he;
  return he;
}

void voronoi::ELdelete(Halfedge* he) {
  // he keeps its own links and stays allocated; the deleted_ mark is how ELgethash and intersect
  // recognise it.
  he->ELleft->ELright = he->ELright;
  he->ELright->ELleft = he->ELleft;
  he->ELedge = &deleted_;
}

voronoi::Site* voronoi::leftreg(Halfedge* he) {
  if (he->ELedge == nullptr) return bottomsite_;
  return he->ELpm == le ? he->ELedge->reg[le] : he->ELedge->reg[re];
}

voronoi::Site* voronoi::rightreg(Halfedge* he) {
  if (he->ELedge == nullptr) return bottomsite_;
  return he->ELpm == le ? he->ELedge->reg[re] : he->ELedge->reg[le];
}

void voronoi::PQinitialize() {
  PQcount_ = 0;
  PQmin_ = 0;
  PQhash_.assign(static_cast<std::size_t>(4 * sqrt_nsites_), Halfedge{});
}

int voronoi::PQbucket(Halfedge* he) {
  const int bucket = bucket_of(he->ystar, ymin_, deltay_, static_cast<int>(PQhash_.size()));
  // PQ_min moves PQmin_ upwards, so a new event in a lower bucket has to pull it back.
  if (bucket < PQmin_) PQmin_ = bucket;
  return bucket;
}

// Queues the circle event of he. ystar is the top of the circle, where the sweep line leaves it:
// vertex (2,2) at distance 2.83 from its sites gives 4.83. A bucket stays sorted by ystar, then x.
// he must not be queued already, hence the PQdelete calls in sweep.
void voronoi::PQinsert(Halfedge* he, Site* v, double offset) {
  he->vertex = v;
  he->ystar = v->coord.y + offset;
  Halfedge* last = &PQhash_[static_cast<std::size_t>(PQbucket(he))];
  Halfedge* next;
  while ((next = last->PQnext) != nullptr &&
         (he->ystar > next->ystar || (he->ystar == next->ystar && v->coord.x > next->vertex->coord.x)))
    last = next;
  he->PQnext = last->PQnext;
  last->PQnext = he;
  ++PQcount_;
}

void voronoi::PQdelete(Halfedge* he) {
  // A null vertex means that he is not queued. Otherwise ystar is unchanged since the insertion,
  // so PQbucket leads back to the same bucket.
  if (he->vertex == nullptr) return;
  Halfedge* last = &PQhash_[static_cast<std::size_t>(PQbucket(he))];
  while (last->PQnext != he) last = last->PQnext;
  last->PQnext = he->PQnext;
  --PQcount_;
  he->vertex = nullptr;
}

voronoi::Point voronoi::PQ_min() {
  while (PQhash_[static_cast<std::size_t>(PQmin_)].PQnext == nullptr) ++PQmin_;
  const Halfedge* h = PQhash_[static_cast<std::size_t>(PQmin_)].PQnext;
  return Point{h->vertex->coord.x, static_cast<float>(h->ystar)};
}

// Relies on PQ_min having run just before, so that PQmin_ names a filled bucket. The vertex is
// left set because sweep still reads it.
voronoi::Halfedge* voronoi::PQextractmin() {
  Halfedge* curr = PQhash_[static_cast<std::size_t>(PQmin_)].PQnext;
  PQhash_[static_cast<std::size_t>(PQmin_)].PQnext = curr->PQnext;
  --PQcount_;
  return curr;
}

int voronoi::sweep() {
  PQinitialize();
  bottomsite_ = nextone();
  ELinitialize();
  Site* newsite = nextone();
  Point newintstar{0, 0};
  for (;;) {
    if (!PQempty()) newintstar = PQ_min();
    if (newsite != nullptr &&
        (PQempty() || newsite->coord.y < newintstar.y ||
         (newsite->coord.y == newintstar.y && newsite->coord.x < newintstar.x))) {
      // site event
      Halfedge* lbnd = ELleftbnd(&newsite->coord);
      Halfedge* rbnd = lbnd->ELright;
      // The new site splits the arc of bot. Both halves of the one new edge go between lbnd and
      // rbnd, left half first.
      Site* bot = rightreg(lbnd);
      Edge* e = bisect(bot, newsite);
      if (!record_bisectrice(e, kSiteMatch)) return 0;
      Halfedge* bisector = HEcreate(e, le);
      ELinsert(lbnd, bisector);
      Site* p;
      if ((p = intersect(lbnd, bisector)) != nullptr) {
        PQdelete(lbnd);
        PQinsert(lbnd, p, dist(p, newsite));
      }
      lbnd = bisector;
      bisector = HEcreate(e, re);
      ELinsert(lbnd, bisector);
      if ((p = intersect(bisector, rbnd)) != nullptr) PQinsert(bisector, p, dist(p, newsite));
      newsite = nextone();
    } else if (!PQempty()) {
      // circle event
      Halfedge* lbnd = PQextractmin();
      Halfedge* llbnd = lbnd->ELleft;
      Halfedge* rbnd = lbnd->ELright;
      Halfedge* rrbnd = rbnd->ELright;
      Site* bot = leftreg(lbnd);
      Site* top = rightreg(rbnd);
      Site* closing = rightreg(lbnd);
      Site* v = lbnd->vertex;
      v->sitenbr = nvertices_++;
      auto vx = std::make_unique<vertice>();
      vx->x = v->coord.x;
      vx->y = v->coord.y;
      vx->site[0] = bot->sitenbr;
      vx->site[1] = top->sitenbr;
      vx->site[2] = closing->sitenbr;
      vertices_->Add(vx.release());
      // Endpoints are set before the deletions, because ELdelete replaces the edge they are
      // reached through.
      endpoint(lbnd->ELedge, lbnd->ELpm, v);
      endpoint(rbnd->ELedge, rbnd->ELpm, v);
      ELdelete(lbnd);
      // lbnd has left the queue already, but rbnd may have an event of its own, which would
      // otherwise fire for a removed half-edge.
      PQdelete(rbnd);
      ELdelete(rbnd);
      int pm = le;
      // Keeps reg[1] the upper site, as in a site event. The new edge starts at v, so one half is
      // enough; after a swap it is the right one.
      if (bot->coord.y > top->coord.y) {
        std::swap(bot, top);
        pm = re;
      }
      Edge* e = bisect(bot, top);
      if (!record_bisectrice(e, kCircleMatch)) return 0;
      Halfedge* bisector = HEcreate(e, pm);
      ELinsert(llbnd, bisector);
      endpoint(e, re - pm, v);
      Site* p;
      if ((p = intersect(llbnd, bisector)) != nullptr) {
        PQdelete(llbnd);
        PQinsert(llbnd, p, dist(p, bot));
      }
      if ((p = intersect(bisector, rrbnd)) != nullptr) PQinsert(bisector, p, dist(p, bot));
    } else {
      break;
    }
  }
  return 1;
}

// ---- segments from the recorded edges ------------------------------------------------------

int voronoi::make_segments() {
  const int nb = bisectrices_->GetItemsInContainer();
  const int nv = vertices_->GetItemsInContainer();
  for (int i = 0; i < nb; ++i) {
    const bisectrice* b = bisectrices_->at(i);
    const vertice* found[2] = {nullptr, nullptr};
    int nfound = 0;
    for (int k = 0; k < nv && nfound < 2; ++k) {
      const vertice* v = vertices_->at(k);
      const bool has1 = v->site[0] == b->pop1 || v->site[1] == b->pop1 || v->site[2] == b->pop1;
      const bool has2 = v->site[0] == b->pop2 || v->site[1] == b->pop2 || v->site[2] == b->pop2;
      // A vertex belongs to the edge if both populations lie on its circle. Two such vertices
      // bound the edge, one leaves it open towards the box.
      if (has1 && has2) found[nfound++] = v;
    }
    float x1, y1, x2, y2;
    if (b->a == 0 && b->b == 0) return fail(kABZero);
    if (nfound == 0) {
      // Sites all on one line: every edge is a whole line across the box.
      float cx[4], cy[4];
      if (box_crossings(*b, cx, cy) != 2) return fail(kNoVertex);
      x1 = cx[0];
      y1 = cy[0];
      x2 = cx[1];
      y2 = cy[1];
    } else if (nfound == 2) {
      x1 = found[0]->x;
      y1 = found[0]->y;
      x2 = found[1]->x;
      y2 = found[1]->y;
      // Cells that touch at one point only (cocircular sites) are no neighbours.
      if (!(std::fabs(x1 - x2) + std::fabs(y1 - y2) > 1e-7f) || point_contact(*b, *found[0], *found[1])) continue;
    } else {
      x1 = found[0]->x;
      y1 = found[0]->y;
      float cx[4], cy[4];
      if (box_crossings(*b, cx, cy) != 2) return fail(kNoSecond);
      const double mx = (b->population1->coordinate2() + b->population2->coordinate2()) / 2;
      const double my = (b->population1->coordinate1() + b->population2->coordinate1()) / 2;
      const double d1 = (cx[0] - mx) * (cx[0] - mx) + (cy[0] - my) * (cy[0] - my);
      const double d2 = (cx[1] - mx) * (cx[1] - mx) + (cy[1] - my) * (cy[1] - my);
      // Takes the crossing nearer to the midpoint of the two populations. For sites (0,0), (4,0)
      // and (2,3), the line x = 2 of the first two crosses the box at (2,6) and (2,-3); squared
      // distances from (2,0) are 36 and 9, so the edge goes down to (2,-3).
      int near = d1 < d2 ? 0 : 1;
      if (d1 == d2) {
        // The edge leaves its vertex away from the vertex's third site.
        const int t = third_site(*found[0], *b);
        if (t < 0) return fail(kAmbiguous);
        const TPopulation* third = populations_->population(t);
        const double tx = third->coordinate2() - mx, ty = third->coordinate1() - my;
        const double dot0 = (cx[0] - x1) * tx + (cy[0] - y1) * ty;
        const double dot1 = (cx[1] - x1) * tx + (cy[1] - y1) * ty;
        if (dot0 == dot1) return fail(kAmbiguous);
        near = dot0 < dot1 ? 0 : 1;
      }
      x2 = cx[near];
      y2 = cy[near];
    }
    auto s = std::make_unique<TSegment>();
    s->x1 = x1;
    s->y1 = y1;
    s->x2 = x2;
    s->y2 = y2;
    s->pop1 = b->pop1;
    s->pop2 = b->pop2;
    s->population1 = b->population1;
    s->population2 = b->population2;
    // segments_ keeps ownership; the caller's list gets a plain pointer that lasts as long as the
    // element stays there.
    segment_list_->Add(s.get());
    segments_.push_back(std::move(s));
  }
  return 1;
}

// Crossings of the bisectrice's line with the clipping box (sides x min, x max, y min, y max, in
// that order; a line through a corner counts that point once). Points within a small tolerance of
// the box and of each other are taken as on it and as one when the exact count is not two.
int voronoi::box_crossings(const bisectrice& b, float cx[4], float cy[4]) const {
  const float extent = std::max(box_xmax_ - box_xmin_, box_ymax_ - box_ymin_);
  int nc = 0;
  // The tolerant second pass runs if the exact one did not find two points, as when rounding moves
  // a line just past a corner. In a box from 0 to 4 the diagonal x = y meets four sides, but take
  // keeps (0,0) and (4,4) once each.
  for (const float tol : {0.0f, 1e-6f * extent}) {
    nc = 0;
    auto take = [&](float x, float y) {
      for (int k = 0; k < nc && k < 4; ++k)
        if (std::fabs(cx[k] - x) <= tol && std::fabs(cy[k] - y) <= tol) return;
      if (nc < 4) {
        cx[nc] = x;
        cy[nc] = y;
      }
      ++nc;
    };
    auto inside = [tol](float v, float low, float high) { return v >= low - tol && v <= high + tol; };
    if (b.a == 0) {
      take(box_xmax_, b.c / b.b);
      take(box_xmin_, b.c / b.b);
    } else if (b.b == 0) {
      take(b.c / b.a, box_ymax_);
      take(b.c / b.a, box_ymin_);
    } else {
      float y = (b.c - b.a * box_xmin_) / b.b;
      if (inside(y, box_ymin_, box_ymax_)) take(box_xmin_, y);
      y = (b.c - b.a * box_xmax_) / b.b;
      if (inside(y, box_ymin_, box_ymax_)) take(box_xmax_, y);
      float x = (b.c - b.b * box_ymin_) / b.a;
      if (inside(x, box_xmin_, box_xmax_)) take(x, box_ymin_);
      x = (b.c - b.b * box_ymax_) / b.a;
      if (inside(x, box_xmin_, box_xmax_)) take(x, box_ymax_);
    }
    if (nc == 2) break;
  }
  return nc;
}

voronoi::XY voronoi::site_xy(int site) const {
  const TPopulation* p = populations_->population(site);
  return XY{p->coordinate2(), p->coordinate1()};
}

// The site of the vertex's circle that is neither of the bisectrice's populations; -1 if none.
int voronoi::third_site(const vertice& v, const bisectrice& b) const {
  for (const int s : v.site)
    if (s != b.pop1 && s != b.pop2 && s >= 0 && s < populations_->size()) return s;
  return -1;
}

bool voronoi::point_contact(const bisectrice& b, const vertice& v1, const vertice& v2) const {
  // Four sites on one circle share a single vertex, which rounding in the sweep can split into two
  // a small distance apart; the test on the doubles detects this. Without two different third
  // sites there is nothing to compare, and the edge stays.
  const int t1 = third_site(v1, b), t2 = third_site(v2, b);
  if (t1 < 0 || t2 < 0 || t1 == t2) return false;
  return cocircular(site_xy(b.pop1), site_xy(b.pop2), site_xy(t1), site_xy(t2));
}

// The bisectors of (a, b) and (b, c) are parallel when a, b and c lie on one line.
bool voronoi::parallel_bisectors(const Edge* e1, const Edge* e2) const {
  // Collects the distinct sites of both edges by pointer: (A,B) and (B,C) give A, B, C. Four
  // distinct sites or the same pair twice return false, and intersect falls back on its test of d.
  const Site* s[3] = {e1->reg[0], e1->reg[1], nullptr};
  for (const Site* r : e2->reg) {
    if (r == s[0] || r == s[1]) continue;
    if (s[2] != nullptr) return false;
    s[2] = r;
  }
  if (s[2] == nullptr) return false;
  return collinear(site_xy(s[0]->sitenbr), site_xy(s[1]->sitenbr), site_xy(s[2]->sitenbr));
}
