/*
 * Stores a matrix row by row in one vector and fills it with zeros or from a binary stream. The
 * public rows and cols are the shape asked for, while rows_ and cols_ are the shape in storage,
 * and indexing relies on the latter. A resize therefore runs in a fixed order: drop the data, set
 * rows and cols, allocate.
 */
#include "engine/core/rectmat.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "engine/core/errors.h"
#include "platform/files.h"

RectMat::RectMat(const int& r, const int& c) : rows(r), cols(c) { allocate_matrix(); }

// A null pointer becomes an empty file name, because building a std::string from null is
// undefined.
RectMat::RectMat(const char* file) : rows(0), cols(0) { read_from_file(file ? std::string(file) : std::string()); }

RectMat::~RectMat() { de_allocate_matrix(); }

int RectMat::allocate_matrix() {
  // Existing data is left untouched, so changing rows or cols alone never resizes the storage.
  if (has_data_) return 1;
  // Negative counts become 0 before the cast to size_t, which would turn them into huge sizes.
  const int r = rows > 0 ? rows : 0;
  const int c = cols > 0 ? cols : 0;
  cells_.assign(static_cast<std::size_t>(r) * static_cast<std::size_t>(c), 0.0);
  rows_ = r;
  cols_ = c;
  has_data_ = true;
  return 1;
}

bool RectMat::de_allocate_matrix() {
  // Assigning a fresh vector gives the memory back, whereas clear() would keep the capacity.
  cells_ = std::vector<double>();
  // Without data, rows and cols may already hold a shape set for the next allocation, so they
  // stay.
  if (has_data_) rows = cols = 0;
  rows_ = cols_ = 0;
  has_data_ = false;
  return true;
}

double& RectMat::out_of_bounds() {
  E.error(ERROR, "RectMat::operator()", Msg::array_out_of_bounds);
  // Clearing the cell on each call keeps a value written through one bad index from being read
  // through another.
  scratch_ = 0.0;
  return scratch_;
}

bool RectMat::display_matrix(std::ostream& os) const {
  if (!has_data_) {
    os << "Matrix contains no data" << std::endl;
    return true;
  }
  for (int r = 0; r < rows_; ++r) {
    for (int c = 0; c < cols_; ++c) os << cells_[static_cast<std::size_t>(r) * cols_ + c] << " ";
    os << "\n" << std::endl;
  }
  return true;
}

int RectMat::read_from_file() {
  std::ifstream in;
  if (!platform::open_for_reading(in, file_name)) {
    E.error(ERROR, "RectMat::read_from_file()", Msg::matrix_file_unopenable);
    return 0;
  }
  in >> *this;
  return 1;
}

int RectMat::read_from_file(std::string name) {
  file_name = std::move(name);
  read_from_file();
  return 1;
}

std::istream& operator>>(std::istream& is, RectMat& m) {
  if (is.fail()) {
    E.error(ERROR, "operator>>(ifstream& is, RectMat& S)", Msg::matrix_file_unopenable);
    return is;
  }
  std::int32_t r = 0, c = 0;
  is.read(reinterpret_cast<char*>(&r), 4);
  is.read(reinterpret_cast<char*>(&c), 4);
  // A refused header returns before the old data is dropped, so the matrix keeps its contents.
  if (!is || c > r || r < 0 || c < 0) {
    E.error(ERROR, "operator>>(istream& is, RectMat& S)", Msg::matrix_unreadable);
    return is;
  }
  // The storage must match the header before values are stored.
  m.de_allocate_matrix();
  m.rows = r;
  m.cols = c;
  m.allocate_matrix();
  // A short stream ends both loops, and the cells not reached keep the zeros of the allocation. A
  // 2 x 2 matrix with three values ends with 0 in its last cell and an error.
  for (int i = 0; i < m.rows_ && is; ++i)
    for (int j = 0; j < m.cols_; ++j) {
      double v;
      if (!is.read(reinterpret_cast<char*>(&v), 8)) break;
      m(i, j) = v;
    }
  if (is.fail()) E.error(ERROR, "operator>>(istream& is, RectMat& M)", Msg::matrix_unreadable);
  return is;
}
