#pragma once
// Numbered error reporting into the engine's log, echoed into the result file during a run.
#include <fstream>
#include <ostream>
#include <string>

// Any int is a value of the type: an unknown one reports as an ERROR.
enum ErrorType : int { WARNING = 0, ERROR = 1, MEMORY = 2, INFO = 3 };

// Catalogue numbers of the messages, by what each says; the value is the number the catalogue
// holds the text under.
enum class Msg : int {
  not_enough_memory = 0,
  array_out_of_bounds = 1,
  ill_defined_structure = 2,
  too_many_to_permute = 3,
  missing_var_a_null_file = 4,
  missing_var_b_null_file = 5,
  missing_var_c_null_file = 6,
  missing_var_d_null_file = 7,
  missing_bnummat_file = 8,
  invalid_stream = 9,
  invalid_bnummat_file = 10,
  missing_haplotype_labels = 11,
  haplotype_labels_unreadable = 12,
  distance_matrix_values_unreadable = 13,
  matrix_size_missing = 14,
  matrix_size_invalid = 15,
  label_position_invalid = 16,
  reading_external_distance_matrix = 17,
  external_distance_matrix_unreadable = 18,
  unexpected_keyword_after_matrix_data = 19,
  external_matrix_file_name_missing = 20,
  distance_matrix_data_unreadable = 21,
  matrix_data_not_found = 22,
  unexpected_keyword_in_distance_matrix = 23,
  distance_matrix_unreadable = 24,
  invalid_rflp_data = 25,
  invalid_dna_data = 26,
  invalid_microsat_data = 27,
  unknown_haplotype_in_matrix = 28,
  no_matrix_labels = 29,
  invalid_matrix_size = 30,
  haplotype_already_defined = 31,
  missing_haplotype_data = 32,
  haplotype_data_unreadable = 33,
  hapl_list_name_missing = 34,
  reading_external_haplotype_list = 35,
  external_haplotype_file_unopenable = 36,
  external_haplotype_file_unreadable = 37,
  hapl_list_keyword_invalid = 38,
  hapl_list_braces_missing = 39,
  haplotype_list_unreadable = 40,
  invalid_keyword_in_haplotype_definition = 41,
  matrix_file_unopenable = 42,
  matrix_unreadable = 43,
  matrix_sizes_differ = 44,
  external_structure_file_unopenable = 45,
  structure_name_invalid = 46,
  structure_nb_groups_invalid = 47,
  dist_mat_label_invalid = 48,
  unknown_number_of_groups = 49,
  group_opening_brace_missing = 50,
  unknown_sample_name = 51,
  group_closing_brace_missing = 52,
  too_many_groups = 53,
  invalid_keyword_in_structure = 54,
  keyword_value_invalid = 55,
  explored_structure_name_invalid = 56,
  explored_dist_mat_label_invalid = 57,
  haplotype_table_unbuildable = 58,
  invalid_data_or_output = 59,
  contingency_index_invalid = 60,
  samples_must_begin_with_sample_name = 61,
  sample_name_invalid = 62,
  sample_data_unreadable = 63,
  sample_closing_brace_missing = 64,
  duplicate_sample_name_renamed = 65,
  sample_size_invalid = 66,
  invalid_keyword_in_samples = 67,
  population_without_data = 68,
  phenotype_loci_differ = 69,
  haplotype_loci_differ = 70,
  sample_loci_differ = 71,
  no_degrees_of_freedom = 72,
  genotypic_data_missing = 73,
  genotypic_data_invalid = 74,
  data_type_invalid = 75,
  loci_labels_missing = 76,
  used_hapl_list_missing = 77,
  missing_data_value_missing = 78,
  locus_listing_missing = 79,
  locus_listing_invalid = 80,
  nb_loci_invalid = 81,
  locus_separator_invalid = 82,
  individual_level_missing = 83,
  individual_level_invalid = 84,
  interleave_missing = 85,
  interleave_invalid = 86,
  frequency_invalid = 87,
  gametic_phase_missing = 88,
  gametic_phase_invalid = 89,
  recessive_allele_invalid = 90,
  frequency_threshold_invalid = 91,
  epsilon_invalid = 92,
  title_unreadable = 93,
  nb_samples_missing = 94,
  nb_samples_invalid = 95,
  nb_groups_missing = 96,
  nb_groups_invalid = 97,
  invalid_keyword_in_profile = 98,
  ini_file_unopenable = 99,
  invalid_character = 100,
  character_unreadable = 101,
  profile_section_not_found = 102,
  input_file_unopenable = 103,
  subsection_id_unreadable = 104,
  numerical_error = 105,
  frequencies_not_absolute = 106,
  allele_index_out_of_range = 107,
  haplotype_list_empty = 108,
  no_haplotypes = 109,
  haplotype_sum_not_specified_number = 110,
  haplotype_count_changed = 111,
  invalid_phenotype_character = 112,
  invalid_data_type = 113,
  too_many_heterozygous_loci = 114,
  computation_on_non_selected_alleles = 115,
  specified_allele_not_found = 116,
  zero_probability_phenotype = 117,
  invalid_selected_loci_count = 118,
  allele_count_changed_by_permutation = 119,
  phenotype_count_changed_by_expansion = 120,
  microsat_allele_not_integer = 121,
  no_distance_matrix = 122,
  no_samples_defined = 123,
  no_groups_defined = 124,
  one_population_per_group = 125,
  project_file_unopenable = 126,
  profile_settings_unreadable = 127,
  no_subsections = 128,
  project_matrix_ignored = 129,
  haplotype_list_found_empty = 130,
  too_many_subsections = 131,
  matrix_output_unwritable = 132,
  backup_file_unwritable = 133,
  invalid_data_after_check = 134,
  haplotype_list_incompatible_with_matrix = 135,
  distance_matrix_not_computable = 136,
  haplotype_matrix_on_genotypic_data = 137,
  known_phase_with_recessive_data = 138,
  rflp_lengths_differ = 139,
  zero_sample_size = 140,
  haplotype_sum_adjusts_sample_size = 141,
  haplotype_id_unreadable = 142,
  haplotype_not_insertable = 143,
  haplotype_frequency_unreadable = 144,
  haplotype_definition_missing = 145,
  data_already_defined = 146,
  haplotypic_data_unreadable = 147,
  genotype_sum_adjusts_sample_size = 148,
  genotype_frequency_unreadable = 149,
  genotype_data_unreadable = 150,
  genotypic_data_unreadable = 151,
  phenotype_db_empty = 152,
  recessive_allele_misplaced = 153,
  invalid_batch_count = 154,
  contingency_table_unbuildable = 155,
  haplotype_db_flushed = 156,
  suspicious_haplotype_db_transfer = 157,
  zero_allele_frequency_sum = 158,
  gametic_haplotype_definition_missing = 159,
  allele_not_in_db = 160,
  dna_lengths_differ = 161,
  too_divergent_for_jukes_cantor = 162,
  too_divergent_for_kimura_2p = 163,
  nucleotide_missing_for_tajima_nei = 164,
  too_divergent_for_tajima_nei = 165,
  no_mismatch_vector = 166,
  ld_on_single_locus = 167,
  invalid_ld_value_count = 168,
  haplotype_sum_not_sample_size = 169,
  zero_haplotype_frequency_sum = 170,
  too_unbalanced_for_tamura = 171,
  structure_without_samples = 172,
  haplotype_without_matrix_label = 173,
  elements_sum_not_one = 174,
  log_of_zero = 175,
  too_unbalanced_for_tamura_nei = 176,
  hits_vector_bad_size = 177,
  negative_s_for_fs = 178,
  too_many_alleles_or_too_large_sample = 179,
  negative_sqrt = 180,
  seed_too_large = 181,
};

// The message a fixed distance further in the catalogue (one of a run of related texts).
constexpr Msg operator+(Msg first, int k) { return static_cast<Msg>(static_cast<int>(first) + k); }

// Thrown by a MEMORY report; value 0 is the only one used.
enum ExceptionType { MEMORY_EXCEPTION = 0 };

class Errors {
public:
  Errors();
  ~Errors() = default;
  Errors(const Errors&) = delete;
  Errors& operator=(const Errors&) = delete;

  void init_log_file(const char* name);
  void error(ErrorType type, const std::string& from_function, Msg msg);
  // Throws ExceptionType 0 only when logging is on (reports before the log are dropped).
  void error(int type, const std::string& from_function, Msg msg) {
    error(static_cast<ErrorType>(type), from_function, msg);
  }

  bool logging() const { return logging_ != 0; }
  // ERROR (and other unknown types) and MEMORY reports made so far in the process.
  static int failure_count();
  // Reports ERROR 9 naming the log once when it could not be written (reports then went to
  // standard error).
  void check_log(const std::string& from_function);
  std::ostream& log_stream() { return log_; }
  const std::string& log_file_name() const { return log_name_; }
  // Usable at any time, also during static initialisation of other files.
  static std::string message(int msg);
  static std::string message(Msg msg) { return message(static_cast<int>(msg)); }
  static constexpr int catalogue_size = 182;
  static_assert(static_cast<int>(Msg::seed_too_large) == catalogue_size - 1);

  // Set by the run control while a run's result file is open; read here only.
  std::ostream* echo = nullptr;

  // Test hook: close the log and switch logging off, resetting the counters.
  void reset_for_tests();

private:
  bool log_usable() const { return log_.is_open() && !log_.fail(); }

  int logging_ = 0;
  bool log_loss_reported_ = false;
  std::ofstream log_;
  std::string log_name_;
};

extern Errors E;
// Progress text of every engine subsystem goes here once the log is open.
extern std::ostream* _ZOS_;

// Closes a file the engine wrote; when it could not be created or did not take everything
// written to it (a full disk), reports ERROR 9 from "from_function (name)" and returns false.
bool close_written_file(std::ofstream& file, const std::string& from_function, const std::string& name);
