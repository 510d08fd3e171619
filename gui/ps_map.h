// PostScript plotting class and the result map of the group search.
#pragma once
#include <ostream>
#include <string>
#include <vector>

// Plotting class: writes PostScript text (moves and lines in integer page units, colours,
// dash patterns and text) to a stream it does not own.
class graph {
public:
  static constexpr int kMaxPoints = 10000;
  // The prolog's second line until the drawing is known (see bounding_box_comment).
  static constexpr const char* kBoundingBoxUnknown = "%%BoundingBox: (atend)";

  // A box in PostScript points.
  struct PageBox {
    int llx = 0, lly = 0, urx = 0, ury = 0;
  };

  explicit graph(std::ostream& out);

  void set_page_parameters(float panel_width, float panel_height, float h_gap, float v_gap);
  void open_page();
  // Ends the drawing with "showpage".
  void close_page();
  // The box that encloses everything drawn so far, and its "%%BoundingBox: " line.
  PageBox bounding_box() const;
  std::string bounding_box_comment() const;
  void set_window(float x_min, float x_max, float y_min, float y_max);
  void frame();

  void x_axis_ticks(float origin, float height, float from, float to, float spacing, int n);
  void x_axis_labels(float origin, float height, float from, float to, float spacing, int decimals);
  void y_axis_ticks(float position, float origin, float from, float to, float spacing, int n);
  void y_axis_labels(float position, float origin, float from, float to, float spacing, int decimals);

  void set_char_size(float factor);
  void set_color(const std::string& name);
  void set_dash(int style);
  void set_line_width(int n);

  void line(float x1, float y1, float x2, float y2);
  void polyline(const std::vector<float>& xs, const std::vector<float>& ys);
  void label_point(float x, float y, float angle, float distance, const std::string& text);
  void plot_symbol(float x, float y, float size, int symbol);

  // Page units of a world point.
  int page_x(double x) const;
  int page_y(double y) const;

  float font_size() const { return font_size_; }

private:
  struct PagePoint {
    int x, y;
  };
  void add_points(const std::vector<PagePoint>& points);
  void end_path();
  void write_move(int x, int y);
  void write_line(int x, int y);
  void write_label(double rounded, float v, int decimals, double x, double y);
  void extend(double x, double y);
  void extend_text(double x, double y, std::size_t chars);

  float left_ = 0, right_ = 0, bottom_ = 0, top_ = 0;
  float width_ = 0, height_ = 0;
  float text_offset1_ = 0, text_offset2_ = 0;
  float font_size_ = 50;
  float page_width_ = 26.801f;
  float page_v_offset_ = 0.2f;
  float page_height_ = 21.001f;
  float panel_w_param_ = 0, panel_h_param_ = 0, h_gap_ = 0, v_gap_ = 0;
  float x_min_ = 0, x_max_ = 1, y_min_ = 0, y_max_ = 1, x_range_ = 1, y_range_ = 1;
  std::vector<int> xbuf_, ybuf_;
  int last_x_ = 0, last_y_ = 0;
  int v_tick_unit_ = 0, h_tick_unit_ = 0;
  int pending_ = 0;
  int dash_unit_ = 1;
  int max_line_width_ = 1;
  bool drawn_ = false;
  double drawn_min_x_ = 0, drawn_max_x_ = 0, drawn_min_y_ = 0, drawn_max_y_ = 0;  // page units
  std::ostream& out_;
};

// Escapes the characters that end or quote a PostScript string: "(", ")" and "\".
std::string ps_escape(const std::string& text);

// What the map shows: the populations (coordinate 1 across, coordinate 2 up), the Voronoi
// segments in site coordinates (x = coordinate 2, y = coordinate 1) with their frontier flag,
// and the clipping box of the Voronoi construction (x range = coordinate 2, y range = coordinate 1).
struct MapSite {
  std::string name;
  int number = 0;
  double coord1 = 0, coord2 = 0;
};

struct MapSegment {
  float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  bool frontier = false;
};

struct MapInput {
  std::vector<MapSite> sites;
  std::vector<MapSegment> segments;
  float box_x_min = 0, box_x_max = 1, box_y_min = 0, box_y_max = 1;
};

// Draws the map into file_name (truncated). Returns 1 on success, 0 when the file cannot be
// created or the box is empty.
int draw_result_map(const MapInput& map, const std::string& file_name = "VELDOR_results.ps");
