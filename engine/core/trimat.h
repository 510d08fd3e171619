#pragma once
// Symmetric matrix of floats stored as its lower triangle with the diagonal.
#include <cstddef>
#include <ostream>
#include <vector>

namespace fmt {
class BlockWriter;
}

// One value in ten characters with five decimals, with a blank before it unless it is the first
// of its row; the writers of the matrices share it.
void write_matrix_value(fmt::BlockWriter& out, float v, bool first);

class TriMat {
public:
  explicit TriMat(const int& n = 0);
  TriMat(const TriMat& other);
  ~TriMat();

  // Resized to n and zeroed; the constant-mode members are kept.
  void create(const int& n);
  // Grown to n (not below the present size): the stored rows stay, the new ones are 0.
  void grow(int n);
  void destroy();
  // Every stored element back to 0.
  void initialize();
  void allocate_matrix();
  void delete_matrix();

  // Element (i, j) and (j, i) are one value. An index outside the matrix is reported (ERROR 1)
  // and yields a scratch cell, so the caller's step goes on without touching the triangle.
  float& operator()(const int& i, const int& j) {
    if (constant_mode) return i == j ? diag_value : off_value;
    if (static_cast<unsigned>(i) >= static_cast<unsigned>(size_) ||
        static_cast<unsigned>(j) >= static_cast<unsigned>(size_))
      return out_of_bounds();
    return j < i ? cells_[offset(i) + j] : cells_[offset(j) + i];
  }
  float operator()(const int& i, const int& j) const {
    if (constant_mode) return i == j ? diag_value : off_value;
    if (static_cast<unsigned>(i) >= static_cast<unsigned>(size_) ||
        static_cast<unsigned>(j) >= static_cast<unsigned>(size_))
      return const_cast<TriMat*>(this)->out_of_bounds();
    return j < i ? cells_[offset(i) + j] : cells_[offset(j) + i];
  }

  // Row i of the stored triangle, columns 0 .. i, without the constant-mode test or a bound
  // check: for loops that have checked both.
  float* row(int i) { return cells_.data() + offset(i); }
  const float* row(int i) const { return cells_.data() + offset(i); }
  // Exchanges the stored triangles (and sizes); the constant-mode members stay.
  void swap_cells(TriMat& other);

  // The stored triangle, one row a line, ten characters and five decimals a value.
  void print_data(std::ostream& os) const;

  TriMat& operator=(const TriMat& other);
  TriMat& operator+=(const TriMat& other);
  // Adds element-wise, as operator+= does.
  TriMat& operator*=(const TriMat& other);

  // Number of rows and columns; read it, resize with create().
  int dim = 0;
  int constant_mode = 0;
  float diag_value = 0.0f;
  float off_value = 1.0f;

private:
  static std::size_t offset(int i) { return static_cast<std::size_t>(i) * (static_cast<std::size_t>(i) + 1) / 2; }
  float& out_of_bounds();
  // Allocates size n zeroed (an allocation failure reaches the caller).
  void allocate(int n);
  int add_from(const TriMat& other, const char* from);

  std::vector<float> cells_;
  int size_ = 0;  // allocated size; dim mirrors it
  float scratch_ = 0.0f;
};
