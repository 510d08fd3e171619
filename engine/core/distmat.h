#pragma once
// The project's matrix of distances between haplotypes, with one label per haplotype, and the
// reader and writer of the [[DistanceMatrix]] subsection.
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "engine/core/profile.h"
#include "engine/core/trimat.h"

class DistMat : public TriMat {
public:
  DistMat();
  explicit DistMat(const int& n);
  DistMat(const DistMat& other);
  ~DistMat();

  // The keywords of a [[DistanceMatrix]] subsection up to the next "[" or the end of the input.
  int get_settings(std::istream& in);
  int read_id_content(std::istream& in, std::string keyword);
  // Labels (label position LINE) and rows from the stream's current position.
  int read_MatrixData(std::istream& in);
  // Reads only the matrix's name.
  void get_mat_name(std::istream& in);

  // Empties the labels and the name, zeroes the triangle (its size is kept), constant mode off.
  void reset();
  DistMat& operator=(const DistMat& other);

  // A triangle of n and n empty labels, ready for read_MatrixData.
  void set_size(int n);

  ProfileSettings& profile() { return profile_; }
  const ProfileSettings& profile() const { return profile_; }
  int label_position() const { return label_position_; }
  void set_label_position(int p) { label_position_ = p; }
  const std::string& matrix_name() const { return matrix_name_; }
  void set_matrix_name(std::string n) { matrix_name_ = std::move(n); }
  // The size given by MatrixSize; 0 means that no matrix is given.
  int label_count() const { return label_count_; }
  void set_label_count(int n) { label_count_ = n; }
  // False while no label array exists (none read, or dropped by reset).
  bool has_labels() const { return has_labels_; }
  const std::vector<std::string>& labels() const { return labels_; }
  // Label i, or an empty text when there is none.
  const std::string& label(int i) const;
  // Replaces the label array; label_count is not changed.
  void set_labels(std::vector<std::string> labels);

private:
  void make_labels();
  // Labels for label_count entries: made at once when the text can hold them, else grown by
  // set_label as they are read, so that a declared count the data do not fill allocates nothing.
  void make_labels_for(std::istream& in);
  void set_label(int i, std::string label);
  int read_matrix_data_keyword(std::istream& in);
  int read_hapl_labels(std::istream& in);
  int read_label_line(std::istream& in);
  int read_rows(std::istream& in);

  ProfileSettings profile_;
  int label_position_ = 1;
  std::string matrix_name_;
  int label_count_ = 0;
  bool has_labels_ = false;
  std::vector<std::string> labels_;
};

// Writes the matrix as a [[DistanceMatrix]] block; nothing when no matrix is given.
std::ostream& operator<<(std::ostream& os, DistMat& m);
