// Project opening and the check of the asked analyses against the data.
#include <fstream>
#include <string>

#include "engine/core/errors.h"
#include "engine/core/lexical.h"
#include "engine/core/task_bits.h"
#include "engine/run/project.h"
#include "platform/clock.h"
#include "platform/input_text.h"

namespace {

// The values are the codes that get_next_subsection() returns. NONE means either the end of the
// subsections or a head that could not be read.
enum SubsectionCode { NONE = 0, DISTANCE_MATRIX = 1, HAPLOTYPE_DEFINITION = 2, SAMPLES = 3, STRUCTURE = 4 };

}  // namespace

// Fills the profile first, because the readers of the haplotype list, samples and structure all
// receive it. Succeeds only when the end of the data section is found after at least one
// subsection. On failure, what was read so far stays in the members, and run() then calls clean().
int Project::open() {
  platform::InputText ifs;
  if (!ifs.open(run_settings_.ProjectFileName)) {
    // A run without its project has failed: an error, not a warning.
    E.error(ERROR, "Project::open()", Msg::project_file_unopenable);
    return 0;
  }

  int t0 = platform::clock_ms();
  *_ZOS_ << "Reading general settings in input file ...\n";
  if (!profile_.get_profile_settings(ifs)) {
    E.error(ERROR, "Project::open()", Msg::profile_settings_unreadable);
    return 0;
  }
  *_ZOS_ << "done ! (" << platform::clock_ms() - t0 << " ms)\n";

  *_ZOS_ << "Reading data section in input file ...\n";
  const int data_start = platform::clock_ms();
  go_to_section(ifs, "data");

  bool seen_samples = false;
  bool seen_structure = false;
  // Four subsections use passes 0 to 3 and pass 4 finds the end. A fifth subsection, even a
  // repeated one, uses up the last pass, and the loop ends in the error below it.
  for (int pass = 0; pass < 5; ++pass) {
    skip_comments(ifs);
    std::string name;
    bool reported = false;
    const int code = get_next_subsection(ifs, name, reported);
    if (code == NONE) {
      if (pass == 0) {
        // A head that could not be read has its own report; 128 would say something else.
        if (!reported) E.error(ERROR, "Project::open()", Msg::no_subsections);
        return 0;
      }
      // A subsection head that could not be read (already reported) fails the opening.
      if (reported) return 0;
      *_ZOS_ << "done ! (" << platform::clock_ms() - data_start << " ms)\n";
      return 1;
    }
    t0 = platform::clock_ms();
    switch (code) {
      case DISTANCE_MATRIX:
        // A matrix in the file counts only if the profile announces it. Otherwise a warning is
        // given and reading goes on with the next subsection.
        if (profile_.GivenDistMat == 1) {
          *_ZOS_ << "\tReading distance matrix ...\n";
          // The matrix gets its own copy of the profile before it reads its settings. Later
          // changes to profile_ do not reach it.
          dist_mat_.profile() = profile_;
          if (!dist_mat_.get_settings(ifs)) return 0;
          *_ZOS_ << "\tdone ! (" << platform::clock_ms() - t0 << " ms)\n";
        } else {
          E.error(WARNING, "Project::open()", Msg::project_matrix_ignored);
        }
        break;
      case HAPLOTYPE_DEFINITION:
        if (seen_samples) {
          // Samples point into the haplotype list: a later list cannot be merged into them.
          E.error(ERROR, "Project::open() (\"haplotypedefinition\" after \"samples\")", Msg::subsection_id_unreadable);
          return 0;
        }
        *_ZOS_ << "\tReading haplotype list ...\n";
        if (!haplo_list_.open(ifs, profile_)) return 0;
        *_ZOS_ << "\tdone ! (" << platform::clock_ms() - t0 << " ms)\n";
        break;
      case SAMPLES:
        if (seen_structure) {
          // Groups point into the sample list, which must be read first.
          E.error(ERROR, "Project::open() (\"samples\" after \"structure\")", Msg::subsection_id_unreadable);
          return 0;
        }
        *_ZOS_ << "\tReading sample data ...\n";
        if (!samples_.Read(ifs, profile_, haplo_list_)) {
          *_ZOS_ << "\n\tUnable to read the specified number of Populations.\n" << std::endl;
          return 0;
        }
        seen_samples = true;
        *_ZOS_ << "\tdone ! (" << platform::clock_ms() - t0 << " ms)\n";
        // A named haplotype list that turns out empty is only a warning; the opening goes on.
        if (profile_.UsedHaplList != "NONE" && haplo_list_.size() == 0)
          E.error(WARNING, "Project::open()", Msg::haplotype_list_found_empty);
        break;
      case STRUCTURE:
        // The groups refer to samples, so a structure is refused when no samples were read before
        // it or the list is empty.
        if (!seen_samples || samples_.size() == 0) {
          E.error(ERROR, "Project::open()", Msg::structure_without_samples);
          return 0;
        }
        *_ZOS_ << "\tReading genetic structure...\n";
        if (!structure_.open(ifs, profile_, samples_)) return 0;
        seen_structure = true;
        *_ZOS_ << "\tdone ! (" << platform::clock_ms() - t0 << " ms)\n";
        break;
      default:
        E.error(ERROR, "Project::open()", Msg::numerical_error);
        return 0;
    }
  }
  E.error(ERROR, "Project::open()", Msg::too_many_subsections);
  return 0;
}

// Uses the separator that profile_ holds at the time of the call, so it matters whether separators
// have been removed before. There is no guard here: callers test and set vectors_built_
// themselves.
void Project::build_all_vectors(TAlleleDB& db) {
  for (int i = 0; i < haplo_list_.size(); ++i)
    haplo_list_[i].build_haplovect(&db, profile_.LocusSeparator, 0, 0.1f);
}

// Does not stop at the first problem, so one call warns of all that it finds. Gives 1 if the
// structure can be used.
int Project::IsAmovaStructure() {
  int bad = 0;
  if (structure_.listed_count == 0) {
    E.error(WARNING, "Project::IsAmovaStructure()", Msg::no_samples_defined);
    bad = 1;
  }
  if (structure_.nb_groups == 0) {
    E.error(WARNING, "Project::IsAmovaStructure()", Msg::no_groups_defined);
    bad = 1;
  }
  // As many groups as listed samples is refused, as with 3 samples in 3 groups; a single sample in
  // a single group is let through. With 0 and 0 this warning comes on top of the two above.
  if (structure_.listed_count == structure_.nb_groups && structure_.listed_count != 1) {
    E.error(WARNING, "Project::IsAmovaStructure()", Msg::one_population_per_group);
    bad = 1;
  }
  // A sample listed twice would take two places in the AMOVA numbering.
  if (!structure_.check_samples(samples_, false, "Project::IsAmovaStructure()")) bad = 1;
  return bad ? 0 : 1;
}

// Returns 0 only where the run cannot go on. Milder conflicts are settled by changing the run
// settings in place, by dropping a task or switching on an option, and run() then works with the
// changed settings. The order counts, since later tests rely on options set by earlier ones.
int Project::make_run_possible() {
  settings& s = run_settings_;
  const bool genotypic = is_genotypic();
  *_ZOS_ << "  Check of all selected options..." << std::endl;

  // Asking for a haplotype matrix on genotypic data ends the run, whereas the Hardy-Weinberg test
  // on haplotypic data is merely dropped below.
  if (genotypic && (s.TaskNumber & kTaskDistanceMatrix)) {
    E.error(ERROR, "make_run_possible()", Msg::haplotype_matrix_on_genotypic_data);
    return 0;
  }
  if (!genotypic && (s.TaskNumber & kTaskHardyWeinberg)) {
    *_ZOS_ << "     !!!Hardy-Weinberg disequilibrium test is not possible on Haplotypic data,\n"
           << "        this task willbe skipped." << std::endl;
    s.TaskNumber &= ~kTaskHardyWeinberg;
  }

  // The settings and samples get the address of the project's own allele database before any
  // vectors are built. The project keeps ownership, so the pointers hold only as long as it
  // exists.
  s.RunAlleleDB = &allele_db_;
  samples_.init_all_pointers(&allele_db_);

  if (samples_.size() == 0) {
    E.error(ERROR, "Project::make_run_possible()", Msg::no_samples_defined);
    return 0;
  }
  // Needs the separator still in place; run() removes it from haplotypic DNA and RFLP data only
  // after this check.
  samples_.make_all_blanks_first(profile_.LocusSeparator);

  samples_.build_all_vectors(profile_.LocusSeparator);
  // Only haplotypic definitions are ready at this point. For genotypic data the list gets its
  // vectors in convert_to_haplotypes(), after the conversion.
  if (!genotypic && !vectors_built_) {
    build_all_vectors(allele_db_);
    vectors_built_ = 1;
  }

  if (!samples_.verify_data()) return 0;

  const bool dna_or_rflp = profile_.DataType == DNA || profile_.DataType == RFLP;
  // Genotypes of known phase are converted now. Those of unknown phase are converted here only for
  // the diversity tasks, and only without RecessiveAllelesEM. Otherwise they wait for run(), which
  // converts non-recessive genotypes when AMOVA, pairwise FST or differentiation is asked.
  if ((genotypic && phase_known()) ||
      (genotypic && !phase_known() && s.RecessiveAllelesEM == 0 &&
       (s.TaskNumber & (kTaskStandardDiversity | kTaskMolecularDiversity)))) {
    convert_to_haplotypes(s);
  }

  // This combination stops the run for differentiation, AMOVA and pairwise FST. Other tasks may go
  // on with it.
  const bool recessive_known_phase_genotypes =
      samples_.profile().GenotypicData && profile_.RecessiveData && phase_known();
  if ((s.TaskNumber & kTaskDifferentiation) && recessive_known_phase_genotypes) {
    E.error(ERROR, "Project::make_run_possible()", Msg::known_phase_with_recessive_data);
    return 0;
  }

  // Settles which distance matrix will be used. Frequency data with EliminateRedondHaplodefs go
  // through it even when neither AMOVA nor pairwise FST is asked.
  if ((s.TaskNumber & (kTaskAmova | kTaskPairwiseFst)) ||
      (profile_.DataType == FREQUENCY && s.EliminateRedondHaplodefs)) {
    if (recessive_known_phase_genotypes) {
      E.error(ERROR, "Project::make_run_possible()", Msg::known_phase_with_recessive_data);
      return 0;
    }
    // Conventional FST always needs a computed matrix, even if the project supplies one.
    if (s.ComputeConventionalFST) s.ComputeDistanceMatrixAMOVA = 1;
    if (!s.ComputeDistanceMatrixAMOVA && dist_mat_.label_count() == 0) {
      *_ZOS_ << "      !!!The matrix is not given, and it was not specified that\n"
             << "         one should be computed, so Zorvan will do this automatiquely." << std::endl;
      s.ComputeDistanceMatrixAMOVA = 1;
    }
    // Example: frequency data without a matrix and with neither option set. The step above has
    // switched the computation on, and this one adds conventional FST. With a matrix given and no
    // computation asked, both options stay off and the given matrix is used.
    if (profile_.DataType == FREQUENCY && dist_mat_.label_count() == 0 && !s.ComputeConventionalFST) {
      *_ZOS_ << "     !!!Having no information about the haplotypes and no distance\n"
             << "        matrix, it is only possible to make the genetic structure\n "
             << "        analysis using conventional FST, so Zorvan will choose this\n"
             << "        option automatically. " << std::endl;
      s.ComputeDistanceMatrixAMOVA = 1;
      s.ComputeConventionalFST = 1;
    }
    if (profile_.DataType == FREQUENCY && s.ComputeDistanceMatrixAMOVA) s.ComputeConventionalFST = 1;
    if (s.ComputeDistanceMatrixAMOVA == 1 && !vectors_built_ && !genotypic && !dna_or_rflp) {
      build_all_vectors(allele_db_);
      vectors_built_ = 1;
    }
  }

  *_ZOS_ << "  done!" << std::endl;
  *_ZOS_ << "  check selected settings..." << std::endl;
  // Values below 500 are raised to 1000, not to 500: 499 becomes 1000, while 500 is kept.
  if (s.MarkovChainDememorisationStepsLD < 500) {
    *_ZOS_ << "      A value of " << s.MarkovChainDememorisationStepsLD
           << " dememorisation steps is not sufficient,\n"
           << "      we shall use 1000 steps for the Linkage disequilibrium test." << std::endl;
    s.MarkovChainDememorisationStepsLD = 1000;
  }
  if (s.MarkovChainDememorisationStepsHW < 500) {
    *_ZOS_ << "      A value of " << s.MarkovChainDememorisationStepsHW
           << " dememorisation steps is not sufficient,\n"
           << "      we shall use 1000 steps for the Hardy-Weinberg disequilibrium test." << std::endl;
    s.MarkovChainDememorisationStepsHW = 1000;
  }
  *_ZOS_ << "  done!" << std::endl;

  if (profile_.DataType == FREQUENCY) s.NoOriginalHaplotypicInformation = 1;

  // Second reason to drop this test: haplotypic data were dealt with at the start, this is for
  // genotypes handled with recessive alleles.
  if ((s.TaskNumber & kTaskHardyWeinberg) && s.RecessiveAllelesEM) {
    *_ZOS_ << "     !!!Hardy-Weinberg disequilibrium test is not possible with recessive data,\n"
           << "        this task willbe skipped." << std::endl;
    s.TaskNumber &= ~kTaskHardyWeinberg;
  }

  // Must follow the matrix options above, which may have switched the computation on. In that case
  // the matrix read from the project is discarded, as a new one will be computed; otherwise it is
  // kept.
  if (s.EliminateRedondHaplodefs && !genotypic) {
    eliminate_redond_haplodef();
    if (s.ComputeDistanceMatrixAMOVA) dist_mat_.reset();
  }

  // These two tasks are dropped for microsatellite data without a line in the log.
  if (profile_.DataType == MICROSAT) s.TaskNumber &= ~(kTaskEwensWatterson | kTaskChakraborty);
  return 1;
}
