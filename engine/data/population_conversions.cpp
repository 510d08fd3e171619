// Conversions between the forms of a sample's data: raw genotype texts to alleles and pseudo
// haplotypes, genotypes to haplotype definitions, the project's list to a population's list,
// haplotype counts to allele frequencies, and the estimate of the sample's work.
#include <cmath>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/core/errors.h"
#include "engine/core/settings.h"
#include "engine/core/task_bits.h"
#include "engine/data/allele_db.h"
#include "engine/data/haplodef.h"
#include "engine/data/population.h"

namespace {

// Calls f(text) for every non-empty text of line between separators.
template <class F>
void for_each_token(const std::string& line, char separator, F f) {
  std::size_t start = 0;
  // The test includes start == size, where find() is still valid; the next step puts start past
  // the end and stops the loop, even when the line ends in a separator.
  while (start <= line.size()) {
    std::size_t end = line.find(separator, start);
    if (end == std::string::npos) end = line.size();
    if (end > start) f(line.substr(start, end - start));
    start = end + 1;
  }
}

int token_count(const std::string& line, char separator) {
  int n = 0;
  for_each_token(line, separator, [&](const std::string&) { ++n; });
  return n;
}

// Turns the two chromosome texts of a phenotype into lists of alleles, entering each name in the
// allele data base on the way. With split a locus is a text between separators, otherwise a single
// character.
void build_pseudo_hapl(TPhenotype& p, const PseudoHaplArgs& a, bool split) {
  if (a.allele_db == nullptr) return;
  TAlleleDB& db = *a.allele_db;
  // Each chromosome carries half of the phenotype's frequency: for 0.2, the two alleles at a locus
  // are entered with 0.1 each, and a homozygote enters the same allele twice.
  const float half = 0.5f * p.rel_freq;
  for (int i = 0; i < 2; ++i) {
    TPopHaplotype h;
    // A zero separator marks alleles written without gaps; h_pop_db_to_gam() tests it when it
    // joins the names again.
    h.separator = split ? a.separator : '\0';
    h.alleles.use_allele_db(&db);
    const std::string& text = p.text(i);
    h.alleles.reserve(split ? static_cast<std::size_t>(token_count(text, a.separator)) : text.size());
    int k = 0;
    auto add = [&](const std::string& name) {
      // The name is entered first because its index at locus k is what the haplotype stores. k
      // advances per allele, so doubled separators do not shift the loci.
      const int index = db.InsertAllPos(k, name, half);
      h.alleles.push_back_index(db, k, index);
      ++k;
    };
    if (split)
      for_each_token(text, a.separator, add);
    else
      for (char ch : text) add(std::string(1, ch));
    p.set_pseudo_hapl(std::move(h), i);
  }
}

}  // namespace

void build_pseudo_hapl1(TPhenotype& p, void* arg) {
  // The cast is unchecked: arg has to point at a PseudoHaplArgs.
  build_pseudo_hapl(p, *static_cast<const PseudoHaplArgs*>(arg), true);
}

void build_pseudo_hapl0(TPhenotype& p, void* arg) {
  build_pseudo_hapl(p, *static_cast<const PseudoHaplArgs*>(arg), false);
}

// With "/" as separator, "A//B" becomes "A/B/" and the result is 2. out is cleared before in is
// read, so the two must be different strings.
int rm_mult_delim(const std::string& in, std::string& out, char separator) {
  out.clear();
  int n = 0;
  for_each_token(in, separator, [&](const std::string& text) {
    out += text;
    out += separator;
    ++n;
  });
  return n;
}

void test_function6(HaploDef& h, void* list) {
  // The list keeps the address of h, so the definition must stay in place for as long as the list
  // is used.
  static_cast<PHaploList*>(list)->emplace_back(&h, h.total_count);
}

int Population::build_allele_vectors(const char& separator) {
  // Comes first because build_pseudo_hapl() reads the relative frequency of every phenotype.
  phen_db.convert_freq_to_real();
  if (phen_db.phenotypes.empty()) return 1;
  PseudoHaplArgs args{allele_db, separator};
  for (auto& p : phen_db.phenotypes) {
    if (separator != 0)
      build_pseudo_hapl1(*p, &args);
    else
      build_pseudo_hapl0(*p, &args);
  }
  return 1;
}

DefinitionIndex::DefinitionIndex(Haplo_DB& list) : list_(list), counter_(list.size()) {
  ids_.reserve(static_cast<std::size_t>(list.size()) * 2 + 8);
  by_text_.reserve(static_cast<std::size_t>(list.size()) * 2 + 8);
  for (int i = 0; i < list.size(); ++i) {
    ids_.insert(list[i].id);
    // The keys are views, not copies: the definitions may not move or change their data while the
    // index is in use.
    by_text_[list[i].data] = &list[i];
  }
}

HaploDef* DefinitionIndex::find(std::string_view text) const {
  const auto it = by_text_.find(text);
  return it != by_text_.end() ? it->second : nullptr;
}

HaploDef* DefinitionIndex::add(HaploDef& h) {
  std::string id;
  // With five definitions and "h6" already taken, the counter passes 6 and the new name is "h7".
  do {
    ++counter_;
    id = "h" + std::to_string(counter_);
  } while (ids_.count(id) != 0);
  ids_.insert(id);
  h.id = id;
  // The matrix index follows the number in the name, not the position in the list.
  h.matrix_index = counter_;
  HaploDef* added = list_.append(h);
  // The key must view the text of the stored definition; h belongs to the caller and may be gone
  // after the call.
  by_text_[added->data] = added;
  return added;
}

// Rewrites the genotypes as haplotype counts: each chromosome text is looked up in the project's
// definitions, or added to them, and counted both there and in this sample's haplo_list. A shared
// index must have been made for the same list, because new definitions go to the list it was built
// on.
void Population::phen_to_gam(Haplo_DB* list, ProfileSettings*, settings* s, DefinitionIndex* shared) {
  if (list == nullptr) return;
  const int task = s != nullptr ? s->TaskNumber : 0;
  const char separator = profile.LocusSeparator;
  std::unique_ptr<DefinitionIndex> own;
  if (shared == nullptr) {
    own = std::make_unique<DefinitionIndex>(*list);
    shared = own.get();
  }
  DefinitionIndex& index = *shared;

  haplo_list.clear();
  // Gives the place of a definition in haplo_list without a search. Places are stored instead of
  // references because the vector may reallocate as it grows.
  std::unordered_map<const HaploDef*, std::size_t> element_of;

  auto definition = [&](const std::string& raw, int v) -> HaploDef* {
    std::string text;
    // Bringing the text to one form makes "A//B" and "A/B" the same key, "A/B/". A chromosome
    // without any allele is reported but still processed under an empty text.
    if (separator != 0) {
      if (rm_mult_delim(raw, text, separator) == 0)
        E.error(WARNING, "Population::phen_to_gam()", Msg::gametic_haplotype_definition_missing);
    } else {
      text = raw;
    }
    if (HaploDef* known = index.find(text)) {
      // total_count adds up over all samples that use the definition, while the element's count
      // below belongs to this sample.
      known->total_count += v;
      return known;
    }
    HaploDef h;
    h.data = std::move(text);
    h.total_count = v;
    return index.add(h);
  };
  auto add_element = [&](HaploDef* h, int v) {
    auto it = element_of.find(h);
    if (it != element_of.end()) {
      haplo_list[it->second].count += v;
      return;
    }
    element_of.emplace(h, haplo_list.size());
    haplo_list.emplace_back(h, v);
  };

  // A phenotype seen 3 times with texts A and B adds 3 to each; if both texts are equal, the one
  // definition gets 3 twice, so 6 gene copies in both cases.
  for (auto& p : phen_db.phenotypes) {
    const int v = static_cast<int>(p->count);
    HaploDef* a = definition(p->text(0), v);
    HaploDef* d = definition(p->text(1), v);
    // Without separators a definition's data is the chromosome's text: one copy serves both.
    if (separator == 0) {
      // The phenotype receives the address of the definition's data, so the project's list has to
      // outlive this use. Both texts have been read by this point.
      p->share_text(0, &a->data);
      p->share_text(1, &d->data);
    }
    // These tasks need single gene copies: a phenotype seen 3 times gives 6 entries of count 1,
    // with the two chromosomes of an individual side by side.
    if (task & (kTaskAmova | kTaskPairwiseFst)) {
      for (int r = 0; r < v; ++r) {
        indiv_haplo_list.emplace_back(a, 1);
        indiv_haplo_list.emplace_back(d, 1);
      }
    }
    add_element(a, v);
    add_element(d, v);
  }
  entry_count = static_cast<int>(haplo_list.size());
  // From here on evaluate_polymorphism() of the data-type classes takes the haplotype path for
  // these genotypes.
  converted = 1;
}

void Population::haplotype_transf(Haplo_DB& list) {
  if (!haplo_list.empty()) {
    haplo_list.clear();
    E.error(WARNING, "Population::haplotype_transf()", Msg::haplotype_db_flushed);
  }
  haplo_list.reserve(static_cast<std::size_t>(list.size()));
  for (int i = 0; i < list.size(); ++i) test_function6(list[i], &haplo_list);
  if (static_cast<int>(haplo_list.size()) != list.size())
    E.error(WARNING, "Population::haplotype_transf()", Msg::suspicious_haplotype_db_transfer);
}

// Recomputes the allele frequencies locus by locus from the current counts. Alleles that do not
// occur in the sample are not touched and keep the frequency they had.
void Population::update_allele_freq() {
  if (allele_db == nullptr) return;
  const int L = allele_db->nb_loci();
  // Data that is haploid or of known phase is counted from haplo_list; otherwise each phenotype's
  // two chromosomes supply the alleles.
  const bool phased = profile.GenotypicData == 0 || profile.GameticPhase != 0;
  std::vector<std::pair<TAllele*, double>> table;
  std::unordered_map<TAllele*, std::size_t> row;
  for (int k = 0; k < L; ++k) {
    table.clear();
    row.clear();
    auto add = [&](TAllele* a, double w) {
      if (a == nullptr) return;
      // row finds an allele's line in table, so repeated alleles are summed once per locus. Counts
      // of 3 and 1 end up as frequencies 0.75 and 0.25.
      auto [it, fresh] = row.emplace(a, table.size());
      if (fresh)
        table.emplace_back(a, w);
      else
        table[it->second].second += w;
    };
    const auto locus = static_cast<std::size_t>(k);
    if (phased) {
      for (const PHaploDef& e : haplo_list)
        if (e.hapl != nullptr && locus < e.hapl->alleles.size()) add(e.hapl->alleles[locus], e.count);
    } else {
      for (const auto& p : phen_db.phenotypes) {
        if (p->chrom1 && locus < p->chrom1->alleles.size()) add(p->chrom1->alleles[locus], p->count);
        if (p->chrom2 && locus < p->chrom2->alleles.size()) add(p->chrom2->alleles[locus], p->count);
      }
    }
    double total = 0.0;
    for (const auto& [a, w] : table) total += w;
    // Written as a negation so that a NaN total is caught as well. Loci handled before this one
    // already have their new frequencies.
    if (!(total > 0.0)) {
      E.error(ERROR, "Population::update_allele_freq()", Msg::zero_allele_frequency_sum);
      return;
    }
    for (auto& [a, w] : table) a->frequency = static_cast<float>(w / total);
  }
}

// Estimates the cost of the selected tasks from the number of loci and the requested repetitions,
// in relative units. The result is added to TotalWork, so calling it for each sample gives the
// project's sum, and a second call for one sample counts it twice.
void Population::evaluate_work(settings* s) {
  if (s == nullptr) return;
  recessive_em = static_cast<char>(s->RecessiveAllelesEM & 0xFF);
  const bool genotypic = profile.GenotypicData != 0;
  const bool unphased = genotypic && profile.GameticPhase == 0;

  int L = 0;
  if (genotypic) {
    if (!phen_db.phenotypes.empty()) {
      const std::string& line = phen_db.phenotypes.front()->text(0);
      L = profile.LocusSeparator != 0 ? token_count(line, profile.LocusSeparator) : static_cast<int>(line.size());
    }
  } else if (!haplo_list.empty() && haplo_list.front().hapl != nullptr) {
    L = static_cast<int>(haplo_list.front().hapl->alleles.size());
  }

  const double e = std::exp(1.0);
  const double eL = std::exp(static_cast<double>(L));
  // The number of locus pairs: 4 loci give 3 * 4 * 0.5 = 6, and 0 or 1 locus gives 0.
  const double pairs = (L - 1) * L * 0.5;
  const int task = s->TaskNumber;
  float W = 0.0f;
  // Whole haplotypes weigh exp(L), so 10 loci already cost about 22026 per start. Pairs weigh
  // exp(2) and single loci exp(1) by the same rule.
  if ((task & kTaskEM) && unphased) {
    W += static_cast<float>(eL * s->InitialConditionsEM);
    W += static_cast<float>(eL * s->NumBootstrapReplicatesEM * s->NumInitCondBootstrapEM);
    if (s->ComputeAllSubHaplotypesEM) {
      W += static_cast<float>(e * e * pairs * s->InitialConditionsEM);
      W += static_cast<float>(e * e * pairs * s->NumBootstrapReplicatesEM * s->NumInitCondBootstrapEM);
      W += static_cast<float>(e * L * s->NumInitCondBootstrapEM * s->NumBootstrapReplicatesEM);
      W += static_cast<float>(e * L * s->InitialConditionsEM);
    }
  }
  if ((task & kTaskLinkage) && s->MakeExactTestLD) {
    if (unphased) {
      W += static_cast<float>(e * e * pairs * s->InitialCondEMLD * (s->MarkovChainStepsLD + 1.0));
    } else {
      // Kept integral as in the estimate's definition, wide enough not to overflow.
      const long long product = static_cast<long long>(L - 1) * L * s->MarkovChainStepsLD;
      W += static_cast<float>(static_cast<double>(product) * 0.5 * 0.001);
    }
  }
  if ((task & kTaskHardyWeinberg) && s->MakeHWExactTest) {
    // Type 0 counts the chain once per locus, type 2 adds one more chain, and other types count a
    // single one: 100000 steps and 5 loci give 500, 600 and 100.
    if (s->TypeOfTestHW != 0) W += static_cast<float>(s->MarkovChainStepsHW / 1000);
    if (s->TypeOfTestHW == 0 || s->TypeOfTestHW == 2)
      W += static_cast<float>(static_cast<long long>(L) * s->MarkovChainStepsHW / 1000);
  }
  if (task & kTaskPairwiseFst) W += static_cast<float>(s->NumPermutationsFST * 0.01);
  if (task & kTaskEwensWatterson) W += static_cast<float>(s->NumIterationsNeutralityTests * 0.01);
  if (task & kTaskFu) W += static_cast<float>(s->NumSimulFuTest * 0.02);
  if (task & kTaskTajima) W += static_cast<float>(s->NumSimulFuTest * 0.02);
  s->TotalWork += W;
}

// Turns the frequencies in hapl_db into whole gene copies, enters them in the project's
// definitions and in list, or in haplo_list when list is null, and then resets the sample's sizes
// to match.
void Population::h_pop_db_to_gam(Haplo_DB* list_db, PHaploList* list) {
  if (list_db == nullptr) return;
  if (list == nullptr) list = &haplo_list;
  DefinitionIndex index(*list_db);
  for (auto& hp : hapl_db.haplotypes) {
    const TPopHaplotype& h = *hp;
    // Rounds to the nearest count: in a sample of 50, a frequency of 0.25 gives 12.5 and becomes
    // 13, while 0.005 gives 0.25 and is dropped.
    const int n = static_cast<int>(h.freq * sample_size + 0.5f);
    if (n == 0) continue;
    std::string text;
    for (std::size_t i = 0; i < h.alleles.size(); ++i) {
      if (h.alleles[i] != nullptr) text += h.alleles[i]->name;
      if (i + 1 < h.alleles.size() && h.separator != 0) text += h.separator;
    }
    HaploDef* def = index.find(text);
    if (def != nullptr) {
      def->total_count += n;
    } else {
      // A new definition needs every allele. The early return keeps what was added for earlier
      // haplotypes and leaves entry_count and sample_size as they were.
      for (TAllele* a : h.alleles)
        if (a == nullptr) {
          E.error(ERROR, "Population::h_pop_db_to_gam()", Msg::allele_not_in_db);
          return;
        }
      HaploDef made;
      made.alleles = h.alleles;
      made.data = text;
      made.total_count = n;
      def = index.add(made);
    }
    bool found = false;
    for (PHaploDef& e : *list)
      if (e.hapl == def) {
        e.count += n;
        found = true;
        break;
      }
    if (!found) list->emplace_back(def, n);
  }
  // Both sizes describe the list that was filled, including entries it held before the call.
  entry_count = static_cast<int>(list->size());
  float sum = 0.0f;
  for (const PHaploDef& e : *list) sum += static_cast<float>(e.count);
  // Set after the loop because the rounding above multiplies by the old size. Rounded counts need
  // not add up to it, so the sum replaces it.
  sample_size = sum;
}
