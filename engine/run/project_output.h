#pragma once
// Side output at the end of a run ("DM_Out.mat"), removal of temporary files, result and
// back-up file names, and the cleaner of input files.
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/distmat.h"
#include "engine/core/profile.h"
#include "engine/data/haplodef.h"

// The distance-method name printed in "DM_Out.mat" for the data type and DistanceMethodAMOVA;
// empty when the table has no entry for them.
std::string dm_out_method_name(int data_type, int method, const char (&names)[10][40]);

// Writes "DM_Out.mat" in the working directory (truncating it). 0 after WARNING 132 from
// "Project::write()" when it cannot be created, or after ERROR 9 when writing it failed.
int write_dm_out(DistMat& matrix, const Haplo_DB& haplotypes, const ProfileSettings& profile,
                 int distance_method_amova, const char (&names)[10][40]);

// Deletes "trans_out.txt" and "dum_zor.zrp" in the working directory when they exist.
void remove_temporary_files();

// The project name from its first non-"." character up to the next ".", with ".zrf" and ".bac".
void build_res_bac_names(const std::string& project_file, std::string& result_file, std::string& backup_file);

// The next blank-delimited word, lower-cased; 1 while the stream is good.
int read_directive_my_string(std::istream& ifs, std::string& word);
// The next integer, or -1 when it cannot be read.
int read_directive_value(std::istream& ifs);

// Pre-processor of a project file and of the external haplotype files it names: tabs and the
// locus separator become blanks, comments and repeated blanks go. Cleaned copies are written
// beside the inputs under names of their own and never replace them.
class cleaner {
public:
  // The working directory with its trailing separator.
  explicit cleaner(std::string working_directory);
  cleaner(const cleaner&) = delete;
  cleaner& operator=(const cleaner&) = delete;

  // Deletes the cleaned copies that exist; returns the number of names recorded.
  int rm_clean_files();
  int execute(char separator, const char* project);

  int clean_proj_file(int i);
  int clean_haplo_file(int i);
  int clean_matrix_file(int i);
  int clean_pop_file(int i);
  int clean_curr_line();
  int line_has_external();
  int line_locus_sep();
  // The first cleaned name and the first input name; null when there is none.
  const char* get_clean_proj() const;
  const char* get_orig_proj() const;

  std::string& current_line() { return current_line_; }
  const std::vector<std::string>& input_files() const { return input_files_; }
  const std::vector<std::string>& cleaned_files() const { return cleaned_files_; }
  const std::vector<long>& file_kinds() const { return file_kinds_; }

private:
  std::string path_of(const std::string& name) const;
  std::string cleaned_name_for(const std::string& name) const;
  void add_input(const std::string& name, long kind);

  std::string project_name_;
  std::string current_line_;
  std::vector<std::string> input_files_;
  std::vector<std::string> cleaned_files_;
  std::vector<long> file_kinds_;
  char locus_separator_ = 0;
  std::string working_directory_;
};
