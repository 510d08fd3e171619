// Blocks 0x1 (standard diversity indices) and 0x4 (mismatch distribution) of every driver, and the
// theta lines of the molecular-diversity blocks.
#include <ostream>

#include "engine/core/settings.h"
#include "engine/within/driver_steps.h"
#include "engine/within/popgenetics.h"

// Close to the conditions of the redundancy pre-pass in run_driver, but bit 0x800 is not looked
// at: such a task skips the merging and still prints the line, with the count that the driver
// started from.
bool PopGenetics::prints_original_haplotypes(const settings& s) const {
  return s.UseOriginalHaplotypicInformation != 0 && profile.GenotypicData == 0 && profile.DataType != FREQUENCY;
}

void PopGenetics::standard_diversity_block(DriverSteps& st, const DriverTraits& traits) {
  std::ostream& out = st.out;
  st.log << "\t\tComputing standard diversity indices ...\n";
  st.announce("Computing standard diversity indices ...");
  st.banner("Standard diversity indices", 31);
  // Recessive data end here, before the check and the examination, so unless the pre-pass did
  // them, both steps remain for whichever later block asks for them.
  if (recessive_em != 0) {
    out << "Most standard diversity indices cannot be computed \n"
        << "for recessive data\n\n"
        << "No. of gene copies in sample       : " << static_cast<long long>(sample_size) << "\n";
    st.log << "\t\tdone !" << std::endl;
    return;
  }
  if (traits.standard_parameters) traits.standard_parameters(st.s);
  // The check comes before the examination; both do nothing if the pre-pass has already set their
  // flags.
  st.check_step(traits.standard_steps);
  st.examination_step(traits.standard_steps, traits.standard_steps);
  out << "No. of gene copies       : " << static_cast<long long>(sample_size)
      << "\nNo. haplotypes           : " << entry_count;
  if (prints_original_haplotypes(st.s))
    out << "\nNo. of original "
        << "\nhaplotypes in sample     : " << saved_entry_count;
  calc_sample_sd_heterozygosity();
  const float diversity = 1.0f - calc_sample_homozygosity();
  // A sample without haplotypes has no loci.
  if (NbLoci == 0) NbLoci = first_entry_loci();
  out << "\nNo. of loci              : " << NbLoci << "\nNo. of usable loci       : " << NbUsableLoci
      << " loci with less than" << fmt::F(5, 2) << 100.0f * AllowedMissingLevel << " % missing data"
      << "\nNo. of polymorphic sites : " << NbPolymorphicLoci << "\nGene diversity           : " << fmt::F(7, 4)
      << diversity << " +/- " << fmt::F(7, 4) << SDGeneDiversity << traits.standard_ending;
  st.log << "\t\tdone !" << std::endl;
}

void PopGenetics::mismatch_block(DriverSteps& st, const DriverTraits& traits) {
  std::ostream& out = st.out;
  st.banner("Mismatch distribution", 26);
  if (traits.kind == DriverKind::STANDARD && profile.DataType == FREQUENCY) {
    out << "Mismatch distribution cannot be computed \n"
        << "in case of FREQUENCY data type." << std::endl;
    return;
  }
  st.announce("Computing mismatch distribution ...");
  st.examination_step(2, 2);
  st.log << "\t\tComputing mismatch distribution...\n";
  // The examination may have restarted the clock for its own line; starting it again makes the
  // last elapsed line cover the matrix, the distribution and the printing only.
  st.set_start();
  const int scale = traits.mismatch_parameters ? traits.mismatch_parameters(st.s) : 0;
  // A matrix that could not be computed leaves none behind for the distribution.
  if (!compute_distance_matrix(nullptr, &st.s, scale)) DistanceMatrix.reset();
  compute_mm_distr(std::ofstream(), st.s);
  if (traits.mismatch_method) traits.mismatch_method(out);
  print_mismatch(out);
  st.elapsed(2);
}

// calc_theta_Hom comes first, since the lines print ThetaHom and SDThetaHom. lead lets the caller
// choose what precedes the first line.
void PopGenetics::print_theta_hom(std::ostream& out, const char* lead) {
  calc_theta_Hom();
  out << lead << fmt::T(20) << "Theta(Hom) : ";
  put_value(out, fmt::F(12, 6), ThetaHom);
  out << "\n" << fmt::T(20) << "S.D. Theta(Hom) : ";
  put_value(out, fmt::F(12, 6), SDThetaHom);
  out << "\n";
}

void PopGenetics::print_theta_k(DriverSteps& st, int limit_width) {
  st.set_start();
  st.log << "\t\t\tComputing BMat ..."
         << "\n";
  // The table must be loaded before theta_k runs. When that fails, only the log says so and the
  // results get no Theta(k) line.
  if (!get_B_num_mat()) {
    st.log << "\t\t\tFile 500k100.bnb not found... skipping task !\n";
    return;
  }
  st.elapsed(3);
  const int n = static_cast<int>(sample_size);
  // The 0.05 goes with the 95 % in the text below; a change to one needs a change to the other.
  theta_k(n, entry_count, 0.05f);
  std::ostream& out = st.out;
  out << "\n" << fmt::T(20) << "Theta(k) : ";
  put_value(out, fmt::F(12, 6), ThetaK);
  // The limits appear only below 1000 haplotypes and 2000 gene copies; with exactly 1000
  // haplotypes just the estimate is printed.
  if (entry_count < 1000 && sample_size < 2000.0f) {
    out << "\n95 % confidence interval limits for theta(k) : [ ";
    put_value(out, fmt::F(limit_width, 6), ThetaKLow);
    out << ", ";
    put_value(out, fmt::F(limit_width, 6), ThetaKHigh);
    out << " ]"
        << "\n";
  }
}

void PopGenetics::print_theta_S(std::ostream& out, int S) {
  theta_S(static_cast<int>(sample_size), S);
  out << "\n" << fmt::T(20) << "Theta(S) : " << fmt::F(12, 6) << ThetaS << "\n" << fmt::T(20) << "S.D. Theta(S) : "
      << fmt::F(12, 6) << SDThetaS << "\n";
}

void PopGenetics::print_theta_pi(std::ostream& out, float pi) {
  theta_pi(pi);
  out << "\n" << fmt::T(20) << "Theta(Pi) : " << fmt::F(12, 6) << ThetaPi << "\n" << fmt::T(20)
      << "S.D. Theta(Pi) : " << fmt::F(12, 6) << SDThetaPi << "\n";
}

// The bits of ComputeTheta choose the estimators: 1 for Hom, 2 for S, 4 for k and 8 for Pi, so 5
// asks for Hom and k. A negative S is the caller's way to say that S and Pi cannot be had; pi is
// then ignored.
void PopGenetics::print_theta_estimators(DriverSteps& st, int S, float pi, bool joint_refusal, int limit_width) {
  std::ostream& out = st.out;
  const int bits = st.s.ComputeTheta;
  // As many haplotypes as gene copies, for example 20 of each, means that no two copies are alike,
  // and both estimators are refused.
  if (static_cast<float>(entry_count) == sample_size) {
    // The joint refusal is printed whatever the bits say; the separate lines appear only for
    // estimators that were asked for.
    if (joint_refusal) {
      out << "\nUnable to compute theta(Hom) and theta(k) when all gene copies are different"
          << "\n";
    } else {
      if (bits & 1)
        out << "\nUnable to compute theta(Hom) when all gene copies are different"
            << "\n";
      if (bits & 4)
        out << "\nUnable to compute theta(k) when all gene copies are different"
            << "\n";
    }
  } else {
    if (bits & 1) print_theta_hom(out, "\n");
    if (bits & 4) print_theta_k(st, limit_width);
  }
  if (S < 0) {
    if (bits & 2) out << "\nUnable to compute theta(S) for standard data type " << std::endl;
    if (bits & 8) out << "\nUnable to compute theta(Pi) for standard data type " << std::endl;
    return;
  }
  if (bits & 2) print_theta_S(out, S);
  if (bits & 8) print_theta_pi(out, pi);
}
