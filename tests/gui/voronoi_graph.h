#pragma once
// The neighbour graph of a list of sites (coordinate 1, coordinate 2), built as the search
// builds it, with what the construction printed.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "gui/geo_input.h"
#include "gui/voronoi.h"

namespace voronoitest {

struct Graph {
  Sample sample;
  MY_TIArrayAsVector<TSegment> segments{10, 10};
  voronoi diagram;
  std::string out;
  int ok = 0;

  explicit Graph(const std::vector<std::pair<double, double>>& coords, bool normalise = true) {
    segments.OwnsElements(0);
    for (std::size_t i = 0; i < coords.size(); ++i)
      sample.add_population(coords[i].first, coords[i].second, "p", static_cast<int>(i));
    if (normalise) sample.normalise_coordinates(nullptr);
    diagram.set_population_list(&sample);
    diagram.set_segment_list(&segments);
    testing::internal::CaptureStdout();
    ok = diagram.build_neighbour_graph(&segments);
    out = testing::internal::GetCapturedStdout();
  }
};

}  // namespace voronoitest
