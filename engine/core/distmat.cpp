/*
 * Reads a distance matrix subsection into a lower triangle with one label per row, and writes it
 * back in the same form. get_settings hands each keyword to read_id_content, which stores simple
 * values or passes labels and data to their readers; inline and external data both end in
 * read_MatrixData. The size must come before the labels and the data, and the label position
 * before the data, because the readers use them as they stand. label_count_ is the declared size
 * and may differ from the triangle's dim and from the number of labels held while reading is under
 * way.
 */
#include "engine/core/distmat.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <ios>
#include <limits>
#include <sstream>

#include "engine/core/errors.h"
#include "engine/core/lexical.h"
#include "engine/core/settings.h"
#include "platform/format.h"
#include "platform/input_text.h"
#include "platform/text_number.h"

namespace {

// The largest streamsize tells ignore() to skip without a count limit, up to the delimiter or the
// end of input.
constexpr auto kWholeLine = std::numeric_limits<std::streamsize>::max();
const char* const kReadId = "DistMat::read_id_content()";
const char* const kReadData = "DistMat::read_MatrixData()";
const char* const kSettings = "DistMat::get_settings( ifstream& ifs)";

// The character functions are undefined for negative values other than EOF, so bytes above 127
// pass through unsigned char, and EOF is ruled out beforehand.
bool is_blank(int c) { return c != EOF && std::isspace(static_cast<unsigned char>(c)); }
bool is_alnum(int c) { return c != EOF && std::isalnum(static_cast<unsigned char>(c)); }
bool is_digit(int c) { return c != EOF && std::isdigit(static_cast<unsigned char>(c)); }
bool is_graph(int c) { return c != EOF && std::isgraph(static_cast<unsigned char>(c)); }

// The pattern must take exactly two ints; longer text is cut to the buffer.
std::string formatted(const char* pattern, int a, int b) {
  char buf[160];
  std::snprintf(buf, sizeof buf, pattern, a, b);
  return buf;
}

void report_13(const char* pattern, int a, int b) {
  E.error(ERROR, formatted(pattern, a, b), Msg::distance_matrix_values_unreadable);
}

// Up to the first graphic character, which is consumed and returned; "#" drops its line.
// EOF when the stream fails first.
int first_graphic(std::istream& in) {
  for (;;) {
    const int c = in.get();
    if (in.fail()) return EOF;
    if (c == '#') {
      in.ignore(kWholeLine, '\n');
      continue;
    }
    if (is_graph(c)) return c;
  }
}

// Blank lines and comment lines before a row; the row's first character stays in the stream.
void skip_to_row(std::istream& in) {
  // Peeks instead of reading, since read_rows looks at the first character of the row and then
  // parses it as part of a label or value.
  for (;;) {
    const int c = in.peek();
    if (c == EOF) return;
    if (c == '#') {
      in.ignore(kWholeLine, '\n');
    } else if (is_blank(c)) {
      in.get();
    } else {
      return;
    }
  }
}

}  // namespace

DistMat::DistMat() : TriMat(0) {}

// Sizes the triangle but leaves label_count_ at 0, which counts as no matrix given; set_size sets
// both.
DistMat::DistMat(const int& n) : TriMat(n) {}

DistMat::DistMat(const DistMat& other) = default;

DistMat::~DistMat() = default;

const std::string& DistMat::label(int i) const {
  // Static, so that the returned reference outlives the call.
  static const std::string none;
  if (i < 0 || static_cast<std::size_t>(i) >= labels_.size()) return none;
  return labels_[static_cast<std::size_t>(i)];
}

void DistMat::set_labels(std::vector<std::string> labels) {
  labels_ = std::move(labels);
  has_labels_ = true;
}

void DistMat::make_labels() {
  labels_.assign(static_cast<std::size_t>(label_count_ > 0 ? label_count_ : 0), std::string());
  has_labels_ = true;
}

void DistMat::make_labels_for(std::istream& in) {
  if (text_can_hold(in, label_count_)) {
    make_labels();
    return;
  }
  labels_.clear();
  has_labels_ = true;
}

void DistMat::set_label(int i, std::string label) {
  if (i < 0 || i >= label_count_) return;
  // The limit is the declared count, not the current length, so the list can start empty and
  // lengthen as labels arrive.
  if (labels_.size() <= static_cast<std::size_t>(i)) labels_.resize(static_cast<std::size_t>(i) + 1);
  labels_[static_cast<std::size_t>(i)] = std::move(label);
}

void DistMat::set_size(int n) {
  create(n);
  // Set before make_labels, which takes its length from it.
  label_count_ = n > 0 ? n : 0;
  make_labels();
}

// The profile and the label position are left as they were. Assigning a new vector, unlike
// clear(), also lets go of the label storage.
void DistMat::reset() {
  label_count_ = 0;
  matrix_name_.clear();
  labels_ = std::vector<std::string>();
  has_labels_ = false;
  initialize();
  constant_mode = 0;
}

DistMat& DistMat::operator=(const DistMat& other) {
  // Needed because reset() below would wipe the source along with the target.
  if (&other == this) return *this;
  reset();
  profile_ = other.profile_;
  matrix_name_ = other.matrix_name_;
  label_count_ = other.label_count_;
  label_position_ = other.label_position_;
  if (other.has_labels_) {
    labels_ = other.labels_;
    // label_count_ is already copied here; the resize gives the copy one label per declared row
    // even if the source list was shorter.
    labels_.resize(static_cast<std::size_t>(label_count_));
    has_labels_ = true;
  }
  TriMat::operator=(other);
  return *this;
}

int DistMat::get_settings(std::istream& in) {
  std::string keyword;
  // An unreadable value stops the loop at once, so keywords after it are not applied.
  while (get_next_ident(in, keyword)) {
    if (!is_identifier(keyword)) {
      E.error(WARNING, kSettings, Msg::unexpected_keyword_in_distance_matrix);
      return 0;
    }
    if (!read_id_content(in, keyword)) {
      E.error(ERROR, kSettings, Msg::distance_matrix_unreadable);
      return 0;
    }
  }
  return 1;
}

int DistMat::read_id_content(std::istream& in, std::string keyword) {
  if (keyword == "matrixname") {
    std::string name;
    if (!get_qstring(in, name)) return 0;
    matrix_name_ = name;
    return 1;
  }
  if (keyword == "matrixsize") {
    // Zero is accepted here, but read_matrix_data_keyword later refuses to read data for it.
    int n = 0;
    if (!(in >> n)) {
      E.error(ERROR, kReadId, Msg::matrix_size_missing);
      return 0;
    }
    if (n < 0) {
      E.error(ERROR, kReadId, Msg::matrix_size_invalid);
      return 0;
    }
    // The triangle is built when its data are read, once the text is known to hold them.
    destroy();
    label_count_ = n;
    // Labels of another size no longer belong to this matrix.
    labels_ = std::vector<std::string>();
    has_labels_ = false;
    return 1;
  }
  if (keyword == "labelposition") {
    std::string word;
    // A missing value is no error: the position keeps its earlier setting. Below, 0 means labels
    // on one line ahead of the rows, 1 a label at the start of each row.
    if (!get_qstring(in, word)) return 1;
    word = to_upper_copy(word);
    if (word == "LINE") {
      label_position_ = 0;
    } else if (word == "COLUMN") {
      label_position_ = 1;
    } else {
      E.error(ERROR, kReadId, Msg::label_position_invalid);
      return 0;
    }
    return 1;
  }
  if (keyword == "hapllabels") return read_hapl_labels(in);
  if (keyword == "matrixdata") return read_matrix_data_keyword(in);
  E.error(ERROR, kReadId, Msg::matrix_data_not_found);
  return 0;
}

int DistMat::read_hapl_labels(std::istream& in) {
  in.ignore(kWholeLine, '{');
  make_labels_for(in);
  for (int k = 0; k < label_count_; ++k) {
    std::string word;
    if (!(in >> word)) {
      E.error(ERROR, kReadId, Msg::missing_haplotype_labels);
      return 0;
    }
    // The closing brace may touch the last label. For size 3, "a b c}" ends with label "c", while
    // "a b }" fails, since the brace stands where the third label should be.
    const auto brace = word.find('}');
    if (brace != std::string::npos) {
      set_label(k, word.substr(0, brace));
      // A brace attached to the last label closes a complete list.
      if (k == label_count_ - 1 && brace > 0) return 1;
      E.error(ERROR, kReadId, Msg::missing_haplotype_labels);
      return 0;
    }
    set_label(k, word);
  }
  // Words beyond the declared count are skipped up to the brace without a message.
  in.ignore(kWholeLine, '}');
  return 1;
}

int DistMat::read_matrix_data_keyword(std::istream& in) {
  if (label_count_ == 0) {
    E.error(ERROR, kReadId, Msg::matrix_size_missing);
    return 0;
  }
  // Labels made anew by the data reader.
  has_labels_ = false;
  const int c = first_graphic(in);
  if (c == EOF) return 0;
  // A letter or digit here can only begin the word EXTERN; it is put back so that get_qstring sees
  // the whole word.
  if (is_alnum(c)) {
    in.putback(static_cast<char>(c));
    std::string word;
    if (!get_qstring(in, word)) {
      E.error(ERROR, kReadId, Msg::distance_matrix_data_unreadable);
      return 0;
    }
    if (to_upper_copy(word) != "EXTERN") {
      E.error(ERROR, kReadId, Msg::unexpected_keyword_after_matrix_data);
      return 0;
    }
    std::string name;
    if (!get_qstring(in, name)) {
      E.error(ERROR, kReadId, Msg::external_matrix_file_name_missing);
      return 0;
    }
    // Takes off the first and last character when the name contains a quote; a lone quote leaves
    // an empty name.
    if (name.find('"') != std::string::npos) name = name.size() >= 2 ? name.substr(1, name.size() - 2) : "";
    E.error(INFO, kReadId, Msg::reading_external_distance_matrix);
    const std::string full = current_directory() + name;
    platform::InputText file(full);
    if (!file.is_open() || file.fail()) {
      E.error(ERROR, kReadId, Msg::external_distance_matrix_unreadable);
      return 0;
    }
    // The external file holds just labels and rows: size and label position come from the keywords
    // read earlier.
    if (!read_MatrixData(file)) {
      E.error(ERROR, kReadId, Msg::external_distance_matrix_unreadable);
      return 0;
    }
    // The full path replaces a name given by the matrixname keyword.
    matrix_name_ = full;
    return 1;
  }
  if (c == '{') {
    if (!read_MatrixData(in)) return 0;
    int d;
    // After the rows nothing but blanks may stand before the closing brace, so surplus rows are
    // reported here.
    do {
      d = in.get();
    } while (!in.fail() && is_blank(d));
    if (in.fail() || d != '}') {
      E.error(ERROR, kReadId, Msg::haplotype_labels_unreadable);
      return 0;
    }
    return 1;
  }
  E.error(ERROR, kReadId, Msg::distance_matrix_data_unreadable);
  return 0;
}

int DistMat::read_label_line(std::istream& in) {
  for (int j = 0; j < label_count_; ++j) {
    int c;
    do {
      c = in.get();
      // The labels must share one line: a line end before the declared count is reached means that
      // some are missing.
      if (c == '\n' || in.fail()) {
        E.error(ERROR, kReadData, Msg::missing_haplotype_labels);
        return 0;
      }
    } while (is_blank(c));
    if (!is_alnum(c)) {
      E.error(ERROR, kReadData, Msg::missing_haplotype_labels);
      return 0;
    }
    in.putback(static_cast<char>(c));
    std::string label;
    if (!get_qstring(in, label)) {
      E.error(ERROR, kReadData, Msg::missing_haplotype_labels);
      return 0;
    }
    set_label(j, label);
  }
  int c;
  for (;;) {
    c = in.get();
    // A letter or digit after the last expected label means too many labels; it stops the loop and
    // fails the line end test below.
    if (in.fail() || is_alnum(c) || c == '\n' || c == '}') break;
    if (c == '#') {
      in.ignore(kWholeLine, '\n');
      c = in.get();
      skip_comments(in);
      break;
    }
  }
  if (in.fail() || c != '\n') {
    E.error(ERROR, kReadData, Msg::haplotype_labels_unreadable);
    return 0;
  }
  return 1;
}

int DistMat::read_rows(std::istream& in) {
  const int n = label_count_;
  int start = 0;
  int width = n;
  // Rows may be split into blocks of columns. With n = 5 and three columns per block, row 3 ends
  // after three values, which sets width = 3; row 4 then stops at that width. Next start = 3 and
  // width = 2, so the second block holds rows 3 and 4 from column 3 on, and start = 5 ends the
  // loop.
  while (start < n) {
    for (int i = start; i < n; ++i) {
      // Needed when read_MatrixData began with an empty triangle; one built whole never grows
      // here.
      if (i >= dim) grow(i + 1);
      skip_to_row(in);
      const int first = in.peek();
      if (label_position_ == 0 && (first == '-' || first == '+' || first == '.')) {
        report_13("DistMat::read_MatrixData()->line %d, column %d", i + 1, start + 1);
        return 0;
      }
      skip_comments(in);
      if (label_position_ == 1) {
        std::string label;
        if (!(in >> label)) {
          E.error(ERROR, kReadData, Msg::missing_haplotype_labels);
          return 0;
        }
        set_label(i, label);
      }
      for (int k = start; k <= i; ++k) {
        // The block's width is known by now, so the row must end here; further values on the line
        // are an error.
        if (k - start == width) {
          if (test_end_of_line(in)) break;
          return 0;
        }
        int c;
        // Stops at a line end instead of skipping it, because that is how a block's width is
        // recognised.
        do {
          c = in.get();
        } while (!in.fail() && c != '\n' && is_blank(c));
        if (!in.fail() && c == '\n') {
          if (k == i) {
            if (i == start) {
              // A block without any column would never end.
              report_13("DistMat::read_MatrixData()->line %d, column %d", i + 1, k + 1);
              return 0;
            }
            width = i - start;
            break;
          }
          report_13("DistMat::read_MatrixData()->Line %d contains more than %d distances.", i, i);
          return 0;
        }
        // A value has to start with a digit, so negative numbers and forms such as ".5" are
        // refused. The word is then parsed whole, and one too large for a double is refused as
        // well.
        if (!in.fail() && is_digit(c)) {
          in.putback(static_cast<char>(c));
          std::string word;
          double value = 0.0;
          if (!(in >> word) || platform::parse_leading_double(word, value) == 0 || value == HUGE_VAL) {
            report_13("DistMat::read_MatrixData() (line %d, column %d)", i + 1, k + 1);
            return 0;
          }
          if (i < dim && k < dim) (*this)(i, k) = static_cast<float>(value);
          continue;
        }
        report_13("DistMat::read_MatrixData()->line %d, column %d", i + 1, k + 1);
        return 0;
      }
    }
    start += width;
    // An upper bound for the next block; if that block is narrower than the columns left, its
    // first short row sets the width again.
    width = n - width;
  }
  // The last row stops at its diagonal value without reading on, so one character after it,
  // normally the line end, is taken here.
  in.get();
  return 1;
}

int DistMat::read_MatrixData(std::istream& in) {
  // The triangle with the diagonal is built whole when the text can hold it (a value and a
  // separator each); otherwise it grows with the rows read, so that a size the data do not fill
  // costs nothing in proportion to it before the report of the missing row.
  const double n = label_count_;
  // The count is worked out in double because it outgrows a 32-bit int: n = 100000 needs
  // 5000050000 values.
  if (!text_can_hold(in, n * (n + 1.0) / 2.0))
    create(0);
  else if (dim != label_count_)
    create(label_count_);
  if (labels_.size() != static_cast<std::size_t>(label_count_ > 0 ? label_count_ : 0) || !has_labels_)
    make_labels_for(in);
  skip_comments(in);
  // Labels in column position are read row by row in read_rows instead.
  if (label_position_ == 0 && !read_label_line(in)) return 0;
  if (!read_rows(in)) return 0;
  labels_.resize(static_cast<std::size_t>(label_count_));
  return 1;
}

// The name found is the external file's name as written, a fixed text for inline data, or "none"
// without data. The external file is not opened, and reading stops at the matrixdata keyword.
void DistMat::get_mat_name(std::istream& in) {
  matrix_name_ = "none";
  std::string keyword;
  while (get_next_ident(in, keyword)) {
    if (!is_identifier(keyword)) {
      E.error(WARNING, kSettings, Msg::unexpected_keyword_in_distance_matrix);
      return;
    }
    if (keyword == "matrixdata") {
      matrix_name_ = "Defined In project file";
      const int c = first_graphic(in);
      if (c == EOF) return;
      if (is_alnum(c)) {
        in.putback(static_cast<char>(c));
        std::string word, name;
        if (get_qstring(in, word) && to_upper_copy(word) == "EXTERN" && get_qstring(in, name)) {
          if (name.find('"') != std::string::npos)
            name = name.size() >= 2 ? name.substr(1, name.size() - 2) : "";
          matrix_name_ = name;
        }
      }
      return;
    }
    std::string value;
    // Reads past the value so that the next call finds a keyword.
    get_qstring(in, value);
  }
}

std::ostream& operator<<(std::ostream& os, DistMat& m) {
  const int n = m.label_count();
  if (n == 0) return os;
  os << "\t[[DistanceMatrix]]\n\n";
  os << "\t\tMatrixName= \"" << m.matrix_name() << "\"\n";
  os << "\t\tMatrixSize= " << n << "\n";
  // LINE is written whatever position the matrix was read with, because the labels go out on one
  // line ahead of the rows.
  os << "\t\tLabelPosition=" << "LINE" << "\n";
  os << "\t\tMatrixData={";
  if (!m.has_labels()) E.error(INFO, "operator <<(ostream& os, DistMat& DM)", Msg::missing_haplotype_labels);
  os << std::endl;
  for (const auto& label : m.labels()) os << label << " ";
  os << std::endl;
  // Constant mode holds no triangle of its own: every element comes from the element access.
  const int rows = m.constant_mode ? n : m.dim;
  {
    // The writer's scope closes before os is used directly again, which keeps the closing brace
    // behind the rows.
    fmt::BlockWriter out(os);
    for (int i = 0; i < rows; ++i) {
      if (i) out.put('\n');
      const float* row = m.constant_mode ? nullptr : m.row(i);
      for (int j = 0; j <= i; ++j) write_matrix_value(out, row ? row[j] : m(i, j), j == 0);
    }
  }
  // These settings stay on the caller's stream after the return, so later numbers are printed with
  // five decimals unless the caller changes them.
  os.precision(5);
  os.setf(std::ios::fixed | std::ios::showpoint | std::ios::right);
  os << "\n\t\t}" << std::endl;
  return os;
}
