/*
 * Draws the result map as a PostScript page. Window coordinates are turned into a place inside a
 * panel in centimetres and then into integer page units; lines are clipped, collected in a buffer
 * by add_points and written and stroked by end_path. The extent of what is written is gathered
 * along the way, and draw_result_map, which runs the whole sequence, puts it into the page header
 * at the end. Page parameters, open_page and set_window must come in that order before anything is
 * drawn.
 */
#include "gui/ps_map.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <sstream>

#include "gui/ps_prolog.h"

namespace {

// Vertex offsets of the plot symbols, in units of the symbol size; index 0 is unused.
struct SymbolShape {
  // How many of the five offsets are used; a closed shape repeats its first vertex as the last.
  int count;
  int dx[5];
  int dy[5];
};
const SymbolShape kSymbols[] = {
    {0, {}, {}},
    {5, {-1, 1, 1, -1, -1}, {-1, -1, 1, 1, -1}},
};
constexpr int kSymbolCount = sizeof(kSymbols) / sizeof(kSymbols[0]);

int to_page_int(double v) {
  // The bound keeps the conversion to int within range for points far outside the page.
  v = std::clamp(v, -30000.0, 30000.0);
  return static_cast<int>(std::trunc(v));
}

}  // namespace

std::string ps_escape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // Parentheses delimit a PostScript string and the backslash escapes, so each needs a backslash
    // in front: a(b becomes a\(b.
    if (c == '(' || c == ')' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

// Keeps a reference to the stream, which must outlive the graph.
graph::graph(std::ostream& out) : xbuf_(kMaxPoints), ybuf_(kMaxPoints), out_(out) {}

// The sizes are in tenths of the panel unit: a width of 100 gives a panel 10 centimetres wide.
void graph::set_page_parameters(float panel_width, float panel_height, float h_gap, float v_gap) {
  panel_w_param_ = panel_width;
  panel_h_param_ = panel_height;
  h_gap_ = h_gap;
  v_gap_ = v_gap;
}

void graph::open_page() {
  out_ << kMapProlog;
  out_ << "\n\n";
  out_ << "newpath\n0.2 0.2 scale\n1 setlinecap\n1 setlinejoin\n1 setlinewidth\n";
  page_width_ = 16.15f;
  v_tick_unit_ = 4;
  h_tick_unit_ = 4;
  // Starts one panel to the left of the first column, since set_window steps right before use.
  // With width 100 and gap 10 the panel spans -10.5 to -0.5, and the first step of 11 brings it to
  // 0.5 to 10.5.
  left_ = -0.05f * h_gap_ - 0.1f * panel_w_param_;
  right_ = left_ + 0.1f * panel_w_param_;
  top_ = page_height_ - 0.05f * v_gap_;
  bottom_ = top_ - 0.1f * panel_h_param_;
  width_ = right_ - left_;
  height_ = top_ - bottom_;
  pending_ = 0;
}

// Each call also moves on to the next panel. The ranges are divisors later on, so neither may be
// zero.
void graph::set_window(float x_min, float x_max, float y_min, float y_max) {
  x_min_ = x_min;
  x_max_ = x_max;
  y_min_ = y_min;
  y_max_ = y_max;
  x_range_ = x_max - x_min;
  y_range_ = y_max - y_min;
  const float step = (panel_w_param_ + h_gap_) * 0.1f;
  // With panels of 10 and gaps of 1 a second panel would end at 21.5, past the page width of
  // 16.15, and so opens a new row.
  if (right_ + step <= page_width_) {
    left_ += step;
    right_ += step;
  } else {
    // New row below, back at the first column.
    left_ = 0.05f * h_gap_;
    right_ = left_ + 0.1f * panel_w_param_;
    top_ = bottom_ - 0.1f * v_gap_;
    bottom_ = top_ - 0.1f * panel_h_param_;
  }
  width_ = right_ - left_;
  height_ = top_ - bottom_;
}

// The page width of 16.15 corresponds to 1900 units. In a panel from 0.5 to 10.5 the left edge
// falls on 58 and the right edge on 1235, after truncation.
int graph::page_x(double x) const {
  const double X = left_ + (x - x_min_) / x_range_ * width_;
  return to_page_int(X / page_width_ * 1900);
}

int graph::page_y(double y) const {
  const double Y = bottom_ + (y - y_min_) / y_range_ * height_;
  // Divided by the page width, not the height, so that both directions have the same scale.
  return to_page_int((Y - page_v_offset_) / page_width_ * 1900);
}

void graph::extend(double x, double y) {
  // The first point sets both limits; starting from zero would pull the origin into the box.
  if (!drawn_) {
    drawn_min_x_ = drawn_max_x_ = x;
    drawn_min_y_ = drawn_max_y_ = y;
    drawn_ = true;
    return;
  }
  drawn_min_x_ = std::min(drawn_min_x_, x);
  drawn_max_x_ = std::max(drawn_max_x_, x);
  drawn_min_y_ = std::min(drawn_min_y_, y);
  drawn_max_y_ = std::max(drawn_max_y_, y);
}

// A text shown from (x, y): no glyph of the fonts used is wider than the font size, rises above
// it or falls below 0.3 of it.
void graph::extend_text(double x, double y, std::size_t chars) {
  // With font size 25, four characters reserve 100 units to the right, 7.5 below y and 25 above
  // it.
  extend(x, y - 0.3 * font_size_);
  extend(x + static_cast<double>(chars) * font_size_, y + font_size_);
}

void graph::write_move(int x, int y) {
  // The extent grows in the same place as the output, so the bounding box covers each point
  // written here.
  extend(x, y);
  out_ << x << ' ' << y << " m\n";
}

void graph::write_line(int x, int y) {
  extend(x, y);
  out_ << x << ' ' << y << " l\n";
}

graph::PageBox graph::bounding_box() const {
  if (!drawn_) return PageBox{};
  // Page units are 0.2 point from the prolog's origin at (65, 40); strokes reach half the widest
  // line beyond their points.
  const double margin = 0.5 * max_line_width_ + 1;
  auto points = [](double origin, double units) { return origin + 0.2 * units; };
  // Lower limits round down and upper ones up, so the whole-number box does not cut the drawing.
  // With a widest line of 1 the margin is 1.5 units, and a smallest x of 58 gives 65 + 0.2 * 56.5
  // = 76.3, hence 76.
  return PageBox{static_cast<int>(std::floor(points(65, drawn_min_x_ - margin))),
                 static_cast<int>(std::floor(points(40, drawn_min_y_ - margin))),
                 static_cast<int>(std::ceil(points(65, drawn_max_x_ + margin))),
                 static_cast<int>(std::ceil(points(40, drawn_max_y_ + margin)))};
}

std::string graph::bounding_box_comment() const {
  const PageBox b = bounding_box();
  return "%%BoundingBox: " + std::to_string(b.llx) + " " + std::to_string(b.lly) + " " + std::to_string(b.urx) + " " +
         std::to_string(b.ury);
}

void graph::close_page() {
  // Points still in the buffer would otherwise be missing from the page.
  end_path();
  out_ << "showpage\n";
}

// Continues the pending path when the new points start where it ended; otherwise strokes it and
// moves to the new start. The first point is thus the current position, and only the later ones
// enter the buffer.
void graph::add_points(const std::vector<PagePoint>& points) {
  if (points.empty()) return;
  const PagePoint& first = points.front();
  if (pending_ == 0) {
    write_move(first.x, first.y);
  } else if (first.x != last_x_ || first.y != last_y_) {
    end_path();
    write_move(first.x, first.y);
  }
  last_x_ = first.x;
  last_y_ = first.y;
  for (std::size_t i = 1; i < points.size(); ++i) {
    if (pending_ == kMaxPoints) {
      // Full buffers: stroke what is pending and go on from its end.
      end_path();
      // Stroking ends the path, so a new one needs its own starting point.
      write_move(last_x_, last_y_);
    }
    xbuf_[pending_] = points[i].x;
    ybuf_[pending_] = points[i].y;
    ++pending_;
    last_x_ = points[i].x;
    last_y_ = points[i].y;
  }
}

void graph::end_path() {
  if (pending_ == 0) return;
  int start = 0;
  // Splits long paths into strokes of 100 lines, each starting again at the last point written:
  // 250 pending points go out as 100, 100 and 50. Up to 101 points stay in one stroke.
  while (pending_ - start > 101) {
    for (int i = start; i < start + 100; ++i) write_line(xbuf_[i], ybuf_[i]);
    out_ << "s\n";
    write_move(xbuf_[start + 99], ybuf_[start + 99]);
    start += 100;
  }
  for (int i = start; i < pending_; ++i) write_line(xbuf_[i], ybuf_[i]);
  out_ << "s\n";
  pending_ = 0;
}

void graph::frame() {
  add_points({{page_x(x_min_), page_y(y_min_)},
              {page_x(x_max_), page_y(y_min_)},
              {page_x(x_max_), page_y(y_max_)},
              {page_x(x_min_), page_y(y_max_)},
              {page_x(x_min_), page_y(y_min_)}});
  end_path();
}

// Clips each piece to the window by intersecting the parameter ranges in which its x and its y lie
// inside. For x from -1 to 3 and a window from 0 to 2, d is 4 and t runs from 0.25 to 0.75.
// Unclipped neighbours share their end point, so add_points joins them into one path.
void graph::polyline(const std::vector<float>& xs, const std::vector<float>& ys) {
  const std::size_t n = std::min(xs.size(), ys.size());
  // Parameter range [lower, upper] of the line x0 + t d inside [lo, hi].
  auto range = [](double x0, double d, double lo, double hi, double& lower, double& upper) {
    // A nearly constant coordinate would mean dividing by almost zero; it lies either inside
    // throughout or outside throughout.
    if (std::fabs(d) > 1e-10) {
      const double ta = (lo - x0) / d, tb = (hi - x0) / d;
      lower = d > 0 ? ta : tb;
      upper = d > 0 ? tb : ta;
    } else if (x0 < lo || x0 > hi) {
      // A lower limit above the upper one marks an empty range, which fails the test of t0 against
      // t1.
      lower = 1;
      upper = 0;
    } else {
      lower = 0;
      upper = 1;
    }
  };
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const double x0 = xs[i], y0 = ys[i];
    const double dx = xs[i + 1] - x0, dy = ys[i + 1] - y0;
    double xl, xu, yl, yu;
    range(x0, dx, x_min_, x_max_, xl, xu);
    range(y0, dy, y_min_, y_max_, yl, yu);
    const double t0 = std::max({xl, yl, 0.0});
    const double t1 = std::min({xu, yu, 1.0});
    if (t0 < t1) {
      add_points({{page_x(x0 + t0 * dx), page_y(y0 + t0 * dy)},
                  {page_x(x0 + t1 * dx), page_y(y0 + t1 * dy)}});
    }
  }
  end_path();
}

void graph::line(float x1, float y1, float x2, float y2) { polyline({x1, x2}, {y1, y2}); }

namespace {

// Tick positions k1 .. k2 of an axis with step d from origin a over [lo, hi].
bool tick_span(double lo, double hi, double a, double d, long long& k1, long long& k2) {
  // Written as negated comparisons so that NaN is refused too; the size limit keeps the conversion
  // to long long in range.
  if (!(d > 0) || !(std::fabs((hi - a) / d) < 1e15) || !(std::fabs((lo - a) / d) < 1e15)) return false;
  k1 = static_cast<long long>(std::trunc((lo - a) / d));
  // Truncation goes towards zero, so below the origin one more step is needed to start at or
  // before lo: -1.5 becomes -1, then -2.
  if (lo < a) --k1;
  k2 = static_cast<long long>(std::trunc((hi - a) / d));
  if (hi < a) --k2;
  return k2 - k1 < 1000000;
}

}  // namespace

void graph::x_axis_ticks(float origin, float height, float from, float to, float spacing, int n) {
  if (height < y_min_ || height > y_max_) return;  // the axis lies outside the window
  // The slight widening keeps an end tick that rounding would put just outside; the window still
  // limits it.
  const double lo = std::max<double>(from - 1e-5 * x_range_, x_min_);
  const double hi = std::min<double>(to + 1e-5 * x_range_, x_max_);
  if (!(hi > lo) || n <= 0) return;
  const double d = static_cast<double>(spacing) / n;
  long long k1, k2;
  if (!tick_span(lo, hi, origin, d, k1, k2)) return;
  const int yh = page_y(height);
  for (long long k = k1; k <= k2; ++k) {
    // The first piece starts at lo, which need not be a tick position, and so it gets a tick of
    // height 0.
    const double p = k == k1 ? lo : origin + k * d;
    const double next = k == k2 ? hi : origin + (k + 1) * d;
    // Every n-th tick is a long one: with a unit of 4 it has 20 page units against 8 for the
    // others.
    const int tick = k == k1 ? 0 : (k % n == 0 ? 5 : 2) * h_tick_unit_;
    const int px = page_x(p);
    // Goes up the tick, back down and on to the next position. The next piece starts on that same
    // page point, so the axis continues as one path.
    add_points({{px, yh}, {px, yh + tick}, {px, yh}, {page_x(next), yh}});
  }
  end_path();
}

// The same walk as x_axis_ticks with the directions exchanged; the ticks point to the right.
void graph::y_axis_ticks(float position, float origin, float from, float to, float spacing, int n) {
  if (position < x_min_ || position > x_max_) return;  // the axis lies outside the window
  const double lo = std::max<double>(from - 1e-5 * y_range_, y_min_);
  const double hi = std::min<double>(to + 1e-5 * y_range_, y_max_);
  if (!(hi > lo) || n <= 0) return;
  const double d = static_cast<double>(spacing) / n;
  long long k1, k2;
  if (!tick_span(lo, hi, origin, d, k1, k2)) return;
  const int xp = page_x(position);
  for (long long k = k1; k <= k2; ++k) {
    const double p = k == k1 ? lo : origin + k * d;
    const double next = k == k2 ? hi : origin + (k + 1) * d;
    const int tick = k == k1 ? 0 : (k % n == 0 ? 5 : 2) * v_tick_unit_;
    const int py = page_y(p);
    add_points({{xp, py}, {xp + tick, py}, {xp, py}, {xp, page_y(next)}});
  }
  end_path();
}

namespace {

// Width in characters of an axis label; v is rounded when no decimals are shown.
int label_width(double& v, int w) {
  int c;
  // Without decimals v itself is changed, and the caller prints that value: 2.5 becomes 2 and 2.6
  // becomes 3. With decimals the count starts with them and the point, so -12.5 with w = 1 takes 2
  // + 2 + 1 = 5.
  if (w == 0) {
    c = 0;
    v = std::trunc(v >= 0 ? v + 0.499 : v - 0.499);
  } else {
    c = w + 1;
  }
  const double t = std::fabs(std::trunc(v));
  for (double threshold : {1.0, 10.0, 100.0, 1000.0, 10000.0, 100000.0})
    if (t >= threshold) ++c;
  if (v < 0) ++c;
  // Zero reaches no threshold but still prints one digit.
  return std::max(c, 1);
}

// Label positions k1 .. k2 from origin a with spacing S over [lo, hi]; false when there is none.
bool label_span(double lo, double hi, double a, double S, long long& k1, long long& k2) {
  if (!(S > 0)) return false;
  // Truncation towards zero can miss a position at either end, so the callers go two further on
  // both sides and test each value against the limits.
  const double t1 = std::trunc((lo - a) / S), t2 = std::trunc((hi - a) / S);
  if (!(std::fabs(t1) < 1e15) || !(std::fabs(t2) < 1e15)) return false;
  k1 = static_cast<long long>(t1);
  k2 = static_cast<long long>(t2);
  return k2 >= k1;
}

}  // namespace

// The label text, shown from the page point (x, y): the rounded value without decimals, else the
// value with 2 significant digits.
void graph::write_label(double rounded, float v, int decimals, double x, double y) {
  // Composed apart from the page so that its length is known to extend_text.
  std::ostringstream text;
  if (decimals == 0) {
    text << static_cast<long long>(rounded);
  } else {
    text << std::setprecision(2) << v;
    out_ << std::setprecision(2);  // stays in force, as it did when the value was written here
  }
  out_ << '(' << text.str() << ")show\n";
  extend_text(x, y, text.str().size());
}

void graph::x_axis_labels(float origin, float height, float from, float to, float spacing, int decimals) {
  out_ << "/Symbol findfont " << font_size_ << " scalefont setfont\n";
  if (height < y_min_ || height > y_max_) return;
  const double lo = std::max<double>(from - 1e-5 * x_range_, x_min_);
  const double hi = std::min<double>(to + 1e-5 * x_range_, x_max_);
  long long k1, k2;
  if (!label_span(lo, hi, origin, spacing, k1, k2)) return;
  // A spacing too small for the range would cover the axis with labels; a message on the console
  // replaces them.
  if (k2 - k1 > 30) {
    std::cout << " label_x, too many labels,.. n1,n2=" << k1 << "," << k2 << std::endl;
    return;
  }
  const int w = std::clamp(decimals, 0, 7);
  for (long long i = k1 - 2; i <= k2 + 2; ++i) {
    const float v = origin + spacing * static_cast<float>(i);
    if (v < lo || v > hi) continue;
    double shown = v;
    const int c = label_width(shown, w);
    // Stops at the first label that is too wide; those already written stay on the page.
    if (c > 9) {
      std::cout << " label_x, labels too long,.. itot=" << c << std::endl;
      return;
    }
    out_ << page_x(v) << "  " << page_y(height) << " m\n";
    // Shifts left by a quarter of the font size per character, to centre the label under its
    // position, with the point counted as half a character. Font size 50 and 3 characters with
    // decimals give -31.25.
    const double dx = -0.25 * font_size_ * (w == 0 ? c : c - 0.5);
    const double dy = -font_size_;
    out_ << std::setprecision(4) << dx << ' ' << dy << " rmoveto\n";
    write_label(shown, v, w, page_x(v) + dx, page_y(height) + dy);
  }
}

// Follows the steps of x_axis_labels along the vertical axis, with the same limits on the number
// and width of the labels.
void graph::y_axis_labels(float position, float origin, float from, float to, float spacing, int decimals) {
  out_ << "/Symbol findfont " << font_size_ << " scalefont setfont\n";
  if (position < x_min_ || position > x_max_) return;
  const double lo = std::max<double>(from - 1e-5 * y_range_, y_min_);
  const double hi = std::min<double>(to + 1e-5 * y_range_, y_max_);
  long long k1, k2;
  if (!label_span(lo, hi, origin, spacing, k1, k2)) return;
  if (k2 - k1 > 30) {
    std::cout << " label_Y, too many labels,.. n1,n2=" << k1 << "," << k2 << std::endl;
    return;
  }
  const int w = std::clamp(decimals, 0, 7);
  for (long long i = k1 - 2; i <= k2 + 2; ++i) {
    const float v = origin + spacing * static_cast<float>(i);
    if (v < lo || v > hi) continue;
    double shown = v;
    const int c = label_width(shown, w);
    if (c > 9) {
      std::cout << " label_y, labels too long,.. itot=" << c << std::endl;
      return;
    }
    out_ << page_x(position) << "  " << page_y(v) << " m\n";
    const double dx = -c - 1;
    const double dy = -0.25;
    out_ << std::setprecision(4) << dx << ' ' << dy << " rmoveto\n";
    write_label(shown, v, w, page_x(position) + dx, page_y(v) + dy);
  }
}

void graph::set_char_size(float factor) {
  // In page units of 0.2 point: factor 1.3 gives 65 units or 13 points. Only the value is stored
  // here; the label methods write the font command.
  font_size_ = 50 * factor;
  text_offset1_ = 0.5f * factor;
  text_offset2_ = 0.71f * factor;
}

// Accepts names wholly in lower or wholly in upper case; for others the colour in force stays. A
// colour applies when a path is stroked, so pending points must be ended before the change, as the
// drawing methods here do.
void graph::set_color(const std::string& name) {
  struct Colour {
    const char* lower;
    const char* upper;
    const char* line;
  };
  static const Colour colours[] = {
      {"red", "RED", "1.00 0.00 0.00  setrgbcolor "},
      {"green", "GREEN", "0.00 1.00 0.00  setrgbcolor "},
      {"blue", "BLUE", "0.00 0.00 1.00  setrgbcolor "},
      {"black", "BLACK", "0.00 0.00 0.00  setrgbcolor "},
      {"white", "WHITE", "1.00 1.00 1.00  setrgbcolor "},
      {"yellow", "YELLOW", "1.00 1.00 0.00  setrgbcolor "},
  };
  for (const Colour& c : colours) {
    if (name == c.lower || name == c.upper) {
      out_ << c.line << '\n';
      return;
    }
  }
  std::cout << "Invalid color...!" << std::endl;
}

void graph::set_line_width(int n) {
  // The widest line of the page sets the margin of the bounding box, even if a thinner one
  // follows.
  max_line_width_ = std::max(max_line_width_, n);
  out_ << n << "  setlinewidth\n";
}

void graph::set_dash(int style) {
  const int u = dash_unit_;
  switch (style) {
    case 1: out_ << "[1 " << 4 * u; break;
    case 2: out_ << '[' << 6 * u << ' ' << 4 * u; break;
    case 3: out_ << "[1 " << 4 * u << ' ' << 9 * u << ' ' << 4 * u; break;
    case 4: out_ << "[1 " << 3 * u << " 1 " << 3 * u << ' ' << 9 * u << ' '; break;
    case 5: out_ << "[1 " << 3 * u << " 1 " << 3 * u << " 1 " << 3 * u << ' ' << 9 * u << ' ' << 3 * u; break;
    case 6: out_ << '[' << 16 * u << ' ' << 6 * u; break;
    case 10: out_ << "[2 " << 6 * u; break;
    // An empty array means a solid line in PostScript and ends an earlier dash pattern.
    case 7: out_ << "[ "; break;
    // An unknown style leaves the pattern in force as it is.
    default: return;
  }
  out_ << "] 0 setdash\n";
}

// Only the centre is tested against the window, so a symbol near the edge may reach over it.
void graph::plot_symbol(float x, float y, float size, int symbol) {
  if (x < x_min_ || x > x_max_ || y < y_min_ || y > y_max_) return;
  if (symbol < 1 || symbol >= kSymbolCount) return;
  const SymbolShape& shape = kSymbols[symbol];
  const int px = page_x(x), py = page_y(y);
  std::vector<PagePoint> points;
  for (int i = 0; i < shape.count; ++i) {
    // The offsets are added in page units, so the symbol keeps its size whatever the window shows:
    // size 1 with a unit of 4 is a square of 8 units.
    points.push_back({px + static_cast<int>(shape.dx[i] * size * v_tick_unit_),
                      py + static_cast<int>(shape.dy[i] * size * v_tick_unit_)});
  }
  add_points(points);
  end_path();
}

// angle is in degrees and distance in window units; together they place the text relative to the
// point.
void graph::label_point(float x, float y, float angle, float distance, const std::string& text) {
  const double a = angle * 3.1415 / 180;
  const double tx = x + distance * std::cos(a);
  const double ty = y + distance * std::sin(a);
  // Arrow from the text to the point, in panel centimetres.
  const double p = (x - tx) / x_range_ * width_;
  const double q = (y - ty) / y_range_ * height_;
  // The arrow in its own frame, u along its length and w across: shaft from the text to the tip,
  // the two barbs at 0.8, and back.
  static const double uw[7][2] = {{0, 0}, {1, 0}, {0.8, 0.05}, {1, 0}, {0.8, -0.05}, {1, 0}, {0, 0}};
  std::vector<float> xs, ys;
  for (const auto& [u, w] : uw) {
    // Turned into the arrow's direction in centimetres and only then converted to window units, so
    // the head is not skewed when the two axes have different scales.
    xs.push_back(static_cast<float>(tx + (p * u - q * w) / width_ * x_range_));
    ys.push_back(static_cast<float>(ty + (q * u + p * w) / height_ * y_range_));
  }
  polyline(xs, ys);
  out_ << page_x(tx) << "  " << page_y(ty) << " m\n";
  out_ << "/Times-Roman findfont " << std::setprecision(4) << font_size_ << " scalefont setfont\n";
  out_ << '(' << ps_escape(text) << ")show\n";
  // The length before escaping, since the added backslashes are not shown.
  extend_text(page_x(tx), page_y(ty), text.size());
}

int draw_result_map(const MapInput& map, const std::string& file_name) {
  const float X0 = map.box_x_min, X1 = map.box_x_max;
  const float Y0 = map.box_y_min, Y1 = map.box_y_max;
  // Refused before the file is opened, so an existing file is not truncated for an empty box.
  if (!(X1 > X0) || !(Y1 > Y0)) return 0;
  std::ofstream out(file_name, std::ios::out | std::ios::trunc);
  if (!out) return 0;
  // Drawn into memory first, because the bounding box belongs near the top but is known only at
  // the end.
  std::ostringstream page;
  graph g(page);
  g.set_page_parameters(100, 100, 10, 10);
  g.open_page();
  // The map's y runs horizontally and its x vertically, which is why the segments below are passed
  // y first.
  g.set_window(Y0, Y1, X0, X1);
  g.frame();
  g.x_axis_ticks(X0, Y0, X0, X1, 0.2f, 10);
  g.x_axis_labels(X0, Y0, X0, X1, 0.2f, 2);
  g.y_axis_ticks(Y0, Y0, Y0, Y1, 0.2f, 10);
  g.y_axis_labels(Y0, X0, Y0, Y1, 0.2f, 2);
  g.set_char_size(1.3f);
  g.set_color("black");
  g.set_dash(2);
  g.set_char_size(0.5f);
  for (const MapSegment& s : map.segments) g.line(s.y1, s.x1, s.y2, s.x2);
  g.set_color("blue");
  for (const MapSite& site : map.sites) {
    const float c1 = static_cast<float>(site.coord1), c2 = static_cast<float>(site.coord2);
    g.label_point(c1, c2, 1, 0.01f, site.name);
    g.plot_symbol(c1, c2, 1, 1);
  }
  g.set_color("red");
  g.set_line_width(1);
  g.set_dash(7);
  // Drawn after the dashed black lines, so the solid red ones cover them where a segment is part
  // of a frontier.
  for (const MapSegment& s : map.segments)
    if (s.frontier) g.line(s.y1, s.x1, s.y2, s.x2);
  g.close_page();
  // The box of what was drawn takes the place of the prolog's second line.
  std::string text = page.str();
  const std::size_t line2 = text.find('\n') + 1;
  // The replaced length stops before the line feed, so the lines after it keep their places.
  text.replace(line2, text.find('\n', line2) - line2, g.bounding_box_comment());
  out << text;
  out.close();
  // Tested after close, which writes out the remaining buffer and can itself fail.
  return out ? 1 : 0;
}
