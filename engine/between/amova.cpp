/*
 * Runs a whole analysis of molecular variance from the constructor: it borrows the project
 * objects, builds a pool of gene copies, picks a design from the data and the grouping, runs it,
 * and then computes pairwise F_ST if asked. The pool is one flat array of distance matrix rows,
 * with the populations end to end in the order of Populations. Sums of squares are formed from the
 * populations, while the shuffles move either pool entries or population pointers. After a shuffle
 * the matching distribute method must run, or populations and groups still describe the previous
 * arrangement.
 */
#include "engine/between/amova.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <iomanip>
#include <new>

#include "engine/between/engine_variant.h"
#include "engine/core/distmat.h"
#include "engine/core/errors.h"
#include "engine/core/numerics.h"
#include "engine/core/settings.h"
#include "engine/data/haplodef.h"
#include "engine/data/population.h"
#include "engine/within/samples.h"
#include "engine/within/structure.h"
#include "platform/clock.h"


namespace {

// Bits tested separately in TaskNumber, so one construction can run both parts, the design first.
constexpr int kTaskAmova = 0x200;
constexpr int kTaskPairwiseFst = 0x400;

// Index in [0, n) from a deviate in [0, 1), in double so that large pools stay uniform.
int draw_index(long* seed, int n) {
  // A deviate is used up even when there is no choice, so the number of draws does not depend on
  // n.
  if (n <= 1) {
    ran3(seed);
    return 0;
  }
  // A deviate of 0.75 with n = 10 gives 7.5, cut to 7. The clamp below keeps a deviate that
  // reaches 1 from indexing one past the end.
  const int k = static_cast<int>(ran3(seed) * static_cast<double>(n));
  return k < 0 ? 0 : (k >= n ? n - 1 : k);
}

// A null result means the table has no name for the pair, and the constructor then prints none.
// RFLP and microsatellite methods do not index the table directly: microsatellite method 2, for
// instance, reads entry 9.
const char* distance_name(int data_type, int method) {
  switch (data_type) {
    case DNA:
      return method >= 0 && method <= 6 ? DistanceNames[method] : nullptr;
    case RFLP:
      return method == 0 ? DistanceNames[0] : (method == 1 ? DistanceNames[3] : nullptr);
    case MICROSAT:
      return method == 0 ? DistanceNames[7] : (method == 2 ? DistanceNames[9] : nullptr);
    case STANDARD:
      return "Pairwise differences";
    default:
      return nullptr;
  }
}

}  // namespace

Amova::Amova(settings& s) {
  Settings = &s;
  ProjectStructure = s.ProjectStructure;
  ProjectSamples = s.ProjectSamples;
  ProjectDistMat = s.ProjectDistMat;
  ProjectHaploDB = s.ProjectHaploDB;
  ProjectAlleleDB = s.ProjectAlleleDB;
  // Without samples, structure or matrix neither task runs, and Ready stays false.
  if (ProjectSamples == nullptr || ProjectStructure == nullptr || ProjectDistMat == nullptr) return;

  // The list must be chosen before initialize(), because filling the pool reads active_haplo_list.
  const bool genotypic = ProjectSamples->profile().GenotypicData != 0;
  for (int i = 0; i < ProjectSamples->size(); ++i) {
    Population& p = (*ProjectSamples)[i];
    p.active_haplo_list = genotypic ? &p.indiv_haplo_list : &p.haplo_list;
  }

  initialize();

  if (s.TaskNumber & kTaskAmova) {
    s.build_sigm_histo_f_name();
    std::ostream* os = s.ResultStream;
    if (os != nullptr) {
      ProjectStructure->print_structure(*os);
      if (s.ComputeConventionalFST) {
        *os << "\nComputing conventional F-Statistics from haplotype frequencies" << "\n";
      } else if (s.ComputeDistanceMatrixAMOVA) {
        *os << "\nDistance method: ";
        if (const char* name = distance_name(ProjectSamples->profile().DataType, s.DistanceMethodAMOVA))
          *os << name << "\n";
      }
    }
    // A failed initialize() gives code 0, which falls to the default branch, so no design sees a
    // half-built pool.
    DesignCode = Ready ? choose_design() : 0;
    switch (DesignCode) {
      case 2: AMOVA_1G_1P_I(); break;
      case 3: AMOVA_1G_P_H(); break;
      case 4: AMOVA_1G_P_I(); break;
      case 5: AMOVA_G_P_H(); break;
      case 6: AMOVA_G_P_I(); break;
      case 7: AMOVA_1G_P_IH(); break;
      case 8: AMOVA_G_P_IH(); break;
      case 9: AMOVA_1G_P_RIH(); break;
      case 10: AMOVA_G_P_RIH(); break;
      default: break;
    }
    // The permutation vectors belong to the Population objects and are reached through this array,
    // so they are released before clean() empties it.
    for (Population* p : Populations)
      if (p != nullptr) p->DeletePermutationVectors();
    clean();
  }

  // When both bits are set, clean() has already emptied Populations, GroupPopulations and the pool
  // by this point.
  if (s.TaskNumber & kTaskPairwiseFst) {
    std::ostream& log = progress_stream();
    log << "\tComputing pairwise Fst's ... \n";
    const long start = platform::clock_ms();
    CalcPairDist();
    log << "\tdone ! (" << (platform::clock_ms() - start) << " ms)\n";
  }
}

// The vectors hold plain pointers, so clearing them deletes no population or phenotype. A second
// clean() after the one in the constructor finds empty vectors and changes nothing.
Amova::~Amova() {
  clean();
  PhenotypeVector.clear();
  PhenotypeVector.shrink_to_fit();
  PopSSDMatrix.destroy();
  GroupSSDMatrix.destroy();
  DateStamp.clear();
}

const char* amova_distance_name(int data_type, int method) { return distance_name(data_type, method); }

void Amova::initialize() {
  settings& s = *Settings;
  IncludeIndividualLevel = s.IncludeIndividualLevel;
  NumPermutations = s.NumPermutationsAMOVA;
  DateStamp = platform::local_time_text("%d/%m/19%y at %H:%M:%S)");

  Structure& st = *ProjectStructure;
  const int K = st.group_count();
  int P = 0;
  // P comes from the group lists, not from the sample list, so samples left out of the structure
  // do not count.
  for (int g = 0; g < K; ++g) P += static_cast<int>(st.groups[static_cast<std::size_t>(g)].populations.size());
  GroupSSDMatrix.create(K);
  PopSSDMatrix.create(P);
  GroupGeneCopies.assign(static_cast<std::size_t>(K), 0.0);
  GroupSSD.assign(static_cast<std::size_t>(K), 0.0);
  NumGenes = 0.0;
  RawTotalSSD = 0.0;
  TotalGeneCopies = 0.0;
  Populations.assign(static_cast<std::size_t>(P), nullptr);
  GroupPopulations.assign(static_cast<std::size_t>(K), {});

  // The job needs the numbers 0 .. P - 1, each once.
  Ready = true;
  const int length = ProjectDistMat->label_count();
  for (int g = 0; g < K; ++g) {
    const auto& members = st.groups[static_cast<std::size_t>(g)].populations;
    auto& group = GroupPopulations[static_cast<std::size_t>(g)];
    group.reserve(members.size());
    for (Population* p : members) {
      GroupGeneCopies[static_cast<std::size_t>(g)] += p->sample_size;
      TotalGeneCopies += p->sample_size;
      group.push_back(p);
      const int a = p->sample_number;
      // With P = 3 and the numbers 0, 2, 2, the second 2 finds its slot taken and slot 1 stays
      // null. The walk goes on after a bad number, but that population gets no permutation
      // vectors.
      if (a < 0 || a >= P || Populations[static_cast<std::size_t>(a)] != nullptr) {
        Ready = false;
        continue;
      }
      Populations[static_cast<std::size_t>(a)] = p;
      p->CreatePermutationVectors(length);
    }
  }
  if (!Ready) {
    E.error(ERROR, "Amova::initialize()", Msg::ill_defined_structure);
    // Slots can still be null here, and only the populations that were placed had vectors created.
    for (Population* p : Populations)
      if (p != nullptr) p->DeletePermutationVectors();
    return;
  }
  // The vector is P + 1 entries longer than the gene copies, so loops over the pool must stop at
  // TotalGeneCopies and not at size().
  HaplotypeIndexVector.assign(static_cast<std::size_t>(P + TotalGeneCopies + 1), 0);
  // With the individual level the unit is a pair of gene copies: 40 copies make 20 individuals.
  NumGenes = IncludeIndividualLevel ? TotalGeneCopies * 0.5 : TotalGeneCopies;
  if (!load_HaplotypeIndexVector()) Ready = false;
}

// Drops the working arrays only. The variance components and both SSD matrices remain readable
// until the object is destroyed.
void Amova::clean() {
  GroupGeneCopies.clear();
  GroupSSD.clear();
  Populations.clear();
  GroupPopulations.clear();
  HaplotypeIndexVector.clear();
  HaplotypeIndexVector.shrink_to_fit();
}

int Amova::choose_design() const {
  const ProfileSettings& prof = ProjectSamples->profile();
  const Structure& st = *ProjectStructure;
  const int K = st.group_count();
  if (K < 1) return 0;
  const std::size_t n1 = st.groups[0].populations.size();
  // Chooses by the shape of the structure. Phased genotypes with the individual level in one group
  // of four populations call pick(2, 4, 6) and get 4. A code of 0 for a single population means
  // that there is nothing to compare among populations.
  auto pick = [&](int one_pop, int one_group, int groups) {
    if (K > 1) return groups;
    return n1 > 1 ? one_group : one_pop;
  };
  if (prof.GenotypicData == 0) return pick(0, 3, 5);
  if (prof.GameticPhase == 1) return IncludeIndividualLevel ? pick(2, 4, 6) : pick(0, 3, 5);
  // For genotypes of unknown phase the individual level is not consulted, since the copies cannot
  // be paired into known haplotypes.
  return Settings->RecessiveAllelesEM ? pick(0, 9, 10) : pick(0, 7, 8);
}

// Gene pool ---------------------------------------------------------------------------------

int Amova::load_HaplotypeIndexVector() {
  // Writes each haplotype's matrix row as many times as it was counted, so row 5 with count 3
  // becomes 5 5 5. Calling it again overwrites any shuffle with the observed arrangement. On
  // failure it returns before the pool is handed to the populations.
  const int length = ProjectDistMat->label_count();
  std::size_t pos = 0;
  pop_offsets_.assign(Populations.size(), 0);
  for (std::size_t i = 0; i < Populations.size(); ++i) {
    Population* p = Populations[i];
    pop_offsets_[i] = static_cast<int>(pos);
    const std::size_t end = pos + static_cast<std::size_t>(p->sample_size);
    const PHaploList& list = *p->active_haplo_list;
    for (const PHaploDef& e : list) {
      const int h = e.hapl != nullptr ? e.hapl->matrix_index : -1;
      if (h < 0 || h >= length) {
        // A copy without a row of the distance matrix cannot be placed.
        E.error(ERROR, "Amova::load_HaplotypeIndexVector()", Msg::haplotype_list_incompatible_with_matrix);
        return 0;
      }
      // The bound at end keeps a population from writing into the stretch of the next one.
      for (int c = 0; c < e.count && pos < end && pos < HaplotypeIndexVector.size(); ++c)
        HaplotypeIndexVector[pos++] = h;
    }
    if (pos != end) {
      // The haplotype counts do not add up to the sample size.
      E.error(ERROR, "Amova::load_HaplotypeIndexVector()", Msg::haplotype_sum_not_sample_size);
      return 0;
    }
  }
  distribute_HaplotypeIndexVector();
  return 1;
}

void Amova::distribute_HaplotypeIndexVector() {
  // Walks the pool with a running start: sizes 10, 6 and 8 give starts 0, 10 and 16. The sizes are
  // floating point, so the sum is truncated to remain a whole index.
  double s = 0.0;
  for (Population* p : Populations) {
    p->SetUpVectorsAfterPermutation(HaplotypeIndexVector.data() + static_cast<std::size_t>(s));
    s = std::trunc(s + p->sample_size);
  }
}

void Amova::distribute_populations() {
  // Refills the group lists from the array in its present order. Group sizes do not change: with
  // groups of 2 and 3, the first takes entries 0 and 1 and the second entries 2 to 4.
  std::size_t next = 0;
  for (std::size_t g = 0; g < GroupPopulations.size(); ++g)
    for (Population*& slot : GroupPopulations[g]) slot = Populations[next++];
}

// Sums of squares -----------------------------------------------------------------------------

void Amova::compute_SSDP() {
  const DistMat& d = *ProjectDistMat;
  const std::size_t P = Populations.size();
  for (std::size_t q = 0; q < P; ++q) {
    Population* pq = Populations[q];
    // Rows and columns follow sample_number, not the place in the array, so the matrix can still
    // be read correctly after PPAG() reorders Populations.
    const int a = pq->sample_number;
    PopSSDMatrix(a, a) = static_cast<float>(pq->ComputeSSDWP(d));
    for (std::size_t j = q + 1; j < P; ++j)
      PopSSDMatrix(a, Populations[j]->sample_number) = static_cast<float>(pq->ComputeSSDAP(Populations[j], d));
  }
  // Pair sums kept from an earlier matrix would be stale now. The reset comes before the hook,
  // which sees the matrix complete.
  pair_sums_.reset();
  if (const auto hand_over = current_variant().after_population_ssd) hand_over(*this);
}

void Amova::compute_total_SSD() {
  // Takes the diagonal and one triangle, so each pair of populations counts once: three
  // populations give six terms. The sum is not yet divided by the gene copies.
  RawTotalSSD = 0.0;
  const int P = PopSSDMatrix.dim;
  for (int i = 0; i < P; ++i)
    for (int j = i; j < P; ++j) RawTotalSSD += PopSSDMatrix(i, j);
}

void Amova::compute_SSDWI() { SSDWI = pool_SSDWI(); }

// Entries 2m and 2m + 1 are the two copies of one individual. Two copies at distance d have a sum
// of squares of d / 2, so distances 4, 0 and 2 give 3. SSDWI itself is left untouched.
double Amova::pool_SSDWI() const {
  const DistMat& d = *ProjectDistMat;
  double s = 0.0;
  for (std::size_t m = 0; 2 * m + 1 < HaplotypeIndexVector.size() &&
                          static_cast<double>(2 * m) < TotalGeneCopies;
       ++m)
    s += d(HaplotypeIndexVector[2 * m], HaplotypeIndexVector[2 * m + 1]);
  return 0.5 * s;
}

// Shuffles -----------------------------------------------------------------------------------
// Fisher-Yates from the top down to stop: positions stop .. last receive a uniform random
// selection of the copies in first .. last, and first .. stop - 1 keep the rest.

void Amova::permute_genes(int last, int first, int stop) {
  // Position first alone could only be swapped with itself, so the loop never needs to go below
  // first + 1. With first 0, last 9 and stop 4, six draws fill positions 9 to 4.
  if (stop <= first) stop = first + 1;
  int* pool = HaplotypeIndexVector.data();
  for (int i = last; i >= stop; --i) {
    const int j = first + draw_index(&seed_, i - first + 1);
    std::swap(pool[i], pool[j]);
  }
}

// The arguments count individuals, not gene copies. Individual 3 is entries 6 and 7, and both move
// together, so genotypes stay intact.
void Amova::permute_indiv(int last, int first, int stop) {
  if (stop <= first) stop = first + 1;
  int* pool = HaplotypeIndexVector.data();
  for (int i = last; i >= stop; --i) {
    const int j = first + draw_index(&seed_, i - first + 1);
    std::swap(pool[2 * i], pool[2 * j]);
    std::swap(pool[2 * i + 1], pool[2 * j + 1]);
  }
}

void Amova::PHAPAG() {
  if (Populations.empty()) return;
  // Stopping at the size of the first population saves draws: once the others are filled, the
  // copies left over are its share.
  permute_genes(static_cast<int>(std::trunc(TotalGeneCopies - 1)), 0,
                static_cast<int>(std::trunc(Populations[0]->sample_size)));
}

void Amova::build_group_positions() {
  // Pool starts in array order, then the positions of each group's copies in listed order.
  pop_offsets_.assign(Populations.size(), 0);
  // Group lists follow the structure and not the pool, so starts are looked up by number. With
  // sizes 4, 6 and 2, a group of populations 0 and 2 gets positions 0 to 3, 10 and 11.
  std::vector<int> start_by_number(Populations.size(), 0);
  double s = 0.0;
  for (std::size_t i = 0; i < Populations.size(); ++i) {
    pop_offsets_[i] = static_cast<int>(s);
    start_by_number[static_cast<std::size_t>(Populations[i]->sample_number)] = static_cast<int>(s);
    s = std::trunc(s + Populations[i]->sample_size);
  }
  group_positions_.clear();
  group_positions_.reserve(static_cast<std::size_t>(TotalGeneCopies));
  // The leading 0 lets group g span offsets g to g + 1, the last group included.
  group_offsets_.assign(1, 0);
  group_first_.clear();
  for (const auto& group : GroupPopulations) {
    group_first_.push_back(group.empty() ? 0 : static_cast<int>(group.front()->sample_size));
    for (Population* p : group) {
      const int start = start_by_number[static_cast<std::size_t>(p->sample_number)];
      for (int c = 0; static_cast<float>(c) < p->sample_size; ++c) group_positions_.push_back(start + c);
    }
    group_offsets_.push_back(static_cast<int>(group_positions_.size()));
  }
}

void Amova::PHAPWG() {
  // Each group's own copies, wherever its populations lie in the pool.
  int* pool = HaplotypeIndexVector.data();
  // Relies on build_group_positions(); with no offsets built the loop does not run and nothing
  // moves.
  for (std::size_t g = 0; g + 1 < group_offsets_.size(); ++g) {
    const int* pos = group_positions_.data() + group_offsets_[g];
    const int n = group_offsets_[g + 1] - group_offsets_[g];
    const int stop = std::max(1, group_first_[g]);
    for (int i = n - 1; i >= stop; --i) {
      const int j = draw_index(&seed_, i + 1);
      std::swap(pool[pos[i]], pool[pos[j]]);
    }
  }
}

void Amova::PHAIWP() {
  // Copies change partners but not populations, so haplotype counts per population are unchanged
  // and only the pairing into individuals differs.
  double s = 0.0;
  for (Population* p : Populations) {
    const int first = static_cast<int>(s);
    permute_genes(static_cast<int>(std::trunc(s + p->sample_size - 1)), first, first + 1);
    s = std::trunc(s + p->sample_size);
  }
}

void Amova::PIAPWG() {
  // Individuals of each group: the pairs starting at the group's even positions.
  int* pool = HaplotypeIndexVector.data();
  for (std::size_t g = 0; g + 1 < group_offsets_.size(); ++g) {
    const int* pos = group_positions_.data() + group_offsets_[g];
    // Everything is halved to count individuals. Populations of 6 and 4 copies give n = 5 and stop
    // = 3, so individuals 4 and 3 are drawn. Pairs stay whole only if each population holds an
    // even number of copies.
    const int n = (group_offsets_[g + 1] - group_offsets_[g]) / 2;
    const int stop = std::max(1, group_first_[g] / 2);
    for (int i = n - 1; i >= stop; --i) {
      const int j = draw_index(&seed_, i + 1);
      std::swap(pool[pos[2 * i]], pool[pos[2 * j]]);
      std::swap(pool[pos[2 * i + 1]], pool[pos[2 * j + 1]]);
    }
  }
}

void Amova::PIAPAG() {
  if (Populations.empty()) return;
  // With 20 copies and a first population of 8, individuals 9 down to 4 are drawn.
  permute_indiv(static_cast<int>(std::trunc(0.5 * TotalGeneCopies - 1)), 0,
                static_cast<int>(std::trunc(0.5 * Populations[0]->sample_size)));
}

void Amova::PPAG() {
  if (GroupPopulations.empty()) return;
  // Only pointers move and the pool is untouched; distribute_populations() must follow for the
  // groups to change. The test i > 0 covers an empty first group.
  const int n1 = static_cast<int>(GroupPopulations[0].size());
  for (int i = static_cast<int>(Populations.size()) - 1; i >= n1 && i > 0; --i) {
    const int j = draw_index(&seed_, i + 1);
    std::swap(Populations[static_cast<std::size_t>(j)], Populations[static_cast<std::size_t>(i)]);
  }
}

// Printing -----------------------------------------------------------------------------------

void Amova::print_popvect(std::ostream& os) const {
  os << "\nList of populations:\n" << "\n";
  for (std::size_t i = 0; i < Populations.size(); ++i)
    os << "   " << i << " : " << Populations[i]->name << "\n";
  os << "\n" << "\n";
}

void copy_bcd_el(const double& value, void* target) {
  // The target vector must be sized beforehand, since values beyond its end are dropped and it is
  // not grown.
  auto* t = static_cast<FloatTarget*>(target);
  if (t->next < t->values->size()) (*t->values)[t->next++] = static_cast<float>(value);
}

void copy_a_el(const FloatsAndPops& rec, void* target) { copy_bcd_el(rec.value, target); }

static void write_zor_double(std::ostream& os, double value) {
  const auto flags = os.flags();
  const char fill = os.fill('0');
  // Scientific has to be cleared, because together with fixed it would select hexadecimal output.
  // A value of 0.5 comes out as +0.5000000000, which fills the 13 places exactly.
  os.unsetf(std::ios::scientific | std::ios::left | std::ios::internal);
  os.setf(std::ios::showpos | std::ios::fixed | std::ios::right);
  os.precision(10);
  os << std::setw(13) << value;
  os.fill(fill);
  os.flags(flags);
}

void print_ZOR_DOUBLE(const double& value, void* stream) {
  auto& os = *static_cast<std::ostream*>(stream);
  write_zor_double(os, value);
  os << "\n";
}

void print_p(const FloatsAndPops& rec, void* target) {
  auto* t = static_cast<PrintPTarget*>(target);
  std::ostream& os = *t->os;
  os << "[";
  std::size_t k = 0;
  const Structure& st = *t->structure;
  const int K = const_cast<Structure&>(st).group_count();
  for (int g = 0; g < K; ++g) {
    if (g > 0) os << "],[";
    const std::size_t n = st.groups[static_cast<std::size_t>(g)].populations.size();
    // Cuts the flat order into groups by their sizes: order 3 0 1 2 4 with groups of 2 and 3
    // prints [3,0],[1,2,4]. The bound on k ends the list early if the order is shorter.
    for (std::size_t m = 0; m < n && k < rec.order.size(); ++m, ++k) {
      if (m > 0) os << ",";
      os << rec.order[k];
    }
  }
  os << "]\t\t";
  write_zor_double(os, rec.value);
  os << "\n";
}

void AmovaHistogram::build(const std::vector<float>& sorted, int bins) {
  edges.assign(static_cast<std::size_t>(bins), 0.0f);
  counts.assign(static_cast<std::size_t>(bins), 0);
  // Fewer than three bins would make the divisor bins - 2 zero or negative; edges and counts then
  // stay at zero.
  if (sorted.empty() || bins < 3) return;
  const float smallest = sorted.front();
  const float largest = sorted.back();
  // Dividing by bins - 2 puts the last edge one width above the largest value. Values from 0 to 8
  // in 10 bins give width 1 and edges 0 to 9, so 8 falls in [8, 9).
  const float w = (largest - smallest) / static_cast<float>(bins - 2);
  for (int i = 0; i < bins; ++i) edges[static_cast<std::size_t>(i)] = smallest + static_cast<float>(i) * w;
  // When the values are all equal the intervals are empty, and the counts stay at zero.
  if (w == 0.0f) return;
  // The values are sorted: one pass over them and the edges.
  std::size_t i = 0;
  for (float v : sorted) {
    while (i + 2 < edges.size() && v >= edges[i + 1]) ++i;
    if (edges[i] <= v && v < edges[i + 1]) ++counts[i];
  }
}

float AmovaHistogram::midpoint(int i) const {
  // The width is taken from the first two edges because all bins share it: with edges 0, 1, 2 and
  // so on, bin 3 gives 3.5.
  if (edges.size() < 2) return 0.0f;
  return edges[static_cast<std::size_t>(i)] + (edges[1] - edges[0]) * 0.5f;
}

