#pragma once
// Voronoi diagram of the populations (Fortune's sweep) and the neighbour graph built from its
// edges: one TSegment per edge, with the two populations the edge separates.
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "gui/arrays.h"

class TPopulation;
class Sample;

// One edge of the neighbour graph, in site coordinates (x = coordinate 2, y = coordinate 1).
struct TSegment {
  float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  int pop1 = -1, pop2 = -1;
  int frontier = 0;  // 1 while the two populations lie in different groups
  TPopulation* population1 = nullptr;
  TPopulation* population2 = nullptr;
};

// A Voronoi edge as recorded at its creation: its line a x + b y = c and its two populations.
struct bisectrice {
  int pop1 = -1, pop2 = -1;
  float a = 0, b = 0, c = 0;
  TPopulation* population1 = nullptr;
  TPopulation* population2 = nullptr;
};

// A Voronoi vertex with the numbers of the three sites of its circle.
struct vertice {
  float x = 0, y = 0;
  int site[3] = {-1, -1, -1};
};

class voronoi {
public:
  voronoi();
  ~voronoi();
  voronoi(const voronoi&) = delete;
  voronoi& operator=(const voronoi&) = delete;

  void set_population_list(Sample* populations) { populations_ = populations; }
  void set_segment_list(MY_TIArrayAsVector<TSegment>* list) { segment_list_ = list; }

  // Builds the diagram and appends the segments to the segment list in creation order.
  // Returns 1 on success; 0 on failure, with the message printed on the standard output and
  // kept in failure_message(). The segments stay owned by this object.
  int build_neighbour_graph(MY_TIArrayAsVector<TSegment>* list);
  int build_neighbour_graph() { return build_neighbour_graph(segment_list_); }

  const std::string& failure_message() const { return failure_; }

  float box_x_min() const { return box_xmin_; }
  float box_x_max() const { return box_xmax_; }
  float box_y_min() const { return box_ymin_; }
  float box_y_max() const { return box_ymax_; }

  int segment_count() const { return static_cast<int>(segments_.size()); }

  struct Point {
    float x, y;
  };
  struct XY {
    double x, y;
  };
  struct Site {
    Point coord;
    int sitenbr;
    int refcnt;
  };
  struct Edge {
    double a, b, c;
    Site* ep[2];
    Site* reg[2];
    int edgenbr;
  };
  struct Halfedge {
    Halfedge* ELleft;
    Halfedge* ELright;
    Edge* ELedge;
    int ELrefcnt;
    int ELpm;
    Site* vertex;
    double ystar;
    Halfedge* PQnext;
  };

private:
  int fail(const char* message);
  void clear_sweep();
  int sweep();
  int make_segments();
  int record_bisectrice(const Edge* e, const char* failure_text);
  int box_crossings(const bisectrice& b, float cx[4], float cy[4]) const;
  XY site_xy(int site) const;
  int third_site(const vertice& v, const bisectrice& b) const;
  bool point_contact(const bisectrice& b, const vertice& v1, const vertice& v2) const;
  bool parallel_bisectors(const Edge* e1, const Edge* e2) const;

  // sweep state
  Site* nextone();
  Edge* bisect(Site* s1, Site* s2);
  Site* intersect(Halfedge* el1, Halfedge* el2);
  int right_of(Halfedge* el, const Point* p);
  void endpoint(Edge* e, int lr, Site* s);
  float dist(const Site* s, const Site* t) const;
  Site* new_vertex_site();

  void ELinitialize();
  Halfedge* HEcreate(Edge* e, int pm);
  void ELinsert(Halfedge* lb, Halfedge* he);
  Halfedge* ELgethash(int b);
  Halfedge* ELleftbnd(const Point* p);
  void ELdelete(Halfedge* he);
  Site* leftreg(Halfedge* he);
  Site* rightreg(Halfedge* he);

  void PQinitialize();
  int PQbucket(Halfedge* he);
  void PQinsert(Halfedge* he, Site* v, double offset);
  void PQdelete(Halfedge* he);
  bool PQempty() const { return PQcount_ == 0; }
  Point PQ_min();
  Halfedge* PQextractmin();

  Sample* populations_ = nullptr;
  MY_TIArrayAsVector<TSegment>* segment_list_ = nullptr;

  std::vector<Site> sites_;
  int nsites_ = 0;
  int siteidx_ = 0;
  int sqrt_nsites_ = 0;
  int nvertices_ = 0;
  int nedges_ = 0;
  Site* bottomsite_ = nullptr;
  int triangulate_ = 0, sorted_ = 0, plot_ = 0, debug_ = 0;
  float xmin_ = 0, xmax_ = 0, ymin_ = 0, ymax_ = 0, deltax_ = 0, deltay_ = 0;
  float box_xmin_ = 0, box_xmax_ = 0, box_ymin_ = 0, box_ymax_ = 0;

  std::deque<Site> vertex_sites_;
  std::deque<Edge> edges_;
  std::deque<Halfedge> halfedges_;
  Edge deleted_{};
  std::vector<Halfedge*> ELhash_;
  Halfedge* ELleftend_ = nullptr;
  Halfedge* ELrightend_ = nullptr;
  std::vector<Halfedge> PQhash_;
  int PQcount_ = 0;
  int PQmin_ = 0;

  // Local to one construction: created at its start, deleted with their records at its end.
  std::unique_ptr<MY_TIArrayAsVector<bisectrice>> bisectrices_;
  std::unique_ptr<MY_TIArrayAsVector<vertice>> vertices_;
  std::vector<std::unique_ptr<TSegment>> segments_;
  std::string failure_;
};
