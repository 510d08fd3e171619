/*
 * Stores a symmetric matrix as consecutive rows of its lower triangle, so that row i starts at
 * cell i(i+1)/2. Creating, copying and assigning go through allocate(), which zeroes the cells and
 * keeps dim equal to size_. Assignment and addition read the other matrix through its checked
 * operator(), so a constant-mode source supplies its constants.
 */
#include "engine/core/trimat.h"

#include <algorithm>
#include <ios>
#include <new>
#include <string>
#include <utility>

#include "engine/core/errors.h"
#include "platform/format.h"

// 1234.5 fills the field as 1234.50000, so without the blank it would run into the value before
// it.
void write_matrix_value(fmt::BlockWriter& out, float v, bool first) {
  std::string cell;
  // A value as wide as its field or wider still gets a blank before it.
  if (fmt::append_fixed(cell, static_cast<double>(v), 10, 5) >= 10 && !first) out.put(' ');
  out.text(cell);
}

TriMat::TriMat(const int& n) { allocate(n); }

TriMat::TriMat(const TriMat& other)
    : constant_mode(other.constant_mode), diag_value(other.diag_value), off_value(other.off_value) {
  allocate(other.size_);
  if (size_ == other.size_) cells_ = other.cells_;
}

TriMat::~TriMat() { delete_matrix(); }

void TriMat::allocate(int n) {
  cells_.clear();
  size_ = dim = 0;
  if (n <= 0) return;
  // The start of row n is also the number of cells before it: n = 4 needs 10.
  cells_.assign(offset(n), 0.0f);
  size_ = dim = n;
}

void TriMat::create(const int& n) {
  destroy();
  allocate(n);
}

void TriMat::grow(int n) {
  if (n <= size_) return;
  // A row's start does not depend on the matrix size, so lengthening the vector leaves the old
  // rows in place.
  cells_.resize(offset(n), 0.0f);
  size_ = dim = n;
}

void TriMat::destroy() { delete_matrix(); }

void TriMat::initialize() { std::fill(cells_.begin(), cells_.end(), 0.0f); }

void TriMat::allocate_matrix() { allocate(dim); }

void TriMat::delete_matrix() {
  cells_ = std::vector<float>();
  size_ = dim = 0;
}

void TriMat::swap_cells(TriMat& other) {
  cells_.swap(other.cells_);
  std::swap(size_, other.size_);
  dim = size_;
  other.dim = other.size_;
}

float& TriMat::out_of_bounds() {
  E.error(ERROR, "TriMat::operator()", Msg::array_out_of_bounds);
  // Zeroed at each call, so a value written through an earlier bad index is not read back.
  scratch_ = 0.0f;
  return scratch_;
}

void TriMat::print_data(std::ostream& os) const {
  os.precision(5);
  os.setf(std::ios::fixed | std::ios::showpoint | std::ios::right);
  fmt::BlockWriter out(os);
  for (int i = 0; i < size_; ++i) {
    if (i) out.put('\n');
    const float* row = cells_.data() + offset(i);
    for (int j = 0; j <= i; ++j) write_matrix_value(out, row[j], j == 0);
  }
}

TriMat& TriMat::operator=(const TriMat& other) {
  if (&other == this) return *this;
  delete_matrix();
  allocate(other.size_);
  // This matrix keeps its own constant-mode members; only the cells are taken over.
  for (int i = 0; i < size_; ++i)
    for (int j = 0; j <= i; ++j) cells_[offset(i) + j] = other(i, j);
  return *this;
}

int TriMat::add_from(const TriMat& other, const char* from) {
  if (other.size_ != size_) {
    E.error(ERROR, from, Msg::matrix_sizes_differ);
    return 0;
  }
  for (int i = 0; i < size_; ++i)
    for (int j = 0; j <= i; ++j) cells_[offset(i) + j] += other(i, j);
  return 1;
}

TriMat& TriMat::operator+=(const TriMat& other) {
  add_from(other, "TriMat::operator+=()");
  return *this;
}

TriMat& TriMat::operator*=(const TriMat& other) {
  add_from(other, "TriMat::operator*=()");
  return *this;
}
