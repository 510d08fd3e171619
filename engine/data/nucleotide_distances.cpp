/*
 * Compares aligned DNA sequences site by site and turns the differences into per-site statistics
 * or pair distances. compare_nucleotides() classes two characters; compare_DNA_sequences() uses it
 * to set the flags, counts and usable-site mask of a sample against a reference. The distance
 * functions count the differences of one pair over the sites a mask allows, then apply their
 * model's formula and variance. dna_distance_matrix() runs the chosen one over the pairs, after
 * the base composition where the method needs it. Only upper-case letters are recognised, so the
 * data must be upper-cased beforehand.
 */
#include "engine/data/nucleotide_distances.h"

#include <cfloat>
#include <cmath>

#include "engine/core/errors.h"
#include "engine/core/rectmat.h"
#include "engine/core/trimat.h"
#include "engine/data/sequence_pairs.h"

namespace {

bool in_set(std::string_view set, char c) { return c != '\0' && set.find(c) != std::string_view::npos; }

// No mask means that every site is usable, but a site past the end of a given mask is not.
bool usable_site(const std::vector<char>* mask, std::size_t i) {
  if (!mask) return true;
  return i < mask->size() && (*mask)[i] == 1;
}

// Sites the pair routines walk: to the end of s1, never past s2.
std::size_t pair_length(std::string_view s1, std::string_view s2) { return s1.size() < s2.size() ? s1.size() : s2.size(); }

float flog(float x) { return static_cast<float>(std::log(static_cast<double>(x))); }
float fpow(float x, float y) { return static_cast<float>(std::pow(static_cast<double>(x), static_cast<double>(y))); }


}  // namespace

// A gap is not an ambiguity code, so callers treat '-' as a definite character.
bool is_ambiguity_code(char c) { return in_set("RYMKSWHBVDN", c); }

// Ambiguity codes are read as sets of bases. The change is a transition or transversion only if
// each possible base gives that class: A against Y (C or T) is a transversion, A against K (G or
// T) is ambiguous, and A against R (A or G) is no change because they may be equal. Exchanging r
// and c gives the same class, so an edit to one row needs its counterpart in the other.
NucleotideChange compare_nucleotides(const char& r, const char& c) {
  const char* ts = "";
  const char* tv = "";
  const char* amb = "";
  switch (r) {
    case 'A': ts = "G"; tv = "CTY"; amb = "BKS"; break;
    case 'C': ts = "T"; tv = "AGR"; amb = "DKW"; break;
    case 'G': ts = "A"; tv = "CTY"; amb = "HMW"; break;
    case 'T': ts = "C"; tv = "AGR"; amb = "MSV"; break;
    case 'R': tv = "CTY"; break;
    case 'Y': tv = "AGR"; break;
    case 'K': amb = "ACM"; break;
    case 'M': amb = "GKT"; break;
    case 'S': amb = "ATW"; break;
    case 'W': amb = "CGS"; break;
    case 'B': amb = "A"; break;
    case 'D': amb = "C"; break;
    case 'H': amb = "G"; break;
    case 'V': amb = "T"; break;
    case 'N': break;
    // A gap against a nucleotide letter is an indel; against another gap or an unlisted character,
    // such as '?', it is no change.
    case '-': return in_set("ABCDGHKMNRSTVWY", c) ? INDEL : NO_CHANGE;
    // Leaves before the gap test below, so an unlisted character is no change even against '-'.
    default: return NO_CHANGE;
  }
  if (c == '-') return INDEL;
  if (in_set(ts, c)) return TRANSITION;
  if (in_set(tv, c)) return TRANSVERSION;
  if (in_set(amb, c)) return AMBIGUOUS_SUBSTITUTION;
  return NO_CHANGE;
}

// Ambiguity codes, gaps and other characters give -1, which callers must test before using the
// result as an array index.
int base_index(char c) {
  switch (c) {
    case 'C': return BASE_C;
    case 'T': return BASE_T;
    case 'A': return BASE_A;
    case 'G': return BASE_G;
    default: return -1;
  }
}

// Takes length and separators from the first entry, and for each other site the first definite
// character found in the entries. An ambiguity code is used only when nothing better turns up: a
// column of '?', R, A gives A, and a column of '?', R, '?' gives R. A column with only missing
// data stays missing.
std::string build_arbitrary_dna_reference(const std::vector<SequenceEntry>& entries, char missing, char separator) {
  if (entries.empty()) return std::string();
  std::string ref(entries.front().data);
  for (std::size_t i = 0; i < ref.size(); ++i) {
    if (ref[i] == separator) continue;
    char chosen = 0;
    char fallback = 0;
    for (const SequenceEntry& e : entries) {
      if (i >= e.data.size()) continue;
      const char c = e.data[i];
      if (c == missing) continue;
      if (!fallback) fallback = c;
      if (!is_ambiguity_code(c)) {
        chosen = c;
        break;
      }
    }
    ref[i] = chosen ? chosen : (fallback ? fallback : missing);
  }
  return ref;
}

// Works in two passes: the first flags the kinds of change seen at each site and how much data is
// missing there, the second counts over the sites still usable. Each array of st written here is
// resized to the reference. Returns 0 for an empty reference or a sample size of 0, and the counts
// are then not computed.
int compare_DNA_sequences(DnaSiteState& st, std::string_view reference, const std::vector<SequenceEntry>& entries,
                          float sample_size, char missing, char separator, const DnaWeights& w,
                          float allowed_missing_level) {
  if (reference.empty()) return 0;
  const std::size_t L = reference.size();
  st.transition_flags.assign(L, 0);
  st.transversion_flags.assign(L, 0);
  st.indel_flags.assign(L, 0);
  st.ambiguous_flags.assign(L, 0);
  st.missing_fraction.assign(L, 0.0f);
  st.usable_mask.assign(L, 1);
  st.polymorphic.assign(L, 0);
  st.n_observed_sites = static_cast<int>(L);

  const bool count_ts = w.transition > 0.0f;
  const bool count_tv = w.transversion > 0.0f;
  const bool count_indel = w.deletion > 0.0f;
  const bool count_amb = count_ts || count_tv;

  for (std::size_t i = 0; i < L; ++i) {
    const char r = reference[i];
    if (r == missing || r == separator) {
      st.usable_mask[i] = 0;
      st.missing_fraction[i] = sample_size;
      // A separator is not a site, so it leaves the observed total; a site missing in the
      // reference stays in it but is not usable.
      if (r == separator) --st.n_observed_sites;
      continue;
    }
    // Remembers the first definite base that differs from r by a transversion; a blank stands for
    // none yet.
    char first = ' ';
    for (const SequenceEntry& e : entries) {
      if (i >= e.data.size()) continue;
      const char c = e.data[i];
      if (c == missing) {
        // An entry stands for count copies, so missing data is weighted by copies and not by
        // distinct sequences.
        st.missing_fraction[i] += static_cast<float>(e.count);
        continue;
      }
      if (c == r) continue;
      switch (compare_nucleotides(r, c)) {
        case TRANSITION: st.transition_flags[i] = 1; break;
        case INDEL: st.indel_flags[i] = 1; break;
        case AMBIGUOUS_SUBSTITUTION: st.ambiguous_flags[i] = 1; break;
        // Flag 2 means that two different definite bases were reached by transversion. For
        // reference A, C sets 1 and a later T sets 2. After Y the flag is 1 but first is still
        // blank, so a following C only fills first: Y may have been that same C.
        case TRANSVERSION:
          if (st.transversion_flags[i] == 0) {
            st.transversion_flags[i] = 1;
            if (!is_ambiguity_code(c)) first = c;
          } else if (first == ' ') {
            if (!is_ambiguity_code(c)) first = c;
          } else if (!is_ambiguity_code(c) && c != first) {
            st.transversion_flags[i] = 2;
          }
          break;
        default: break;
      }
    }
    if (sample_size == 0.0f) {
      E.error(ERROR, "PopulDNA::compare_DNA_sequences()", Msg::zero_sample_size);
      return 0;
    }
    // With 20 copies of which 3 are missing the fraction is 0.15, and the site drops out at an
    // allowed level of 0.05. A fraction equal to the level is still accepted.
    st.missing_fraction[i] /= sample_size;
    if (st.missing_fraction[i] > allowed_missing_level) st.usable_mask[i] = 0;
  }

  st.n_transitions = st.n_transversions = st.n_substitutions = st.n_indels = 0;
  st.n_transition_sites = st.n_transversion_sites = st.n_substitution_sites = st.n_indel_sites = 0;
  st.polymorphic_count = st.usable_count = 0;
  // The flags were set whatever the weights, so the weights are applied here: a class of weight 0
  // neither counts nor makes a site polymorphic.
  for (std::size_t i = 0; i < L; ++i) {
    st.polymorphic[i] = 0;
    if (!st.usable_mask[i]) continue;
    bool poly = false;
    if (count_indel && st.indel_flags[i]) {
      ++st.n_indel_sites;
      ++st.n_indels;
      poly = true;
    }
    if (count_ts && st.transition_flags[i]) {
      ++st.n_transition_sites;
      ++st.n_transitions;
      ++st.n_substitution_sites;
      ++st.n_substitutions;
      poly = true;
    }
    if (count_tv && st.transversion_flags[i]) {
      ++st.n_transversion_sites;
      ++st.n_transversions;
      ++st.n_substitutions;
      poly = true;
      // Two bases that both differ from the reference by transversion differ from each other by a
      // transition, so the site needs one more change. Reference A with C, G and T present gives 2
      // transitions, 1 transversion and 3 substitutions, on a single substitution site.
      if (st.transversion_flags[i] == 2 && count_ts) {
        ++st.n_transitions;
        ++st.n_substitutions;
      }
      // The transition branch has already counted this site if it ran, and a site may enter the
      // substitution sites only once.
      if (!st.transition_flags[i] || !count_ts) ++st.n_substitution_sites;
    }
    // An ambiguous change counts only at a site with no clear one, as it could be the same change
    // seen through an ambiguity code.
    if (count_amb && st.ambiguous_flags[i] && !st.transition_flags[i] && !st.transversion_flags[i]) {
      ++st.n_substitution_sites;
      ++st.n_substitutions;
      poly = true;
    }
    if (poly) {
      st.polymorphic[i] = 1;
      ++st.polymorphic_count;
    }
    ++st.usable_count;
    // A gap in the reference without an indel flag means that no entry showed a nucleotide there.
    // Such a column is taken back out, so at the end usable_count equals the number of sites whose
    // mask is 1.
    if (reference[i] == '-' && !st.indel_flags[i]) {
      st.usable_mask[i] = 0;
      --st.usable_count;
      --st.n_observed_sites;
    }
  }
  return 1;
}

bool comp_nucl_freq(BaseComposition& bc, const std::vector<SequenceEntry>& entries) {
  // A composition with any positive frequency is taken as already computed. The caller has to zero
  // freq before using bc for another set of entries, or the old values stay.
  for (float f : bc.freq)
    if (f > 0.0f) return true;
  if (entries.empty()) {
    E.error(ERROR, "PopulDNA::comp_nucl_freq()", Msg::haplotype_list_empty);
    return false;
  }
  for (float& f : bc.freq) f = 0.0f;
  float total = 0.0f;
  for (const SequenceEntry& e : entries) {
    const float c = static_cast<float>(e.count);
    // Dividing by the full length and then by the sum leaves frequencies among the recognised
    // bases only. "AC-G" gives 0.25 for A, C and G, then one third each, and a GC content of two
    // thirds.
    total += static_cast<float>(e.data.size()) * c;
    for (char ch : e.data) {
      const int b = base_index(ch);
      if (b >= 0) bc.freq[b] += c;
    }
  }
  if (total > 0.0f) {
    float sum = 0.0f;
    for (float& f : bc.freq) {
      f /= total;
      sum += f;
    }
    if (sum > 0.0f)
      for (float& f : bc.freq) f /= sum;
  } else {
    for (float& f : bc.freq) f = 0.0f;
  }
  bc.gc_content = bc.freq[BASE_C] + bc.freq[BASE_G];
  return true;
}

// Unlike comp_nucl_freq() this recomputes on each call, ignores entry counts and leaves gc_content
// as it was. Each sequence is walked to its own end, even when the other is shorter.
int compute_pairwise_nucl_freq(BaseComposition& bc, std::string_view s1, std::string_view s2,
                               const std::vector<char>* usable_mask) {
  for (float& f : bc.freq) f = 0.0f;
  float counted = 0.0f;
  // Both sequences feed one pool, so the frequencies belong to the pair and not to either
  // sequence.
  for (std::string_view s : {s1, s2})
    for (std::size_t i = 0; i < s.size(); ++i) {
      if (!usable_site(usable_mask, i)) continue;
      const int b = base_index(s[i]);
      if (b < 0) continue;
      bc.freq[b] += 1.0f;
      counted += 1.0f;
    }
  if (counted > 0.0f) {
    float sum = 0.0f;
    for (float& f : bc.freq) {
      f /= counted;
      sum += f;
    }
    for (float& f : bc.freq) f /= sum;
  }
  return 1;
}

namespace {

// diff_dist and p_dist: weighted sites and the weighted differences by class.
struct WeightedCount {
  // A weighted difference adds its weight to sites as well as to its class, which keeps the ratio
  // of differences to sites between 0 and 1.
  float sites = 0.0f;
  float ts = 0.0f;
  float tv = 0.0f;
  float indel = 0.0f;
};

// With weights 1 for transitions and 2 for transversions, 8 equal sites, one transition and one
// transversion give sites = 8 + 1 + 2 = 11 and differences of 1 + 2 = 3. A change whose class has
// weight 0 is treated as an equal site and adds 1.
WeightedCount weighted_count(std::string_view s1, std::string_view s2, const DnaPairInput& in) {
  WeightedCount k;
  const float wts = in.weights.transition;
  const float wtv = in.weights.transversion;
  const float wdel = in.weights.deletion;
  const std::size_t n = pair_length(s1, s2);
  for (std::size_t i = 0; i < n; ++i) {
    if (!usable_site(in.usable_mask, i)) continue;
    const char a = s1[i];
    const char b = s2[i];
    if (a == b) {
      // Two equal gaps count as a compared site here, which they do not in unweighted_count().
      if (a != in.missing) k.sites += 1.0f;
      continue;
    }
    switch (compare_nucleotides(a, b)) {
      case TRANSITION:
        if (wts > 0.0f) {
          k.ts += wts;
          k.sites += wts;
        } else {
          k.sites += 1.0f;
        }
        break;
      case TRANSVERSION:
        if (wtv > 0.0f) {
          k.tv += wtv;
          k.sites += wtv;
        } else {
          k.sites += 1.0f;
        }
        break;
      case AMBIGUOUS_SUBSTITUTION:
        // An ambiguous change is charged to the cheaper class, transitions on a tie. If only one
        // class has weight it adds to the sites but not to the differences, since it may belong to
        // the class that does not count.
        if (wts > 0.0f && wtv > 0.0f) {
          if (wts <= wtv) {
            k.ts += wts;
            k.sites += wts;
          } else {
            k.tv += wtv;
            k.sites += wtv;
          }
        } else if (wts > 0.0f) {
          k.sites += wts;
        } else if (wtv > 0.0f) {
          k.sites += wtv;
        } else {
          k.sites += 1.0f;
        }
        break;
      case INDEL:
        if (wdel > 0.0f) {
          k.indel += wdel;
          k.sites += wdel;
        } else {
          k.sites += 1.0f;
        }
        break;
      // Takes in characters that differ without being a change, such as A against R, and counts
      // them as equal.
      default: k.sites += 1.0f; break;
    }
  }
  return k;
}

// The counting rule depends on the model: JUKES_CANTOR needs only the number of differences, the
// other two need each difference to have a known class.
enum class Counting { JUKES_CANTOR, KIMURA, TAMURA };

// jk_dist, kim2p_dist and tamura_dist: every compared site counts once.
void unweighted_count(std::string_view s1, std::string_view s2, const DnaPairInput& in, Counting how, int& sites,
                      int& ts, int& tv, int& other) {
  // The weights act only as switches here: 0.5 and 2 give the same counts, and a class switched
  // off still adds its sites, which lowers the proportions computed from them.
  sites = ts = tv = other = 0;
  const bool wts = in.weights.transition > 0.0f;
  const bool wtv = in.weights.transversion > 0.0f;
  const char miss = in.missing;
  const std::size_t n = pair_length(s1, s2);
  for (std::size_t i = 0; i < n; ++i) {
    if (!usable_site(in.usable_mask, i)) continue;
    const char a = s1[i];
    const char b = s2[i];
    if (a == b) {
      if (a != miss && a != '-') ++sites;
      continue;
    }
    const NucleotideChange ch = compare_nucleotides(a, b);
    if (ch == TRANSITION) {
      if (wts) ++ts;
      ++sites;
    } else if (ch == TRANSVERSION) {
      if (wtv) ++tv;
      ++sites;
    } else if (ch == AMBIGUOUS_SUBSTITUTION) {
      // Only Jukes-Cantor can use a difference of unknown class, and only when both classes count.
      // For the other models the site is compared but shows no difference.
      if (how == Counting::JUKES_CANTOR && wts && wtv) ++other;
      ++sites;
    } else if (how == Counting::TAMURA) {
      // Gaps and missing data do not add to the sites for Tamura, while compatible letters such as
      // A and R do.
      if (a != miss && a != '-' && b != miss && b != '-') ++sites;
    } else if (!((a == miss || b == '-') && (b == miss || a == '-'))) {
      ++sites;
    }
  }
}

bool is_purine(int b) { return b == BASE_A || b == BASE_G; }

}  // namespace

// The distance is the weighted number of differences itself, with the binomial variance of a
// count, p(1 - p)n. For 3 differences on 11 weighted sites that is 3 and 24/11, about 2.18.
bool diff_dist(std::string_view s1, std::string_view s2, const DnaPairInput& in, DnaPairResult& r) {
  const WeightedCount k = weighted_count(s1, s2, in);
  const float d = k.ts + k.tv + k.indel;
  const float p = k.sites > 0.0f ? d / k.sites : 0.0f;
  r.distance = d;
  r.variance = p * (1.0f - p) * k.sites;
  return true;
}

// The same count as diff_dist() given per site, so the variance is divided by the sites instead of
// multiplied: 3 on 11 gives about 0.27. A pair without a comparable site gets 0 and is not a
// failure.
bool p_dist(std::string_view s1, std::string_view s2, const DnaPairInput& in, DnaPairResult& r) {
  const WeightedCount k = weighted_count(s1, s2, in);
  if (k.sites > 0.0f) {
    const float p = (k.ts + k.tv + k.indel) / k.sites;
    r.distance = p;
    r.variance = p * (1.0f - p) / k.sites;
  } else {
    r.distance = r.variance = 0.0f;
  }
  return true;
}

// Corrects the proportion p of differing sites for repeated changes: d = -3/4 ln(1 - 4p/3). With
// 10 differences on 100 sites d is about 0.107. When it returns false, r still holds the distance
// and variance it had before, so the caller has to look at the result first.
bool jk_dist(std::string_view s1, std::string_view s2, const DnaPairInput& in, DnaPairResult& r) {
  int sites, ts, tv, other;
  unweighted_count(s1, s2, in, Counting::JUKES_CANTOR, sites, ts, tv, other);
  r.sites = sites;
  r.differences = ts + tv + other;
  if (sites <= 0) {
    r.distance = r.variance = 0.0f;
    return true;
  }
  const float S = static_cast<float>(sites);
  const float p = static_cast<float>(r.differences) / S;
  // At p = 0.75 the argument of the logarithm reaches 0, so this test keeps u above 0 for both
  // branches below.
  if (p >= 0.75f) {
    E.error(WARNING, "PopulDNA::jk_dist()", Msg::too_divergent_for_jukes_cantor);
    return false;
  }
  const float u = 1.0f - 1.3333334f * p;
  const float a = in.gamma_a;
  // A nonzero a means rates that vary between sites by a gamma distribution, and a power takes the
  // place of the logarithm. For p = 0.1 and a = 1 the distance is about 0.115 against 0.107 with
  // equal rates.
  if (a != 0.0f) {
    r.distance = 0.75f * a * (fpow(u, -1.0f / a) - 1.0f);
    r.variance = p * (1.0f - p) * fpow(u, -2.0f * (1.0f / a + 1.0f)) / S;
  } else {
    r.distance = -0.75f * flog(u);
    r.variance = p * (1.0f - p) / (u * u * S);
  }
  return true;
}

// Transitions and transversions get their own corrections: d = -1/2 ln(1 - 2P - Q) - 1/4 ln(1 -
// 2Q). With 10 transitions and 5 transversions on 100 sites, w1 is 0.75, w2 is 0.9 and d is about
// 0.170.
bool kim2p_dist(std::string_view s1, std::string_view s2, const DnaPairInput& in, DnaPairResult& r) {
  int sites, ts, tv, other;
  unweighted_count(s1, s2, in, Counting::KIMURA, sites, ts, tv, other);
  r.transitions = ts;
  r.transversions = tv;
  r.sites = sites;
  if (sites <= 0) {
    r.distance = r.variance = 0.0f;
    return true;
  }
  const float S = static_cast<float>(sites);
  const float P = static_cast<float>(ts) / S;
  const float Q = static_cast<float>(tv) / S;
  const float w1 = 1.0f - 2.0f * P - Q;
  const float w2 = 1.0f - 2.0f * Q;
  // Both values go into a logarithm or a negative power, so they must be positive. On failure the
  // counts in r are new but distance and variance are not set.
  if (w1 <= 0.0f || w2 <= 0.0f) {
    E.error(WARNING, "PopulDNA::kim2p_dist()", Msg::too_divergent_for_kimura_2p);
    return false;
  }
  const float a = in.gamma_a;
  float c1, c3;
  if (a != 0.0f) {
    const float e = -1.0f / a;
    c1 = fpow(w1, e - 1.0f);
    const float c2 = fpow(w2, e - 1.0f);
    c3 = (c1 + c2) / 2.0f;
    r.distance = (a / 2.0f) * (fpow(w1, e) + 0.5f * fpow(w2, e) - 1.5f);
  } else {
    c1 = 1.0f / w1;
    const float c2 = 1.0f / w2;
    c3 = (c1 + c2) / 2.0f;
    // c1 and c2 are reciprocals, which turns the minus signs of the formula into plus.
    r.distance = 0.5f * flog(c1) + 0.25f * flog(c2);
  }
  // c1 and c3 are the derivatives of the distance by P and by Q; the variance follows from them
  // and the multinomial spread of the two proportions.
  const float m = c1 * P + c3 * Q;
  r.variance = (c1 * c1 * P + c3 * c3 * Q - m * m) / S;
  return true;
}

namespace {

// Counts of tajnei_dist and tamnei_dist: purine and pyrimidine transitions, transversions.
void base_pair_count(std::string_view s1, std::string_view s2, const DnaPairInput& in, int& sites, int& k1, int& k2,
                     int& kv, float (*table)[4]) {
  // A differing site is used only if both characters are one of the four bases, so ambiguity codes
  // and gaps leave the site count as well. The counts start at 0 here, but a given table is only
  // added to and must be zeroed by the caller.
  sites = k1 = k2 = kv = 0;
  const bool wts = in.weights.transition > 0.0f;
  const bool wtv = in.weights.transversion > 0.0f;
  const std::size_t n = pair_length(s1, s2);
  for (std::size_t i = 0; i < n; ++i) {
    if (!usable_site(in.usable_mask, i)) continue;
    const char a = s1[i];
    const char b = s2[i];
    if (a == b) {
      if (a != in.missing && a != '-') ++sites;
      continue;
    }
    const int ia = base_index(a);
    const int ib = base_index(b);
    if (ia < 0 || ib < 0) continue;
    // Counted before the weight test, so a class switched off by a weight of 0 still belongs to
    // the compared sites.
    ++sites;
    const bool transition = is_purine(ia) == is_purine(ib);
    if (transition ? !wts : !wtv) continue;
    if (!transition) ++kv;
    else if (is_purine(ia)) ++k1;
    else ++k2;
    // A pair and its reverse share one cell, larger index first, so only the part below the
    // diagonal is filled. That is the part tajnei_dist() clears and reads.
    if (table) table[ia > ib ? ia : ib][ia > ib ? ib : ia] += 1.0f;
  }
}

}  // namespace

// Takes unequal base frequencies into account by replacing the 3/4 of Jukes-Cantor with a value b
// from the composition and the observed kinds of pairs. With four frequencies of 0.25 and 12
// differences on 100 sites, two of each kind, h is 0.0192 and b is 0.75, so d is about 0.131 as in
// Jukes-Cantor.
bool tajnei_dist(std::string_view s1, std::string_view s2, const DnaPairInput& in, DnaPairResult& r) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < i; ++j) r.pair_table[i][j] = 0.0f;
  int sites, k1, k2, kv;
  base_pair_count(s1, s2, in, sites, k1, k2, kv, r.pair_table);
  const int k = k1 + k2 + kv;
  r.sites = sites;
  r.differences = k;
  // Identical pairs leave before the composition is looked at, so they get 0 even when a base is
  // absent from the data.
  if (k == 0) {
    r.distance = r.variance = 0.0f;
    return true;
  }
  static const BaseComposition none;
  const float* g = (in.composition ? *in.composition : none).freq;
  const float S = static_cast<float>(sites);
  float h = 0.0f;
  for (int i = 0; i < 4; ++i) {
    // g[j] with j < i has passed this test in an earlier round, so the product that divides below
    // is of positive values.
    if (g[i] <= 0.0f) {
      E.error(ERROR, "PopulDNA::tajnei_dist(s1, s2)", Msg::nucleotide_missing_for_tajima_nei);
      return false;
    }
    for (int j = 0; j < i; ++j) {
      const float x = r.pair_table[i][j] / S;
      // From here on pair_table holds proportions of the compared sites and no longer counts.
      r.pair_table[i][j] = x;
      h += x * x / (g[i] * g[j]);
    }
  }
  h /= 2.0f;
  if (h == 0.0f) {
    E.error(ERROR, "PopulDNA::tajnei_dist(s1, s2)", Msg::nucleotide_missing_for_tajima_nei);
    return false;
  }
  const float p = static_cast<float>(k) / S;
  float sum_g2 = 0.0f;
  for (int i = 0; i < 4; ++i) sum_g2 += g[i] * g[i];
  const float b = 0.5f * ((1.0f - sum_g2) + p * p / h);
  // From this point on the logarithm has no finite value. Distance and variance are set to 0 along
  // with the false, so a 0 alone does not tell identical pairs from failed ones.
  if (p / b >= 1.0f) {
    E.error(WARNING, "PopulDNA::tajnei_dist(s1, s2)", Msg::too_divergent_for_tajima_nei);
    r.distance = r.variance = 0.0f;
    return false;
  }
  const float w = 1.0f - p / b;
  r.distance = -b * flog(w);
  r.variance = p * (1.0f - p) / (w * w * S);
  return true;
}

bool tamura_dist(std::string_view s1, std::string_view s2, const DnaPairInput& in, DnaPairResult& r) {
  int sites, ts, tv, other;
  unweighted_count(s1, s2, in, Counting::TAMURA, sites, ts, tv, other);
  r.transitions = ts;
  r.transversions = tv;
  r.sites = sites;
  if (sites == 0) {
    r.distance = r.variance = 0.0f;
    return true;
  }
  const float S = static_cast<float>(sites);
  const float P = static_cast<float>(ts) / S;
  const float Q = static_cast<float>(tv) / S;
  const float theta = in.composition ? in.composition->gc_content : 0.0f;
  const float c = 2.0f * theta * (1.0f - theta);
  // c is 0 when the data holds only G and C or only A and T, and also when no composition is
  // given. It divides P below, so this has to come first.
  if (c <= 0.0f) {
    E.error(ERROR, "PopulDNA::tamura_dist(s1, s2)", Msg::too_unbalanced_for_tamura);
    return false;
  }
  const float w1 = 1.0f - P / c - Q;
  const float w2 = 1.0f - 2.0f * Q;
  if (w1 <= 0.0f || w2 <= 0.0f) {
    E.error(ERROR, "PopulDNA::tamura_dist(s1, s2)", Msg::too_unbalanced_for_tamura);
    return false;
  }
  r.distance = -c * flog(w1) - 0.5f * (1.0f - c) * flog(w2);
  const float c1 = 1.0f / w1;
  const float c2 = 1.0f / w2;
  // The derivative of the distance by Q, c/w1 + (1 - c)/w2, written with the reciprocals; c1 is
  // the derivative by P.
  const float c3 = c * (c1 - c2) + c2;
  const float m = c1 * P + c3 * Q;
  r.variance = (c1 * c1 * P + c3 * c3 * Q - m * m) / S;
  // Q can be so small that 1 - 2Q rounds to 1 in float and its logarithm vanishes. The pair is
  // then refused, although r has been filled already.
  if (Q > 0.0f && w2 == 1.0f) {
    E.error(ERROR, "PopulDNA::tamura_dist(s1, s2)", Msg::log_of_zero);
    return false;
  }
  return true;
}

// Keeps transitions between purines (P1), transitions between pyrimidines (P2) and transversions
// (Q) apart, and uses the four base frequencies. With frequencies of 0.25, c1, c2 and K are each
// 0.25, and equal P1 and P2 lead back to Kimura's two-parameter distance.
bool tamnei_dist(std::string_view s1, std::string_view s2, const DnaPairInput& in, DnaPairResult& r) {
  int sites, k1, k2, kv;
  base_pair_count(s1, s2, in, sites, k1, k2, kv, nullptr);
  r.sites = sites;
  r.differences = k1 + k2 + kv;
  if (r.differences == 0 || sites == 0) {
    r.distance = r.variance = 0.0f;
    return true;
  }
  static const BaseComposition none;
  const float* g = (in.composition ? *in.composition : none).freq;
  const float gA = g[BASE_A], gC = g[BASE_C], gG = g[BASE_G], gT = g[BASE_T];
  // c1 and c2 divide P1 and P2, and each is 0 when one of its bases is absent, so all four bases
  // must occur. Pairs without differences have returned 0 before this.
  if (gA == 0.0f || gC == 0.0f || gG == 0.0f || gT == 0.0f) {
    E.error(WARNING, "PopulDNA::tamnei_dist(s1,s2)", Msg::too_unbalanced_for_tamura_nei);
    r.distance = r.variance = 0.0f;
    return false;
  }
  const float S = static_cast<float>(sites);
  const float P1 = static_cast<float>(k1) / S;
  const float P2 = static_cast<float>(k2) / S;
  const float Q = static_cast<float>(kv) / S;
  const float gR = gA + gG;
  const float gY = gC + gT;
  const float c1 = 2.0f * gA * gG / gR;
  const float c2 = 2.0f * gC * gT / gY;
  const float w1 = 1.0f - P1 / c1 - Q / (2.0f * gR);
  const float w2 = 1.0f - P2 / c2 - Q / (2.0f * gY);
  const float w3 = 1.0f - Q / (2.0f * gR * gY);
  const float K = 2.0f * gR * gY - gY * c1 - gR * c2;
  const float a = in.gamma_a;
  float b1, b2, b3;
  if (a != 0.0f) {
    const float e = -1.0f / a;
    // The subtracted term equals c1 + c2 + K when the frequencies sum to 1, so the distance is 0
    // when w1, w2 and w3 are 1.
    const float d = a * (c1 * fpow(w1, e) + c2 * fpow(w2, e) + K * fpow(w3, e) - 2.0f * (gA * gG + gC * gT + gR * gY));
    // Written as a negated range so that a NaN, for which each comparison is false, is refused
    // too. fpow() yields one for a negative base with a fractional exponent. Infinity, zero and
    // negative distances fail as well.
    if (!(d >= 1.1754944e-38f && d <= FLT_MAX)) {
      E.error(WARNING, "PopulDNA::tamnei_dist(s1,s2)", Msg::too_unbalanced_for_tamura_nei);
      E.error(WARNING, "PopulDNA::tamnei_dist(s1,s2)", Msg::distance_matrix_not_computable);
      r.distance = r.variance = 0.0f;
      return false;
    }
    r.distance = d;
    const float f = -(1.0f / a + 1.0f);
    b1 = fpow(w1, f);
    b2 = fpow(w2, f);
    b3 = fpow(w3, f) * ((gA * gA + gG * gG) / (2.0f * gR * gR) + (gC * gC + gT * gT) / (2.0f * gY * gY)) +
         (c1 / (2.0f * gR)) * b1 + (c2 / (2.0f * gY)) * b2;
  } else {
    if (w1 <= 0.0f || w2 <= 0.0f || w3 <= 0.0f) {
      E.error(WARNING, "PopulDNA::tamnei_dist(s1,s2)", Msg::too_unbalanced_for_tamura_nei);
      r.distance = r.variance = 0.0f;
      return false;
    }
    r.distance = -c1 * flog(w1) - c2 * flog(w2) - K * flog(w3);
    // pur is w1 multiplied by 2 gA gG gR, and pyr is w2 multiplied by 2 gC gT gY. So b1 and b2 are
    // 1/w1 and 1/w2, and the test above has ruled out a zero w1 or w2.
    const float pur = 2.0f * gA * gG * gR - gR * gR * P1 - gA * gG * Q;
    const float pyr = 2.0f * gC * gT * gY - gY * gY * P2 - gC * gT * Q;
    b1 = 2.0f * gA * gG * gR / pur;
    b2 = 2.0f * gC * gT * gY / pyr;
    b3 = 2.0f * gA * gA * gG * gG / (gR * pur) + 2.0f * gC * gC * gT * gT / (gY * pyr) +
         (gR * gR * (gC * gC + gT * gT) + gY * gY * (gA * gA + gG * gG)) / (2.0f * gR * gR * gY * gY - gR * gY * Q);
  }
  // b1, b2 and b3 are the derivatives of the distance by P1, P2 and Q in both branches, so one
  // variance formula serves with and without gamma.
  const float m = b1 * P1 + b2 * P2 + b3 * Q;
  r.variance = (b1 * b1 * P1 + b2 * b2 * P2 + b3 * b3 * Q - m * m) / S;
  return true;
}

// A number without a case of its own is not an error: it gives the plain weighted count of
// differences.
bool dna_pair_distance(int method, std::string_view s1, std::string_view s2, const DnaPairInput& in,
                       DnaPairResult& r) {
  switch (method) {
    case 1: return jk_dist(s1, s2, in, r);
    case 2: return kim2p_dist(s1, s2, in, r);
    case 3: return p_dist(s1, s2, in, r);
    case 4: return tajnei_dist(s1, s2, in, r);
    case 5: return tamura_dist(s1, s2, in, r);
    case 6: return tamnei_dist(s1, s2, in, r);
    default: return diff_dist(s1, s2, in, r);
  }
}

namespace {

// Composition first when the method needs it.
template <class Put, class Done>
int dna_pairs(const std::vector<SequenceEntry>& entries, int method, DnaPairInput in, BaseComposition& composition,
              DnaPairResult& work, double m, int& max_distance, const Done& done, const Put& put) {
  // The composition is pooled over the entries and not taken per pair. If the caller's object is
  // already filled it is reused, so it must belong to these entries.
  if (dna_method_needs_composition(method)) comp_nucl_freq(composition, entries);
  // in is a copy, so the caller's own input keeps its composition pointer.
  in.composition = &composition;
  return sequence_pairs(
      entries, "PopulDNA::compute_distance_matrix(ofstream)",
      [&](std::string_view s1, std::string_view s2, DnaPairResult& r) { return dna_pair_distance(method, s1, s2, in, r); },
      work, m, max_distance, done, put, dna_method_never_fails(method));
}

}  // namespace

int dna_distance_matrix(const std::vector<SequenceEntry>& entries, int method, DnaPairInput in,
                        BaseComposition& composition, DnaPairResult& work, int scale_to_sites, int usable_count,
                        std::unique_ptr<RectMat>& matrix, int& max_distance, const RowDone& row_done) {
  // The old matrix is released before the new one is built, so the two never take memory together,
  // and after a failure the caller holds none.
  matrix.reset();
  if (entries.empty()) {
    E.error(ERROR, "PopulDNA::compute_distance_matrix()", Msg::haplotype_list_empty);
    return 0;
  }
  const int n = static_cast<int>(entries.size());
  // Distances per site can be given for the whole sequence instead: with 500 usable sites m is
  // 500. For methods that are not per site, or when scaling is off, m is 1.
  const double m = scale_to_sites != 0 && dna_method_per_site(method) ? usable_count : 1;
  auto mat = std::make_unique<RectMat>(n, n);
  RectMat& M = *mat;
  const int ok = dna_pairs(
      entries, method, in, composition, work, m, max_distance,
      [&](int i) {
        if (row_done && !row_done()) return false;
        M(i, i) = 0.0;
        return true;
      },
      [&](int i, int j, float D, float variance) {
        // A variance below 0 is rounding noise of a zero variance.
        const double v = variance > 0.0f ? variance : 0.0;
        M(i, j) = D;
        // One square matrix carries both results: the distance at (i, j) and its standard
        // deviation at the mirrored place. The deviation scales with m itself, the variance would
        // with its square: 0.0004 at m = 500 gives 0.02 * 500 = 10.
        M(j, i) = std::sqrt(v) * m;
      });
  if (!ok) return 0;
  matrix = std::move(mat);
  return 1;
}

int dna_distance_matrix(const std::vector<SequenceEntry>& entries, int method, DnaPairInput in,
                        BaseComposition& composition, DnaPairResult& work, int scale_to_sites, int usable_count,
                        TriMat& triangle, int& max_distance, const RowDone& row_done) {
  // Emptied first, so that the early return does not leave the distances of an earlier run behind.
  triangle.create(0);
  if (entries.empty()) {
    E.error(ERROR, "PopulDNA::compute_distance_matrix()", Msg::haplotype_list_empty);
    return 0;
  }
  triangle.create(static_cast<int>(entries.size()));
  const double m = scale_to_sites != 0 && dna_method_per_site(method) ? usable_count : 1;
  // The same run as for the square matrix, but the variance is dropped, since a triangle has no
  // second half to hold it.
  const int ok = dna_pairs(
      entries, method, in, composition, work, m, max_distance, [&](int) { return !row_done || row_done(); },
      [&](int i, int j, float D, float) { triangle.row(i)[j] = D; });
  // Rows filled before the run stopped are discarded, so the caller gets either a full triangle or
  // an empty one.
  if (!ok) triangle.create(0);
  return ok;
}
