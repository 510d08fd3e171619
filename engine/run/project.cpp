// Run control of one engine run: open, check, dispatch, write, clean.
#include "engine/run/project.h"

#include <fstream>
#include <string>

#include "engine/core/errors.h"
#include "engine/run/project_output.h"
#include "engine/run/results_browser.h"
#include "engine/core/task_bits.h"
#include "engine/between/amova.h"
#include "engine/between/diff_interpop.h"
#include "platform/clock.h"
#include "platform/format.h"

namespace {

const char* const kSeparatorWarningResult =
    "\nWarning: For convenience, the locus separator has been removed\n-------\n\n";
const char* const kSeparatorWarningLog =
    "\nWarning: For convenience, the locus separator has been removed\n\n";

std::string rule_line() { return std::string(68, '/'); }

int elapsed_since(int start) { return platform::clock_ms() - start; }

}  // namespace

// The project, the haplotype list and the samples each give access to a profile, and all three are
// initialised here. A setting changed later in profile_ does not reach the others by itself, which
// is why remove_locus_separators() clears it in several places.
Project::Project() : haplo_list_("no_name") {
  profile_.initialize();
  haplo_list_.profile().initialize();
  samples_.profile().initialize();
}

Project::~Project() = default;

const std::string& Project::title() const { return profile_.Title; }

bool Project::is_genotypic() const { return profile_.GenotypicData != 0; }
bool Project::phase_known() const { return profile_.GameticPhase != 0; }
bool Project::recessive() const { return profile_.RecessiveData != 0; }

// Each half runs once per run, guarded by its own flag, so both make_run_possible() and run() may
// call this. The conversion comes first because the vectors are built from the haplotype list with
// the separator then in profile_. For DNA and RFLP that separator has already been cleared by
// then.
void Project::convert_to_haplotypes(settings& s) {
  if (!phen_converted_) {
    samples_.phen_to_gam(haplo_list_, profile_, s);
    const bool dna_or_rflp = profile_.DataType == DNA || profile_.DataType == RFLP;
    if (dna_or_rflp && profile_.LocusSeparator != '\0') remove_locus_separators();
    phen_converted_ = 1;
  }
  if (!vectors_built_) {
    build_all_vectors(allele_db_);
    vectors_built_ = 1;
  }
}

// The result stream must be set before the call, since the warning goes through it unchecked. The
// stripping calls need the old separator, so the profiles are cleared after them. With '\0' in
// profile_, the callers' tests keep a second call from happening.
void Project::remove_locus_separators() {
  std::ostream& result = *run_settings_.ResultStream;
  haplo_list_.rm_separators(profile_.LocusSeparator);
  samples_.rm_separators(profile_.LocusSeparator);
  profile_.LocusSeparator = '\0';
  haplo_list_.profile().LocusSeparator = '\0';
  dist_mat_.profile().LocusSeparator = '\0';
  structure_.profile().LocusSeparator = '\0';
  result << kSeparatorWarningResult;
  *_ZOS_ << kSeparatorWarningLog;
}

// Gives 0 from the early exits (no valid project, no result file, failed opening, failed check)
// and 1 when the end is reached. Settings are changed on the way: tasks that the data rule out
// lose their bit in TaskNumber, and later steps test the bits again.
int Project::run() {
  settings& s = run_settings_;
  if (!valid_) {
    *_ZOS_ << "\n No valid project is opened...." << std::endl;
    return 0;
  }
  cleaner input_cleaner(current_directory());
  // Count before the run, so that report_failure() below adds its general error only when no step
  // has reported one of its own.
  const int failures_at_start = Errors::failure_count();
  start_clock_ = platform::clock_ms();
  matrix_computed_ = 0;

  // Declared before restore_streams: locals are destroyed in reverse order, so the old stream
  // pointers are back in place before the file object goes.
  std::ofstream result_file;
  // Nothing points at the result file once it is gone, whatever way the run ends.
  struct StreamsRestored {
    settings& s;
    std::ostream* result_stream;
    std::ostream* echo;
    ~StreamsRestored() {
      s.ResultStream = result_stream;
      E.echo = echo;
    }
  } restore_streams{s, s.ResultStream, E.echo};
  result_file.open(s.ResultFileName,
                   s.AppendResults ? (std::ios::out | std::ios::app) : (std::ios::out | std::ios::trunc));
  fmt::use_general_for_fixed_scientific(result_file);
  s.ResultStream = &result_file;
  E.echo = &result_file;
  if (!result_file.is_open()) {
    // The result file is where every result goes: a run without it has failed.
    E.echo = nullptr;
    E.error(ERROR, "Project::run()", Msg::invalid_stream);
    *_ZOS_ << "Unable to open the result file " << s.ResultFileName << std::endl;
    // This null lasts only until the return, when restore_streams puts back the stream that was
    // set before the run.
    s.ResultStream = nullptr;
    return 0;
  }

  // A result file that did not take everything written to it (a full disk) fails the run.
  auto close_result = [&]() {
    // A second call finds the file closed and does nothing, so the end of the run can call this
    // even after a failed write() has done so.
    if (!result_file.is_open()) return;
    E.echo = nullptr;  // nothing more goes into the file, not even the report of its failure
    close_written_file(result_file, "Project::run()", s.ResultFileName);
  };

  // The flags describe data loaded by the previous run. Left at 1, they would make
  // convert_to_haplotypes() skip the data opened below.
  vectors_built_ = 0;
  phen_converted_ = 0;
  ++run_counter_;

  std::string date = platform::date_text();
  for (std::ostream* os : {static_cast<std::ostream*>(&result_file), _ZOS_}) {
    *os << rule_line() << "\n"
        << "RUN NUMBER " << run_counter_ << " (" << date << ")" << std::endl
        << rule_line() << "\n"
        << std::endl;
  }
  *_ZOS_ << "\nReading Project: " << title() << std::endl;

  profile_.initialize();
  s.CurrentTask = "Opening Project...";
  s.print_message();

  // A run that fails has an error report, also where its readers only warned.
  auto report_failure = [&](Msg msg) {
    if (Errors::failure_count() == failures_at_start) E.error(ERROR, "Project::run()", msg);
  };
  // Shared by the failures that come after the result file is open. The file is closed before
  // ResultStream is set to null, and a failure to write it is still reported.
  auto close_failed_run = [&]() {
    clean();
    close_result();
    s.ResultStream = nullptr;
    input_cleaner.rm_clean_files();
  };

  if (!open()) {
    report_failure(Msg::project_file_unopenable);
    *_ZOS_ << "Error opening project... " << s.ProjectFileName << std::endl;
    close_failed_run();
    return 0;
  }

  samples_.convert_dna_upper();
  // Definitions that no sample uses still enter the project's distance matrix.
  if (profile_.DataType == DNA) haplo_list_.convert_dna_upper();

  // Indexed by DataType. A code outside 0 to 4 prints an empty name instead of reading past the
  // table.
  static const char* const kTypeNames[5] = {"DNA", "RFLP", "MICROSAT", "STANDARD", "FREQUENCY"};
  result_file << "\nProject information:"
              << "\n--------------------\n"
              << "\tNbSamples      =  " << profile_.NbSamples << "\n"
              << "\tDataType       =  "
              << ((profile_.DataType >= 0 && profile_.DataType <= 4) ? kTypeNames[profile_.DataType] : "")
              << "\n"
              << "\tGenotypicData  =  " << profile_.GenotypicData << "\n";
  if (is_genotypic()) {
    result_file << "\tGameticPhase   =  " << profile_.GameticPhase << "\n"
                << "\tRecessiveData  =  " << profile_.RecessiveData << "\n";
  }
  result_file << std::endl;
  *_ZOS_ << "\n" << std::string(72, '-') << std::endl;

  // remove_locus_separators() sets the separator in profile_ to '\0'. The original is kept here
  // and put back just before write().
  const char kept_separator = profile_.LocusSeparator;
  // The project counts as invalid while it is checked. If the check fails it stays so, and the
  // next run() stops at its first test unless set_valid() is called.
  valid_ = 0;

  if (!make_run_possible()) {
    report_failure(Msg::invalid_data_after_check);
    *_ZOS_ << "\nOne of these jobs is not possible with this data," << std::endl;
    *_ZOS_ << "for more details look into 'zorvan.log'" << std::endl;
    close_failed_run();
    return 0;
  }

  const bool dna_or_rflp = profile_.DataType == DNA || profile_.DataType == RFLP;
  // Haplotypic data only: genotypic data lose their separators inside convert_to_haplotypes(). It
  // follows make_run_possible(), which builds the allele vectors with the separator still set.
  if (!is_genotypic() && dna_or_rflp && profile_.LocusSeparator != '\0') remove_locus_separators();

  valid_ = 1;
  samples_.evaluate_work(s);

  // The individual level is kept only for genotypes of known gametic phase.
  if (!(is_genotypic() && phase_known())) s.IncludeIndividualLevel = 0;

  // Entered when one of the three tasks is asked. The bits may be cleared inside, so each later
  // step tests its own again.
  if (s.TaskNumber & (kTaskAmova | kTaskPairwiseFst | kTaskDifferentiation)) {
    if (is_genotypic() && !recessive()) {
      if (!phase_known() && s.ComputeConventionalFST) {
        for (std::ostream* os : {static_cast<std::ostream*>(&result_file), _ZOS_}) {
          *os << "\n\nThe computation of AMOVA and with CONVENTIONAL FST is"
              << "\nnot possible with unknown gametic phase data.\n"
              << std::endl;
        }
        // Only these two tasks are dropped. A run that asked for AMOVA and differentiation goes on
        // with differentiation alone, and still needs the conversion below.
        s.TaskNumber &= ~(kTaskAmova | kTaskPairwiseFst);
      }
      *_ZOS_ << "\tConverting phenotypic to haplotypic data ...\n";
      const int t0 = platform::clock_ms();
      // Does nothing if make_run_possible() has already converted the data in this run.
      convert_to_haplotypes(s);
      *_ZOS_ << "\tdone ! (" << elapsed_since(t0) << " ms)\n";
    } else if (is_genotypic() && recessive()) {
      // Recessive genotypes are not converted here, and of the three tasks only differentiation
      // can remain.
      s.TaskNumber &= ~(kTaskAmova | kTaskPairwiseFst);
      result_file << "\n\nThe computation of AMOVA and PAIRWISE FST is"
                  << "\nnot implemented yet with recessive data, sorry\n"
                  << std::endl;
    }

    // When neither option is set, no matrix is computed and the one read from the project is used.
    // make_run_possible() has switched the computation on if there was none.
    if ((s.ComputeDistanceMatrixAMOVA || s.ComputeConventionalFST) &&
        (s.TaskNumber & (kTaskAmova | kTaskPairwiseFst))) {
      *_ZOS_ << (s.ComputeConventionalFST ? "\tComputing conventional distance matrix ...\n"
                                          : "\tComputing distance matrix ...\n");
      const int t0 = platform::clock_ms();
      // A matrix that could not be computed leaves nothing to write.
      matrix_computed_ = calc_dist_matrix(s.DistanceMethodAMOVA, s.GammaAValueAMOVA) ? 1 : 0;
      *_ZOS_ << "\tdone ! (" << elapsed_since(t0) << " ms)\n" << std::endl;
    }

    // The heading is written only if one of the tasks survived the exclusions above.
    if (s.TaskNumber & (kTaskAmova | kTaskPairwiseFst | kTaskDifferentiation)) {
      const std::string equals(79, '=');
      result_file << equals << "\n"
                  << "== GENETIC STRUCTURE ANALYSIS\n"
                  << equals << "\n\n";
    }

    if (s.TaskNumber & (kTaskAmova | kTaskPairwiseFst)) {
      *_ZOS_ << "\tComputating F statistics ...\n";
      const int t0 = platform::clock_ms();
      s.CurrentTask = "Computing population genetic structure...";
      AMOVA();
      *_ZOS_ << "\tdone ! (" << elapsed_since(t0) << " ms)\n";
    }

    if (s.TaskNumber & kTaskDifferentiation) {
      // The test works through pointers to the project's own samples and settings, which must be
      // set before make_all_tests().
      DiffInterPop test;
      test.samples = &samples_;
      test.run_settings = &s;
      test.make_all_tests();
    }
  }

  *_ZOS_ << "Beginning computations ...\n";
  {
    const int t0 = platform::clock_ms();
    samples_.compute_stuff(s);
    *_ZOS_ << "done ! (" << elapsed_since(t0) << " ms)\n" << std::endl;
  }

  // Taken again for the closing lines: the heading shows when the run began, the end lines when
  // the computations finished.
  date = platform::date_text();
  s.CurrentTask = "Writing Project back-up file...";
  s.print_message();

  profile_.LocusSeparator = kept_separator;

  bool result_open = true;
  if (!write()) {
    *_ZOS_ << "Error saving project,  ERROR!" << std::endl;
    // After a failed save the file is closed at once. It gets no end lines, which then go to the
    // log only.
    close_result();
    result_open = false;
  }

  clean();
  input_cleaner.rm_clean_files();
  s.TotalWork = 0;

  // A stop by the user does not skip the writing above. It only changes the final message to a
  // warning.
  if (s.StopRequested) {
    s.CurrentTask = " WARNING !!! Process stopped by user, results may be incorrect";
    *_ZOS_ << s.CurrentTask << std::endl;
  } else {
    s.CurrentTask = " Computations are over";
  }
  s.print_message();

  elapsed_time_ = platform::clock_ms() - start_clock_;
  // Each unit is taken from what the larger ones leave: 3725042 ms gives 1 h, then 125042 ms gives
  // 2 m, 5042 ms gives 5 s, and 42 ms remain.
  const int hours = elapsed_time_ / 3600000;
  const int minutes = (elapsed_time_ - hours * 3600000) / 60000;
  const int seconds = (elapsed_time_ - hours * 3600000 - minutes * 60000) / 1000;
  const int millis = elapsed_time_ - hours * 3600000 - minutes * 60000 - seconds * 1000;
  auto end_lines = [&](std::ostream& os) {
    os << "\n" << rule_line() << "\n"
       << "END OF RUN NUMBER " << run_counter_ << " (" << date << ")"
       << "\nTotal ellapsed time for this run : " << hours << "h " << minutes << "m " << seconds
       << "s " << millis << " ms" << std::endl
       << rule_line() << "\n"
       << std::endl;
  };
  end_lines(*_ZOS_);
  if (result_open) end_lines(result_file);

  // Closed before the viewer is started, so that it finds the complete file on disk.
  close_result();
  s.ResultStream = nullptr;
  if (s.BrowseResults) {
    char no_argument[] = "";
    run_section::main_run(s.ResultFileName, default_viewer().c_str(), no_argument);
  }
  return 1;
}
