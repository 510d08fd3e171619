#pragma once
// Rectangular matrix of doubles with a constant mode (one value on the diagonal, one elsewhere).
#include <cstddef>
#include <fstream>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

class RectMat {
public:
  RectMat(const int& rows, const int& cols);
  // Reads the binary matrix file.
  explicit RectMat(const char* file);
  RectMat(const RectMat& other) = default;
  RectMat& operator=(const RectMat& other) = default;
  ~RectMat();

  // Allocates rows x cols zeros when the matrix holds no data; always 1.
  int allocate_matrix();
  // Drops the data and leaves a 0 x 0 matrix; always true.
  bool de_allocate_matrix();
  bool has_data() const { return has_data_; }

  // An index outside the stored rows is reported (ERROR 1) and yields a scratch cell.
  double& operator()(const int& r, const int& c) {
    if (constant_mode) return r == c ? diag_value : off_value;
    if (static_cast<unsigned>(r) >= static_cast<unsigned>(rows_) ||
        static_cast<unsigned>(c) >= static_cast<unsigned>(cols_))
      return out_of_bounds();
    return cells_[static_cast<std::size_t>(r) * static_cast<std::size_t>(cols_) + c];
  }
  double operator()(const int& r, const int& c) const {
    return const_cast<RectMat&>(*this)(r, c);
  }

  bool display_matrix(std::ostream& os) const;
  int read_from_file();
  int read_from_file(std::string name);

  // Number of rows and columns; read them, resize through de_allocate_matrix / allocate_matrix.
  int rows;
  int cols;
  int constant_mode = 0;
  double diag_value = 0.0;
  double off_value = 1.0;
  std::string file_name;

private:
  friend std::istream& operator>>(std::istream& is, RectMat& m);
  double& out_of_bounds();

  std::vector<double> cells_;
  bool has_data_ = false;
  int rows_ = 0;  // stored shape
  int cols_ = 0;
  double scratch_ = 0.0;
};

// Binary reader: two 4-byte ints (rows, columns not above rows), then the doubles row by row.
std::istream& operator>>(std::istream& is, RectMat& m);
