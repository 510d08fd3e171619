#include "engine/core/trimat.h"

#include <algorithm>
#include <cstdio>
#include <ios>
#include <new>
#include <utility>

#include "engine/core/errors.h"

void write_matrix_value(std::ostream& os, float v, bool first) {
  char cell[64];
  const int len = std::snprintf(cell, sizeof cell, "%10.5f", static_cast<double>(v));
  // A value wider than its field still gets a blank before it.
  if (!first && len > 0 && cell[0] != ' ') os << ' ';
  os << cell;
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
  cells_.assign(offset(n), 0.0f);
  size_ = dim = n;
}

void TriMat::create(const int& n) {
  destroy();
  allocate(n);
}

void TriMat::grow(int n) {
  if (n <= size_) return;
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
  E.error(ERROR, "TriMat::operator()", 1);
  scratch_ = 0.0f;
  return scratch_;
}

void TriMat::print_data(std::ostream& os) const {
  os.precision(5);
  os.setf(std::ios::fixed | std::ios::showpoint | std::ios::right);
  for (int i = 0; i < size_; ++i) {
    if (i) os << std::endl;
    const float* row = cells_.data() + offset(i);
    for (int j = 0; j <= i; ++j) {
      write_matrix_value(os, row[j], j == 0);
    }
  }
}

TriMat& TriMat::operator=(const TriMat& other) {
  if (&other == this) return *this;
  delete_matrix();
  allocate(other.size_);
  for (int i = 0; i < size_; ++i)
    for (int j = 0; j <= i; ++j) cells_[offset(i) + j] = other(i, j);
  return *this;
}

int TriMat::add_from(const TriMat& other, const char* from) {
  if (other.size_ != size_) {
    E.error(ERROR, from, 44);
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
