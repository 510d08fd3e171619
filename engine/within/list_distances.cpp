// The distance matrix of a whole haplotype list, computed by one population's distance step.
#include "engine/within/list_distances.h"

#include <cmath>

#include "engine/core/errors.h"
#include "engine/core/settings.h"
#include "engine/core/trimat.h"
#include "engine/within/popgenetics.h"
#include "platform/clock.h"

int list_distance_matrix(PopGenetics& pop, Haplo_DB& list, DistMat& target, settings& s, int method,
                         float gamma_a, const char* who) {
  std::ostream& log = progress_stream();
  log << "\tTransferring haplotypes to temporary population ...\n";
  int t0 = platform::clock_ms();
  pop.haplotype_transf(list);
  log << "\tdone ! (" << platform::clock_ms() - t0 << " ms)\n";

  const int kept_task = s.TaskNumber;
  const int kept_method = s.DistanceMethodAMOVA;
  const float kept_gamma = s.GammaAValueAMOVA;
  const int kept_original = s.UseOriginalHaplotypicInformation;
  s.TaskNumber = 0x800;
  s.DistanceMethodAMOVA = method;
  s.GammaAValueAMOVA = gamma_a;
  s.UseOriginalHaplotypicInformation = 0;

  log << "\tComputing distances ...\n";
  t0 = platform::clock_ms();
  // The distances go straight into a triangle that replaces the target's one on success.
  TriMat computed;
  pop.triangle_target = &computed;
  pop.test_methods(s);
  pop.triangle_target = nullptr;
  log << "\tdone ! (" << platform::clock_ms() - t0 << " ms)\n";

  s.TaskNumber = kept_task;
  s.DistanceMethodAMOVA = kept_method;
  s.GammaAValueAMOVA = kept_gamma;
  s.UseOriginalHaplotypicInformation = kept_original;

  log << "\tTransferring distances to global distance matrix ...\n";
  t0 = platform::clock_ms();
  if (!pop.DistanceMatrix && !pop.triangle_filled) {
    // The target keeps what it held.
    E.error(ERROR, who, Msg::distance_matrix_not_computable);
    return 0;
  }
  const int n = static_cast<int>(pop.haplo_list.size());
  // A distance beyond the range of a float (allele sizes of 1e20) would make every sum over it
  // meaningless: such a matrix is not computed.
  const bool constant = !pop.triangle_filled && pop.DistanceMatrix->constant_mode != 0;
  for (int i = 1; i < n && !constant; ++i)
    for (int j = 0; j < i; ++j) {
      const float d = pop.triangle_filled ? computed(i, j) : static_cast<float>((*pop.DistanceMatrix)(i, j));
      if (!std::isfinite(d)) {
        E.error(ERROR, who, Msg::numerical_error);
        return 0;
      }
    }
  if (pop.triangle_filled) {
    target.constant_mode = 0;
    target.swap_cells(computed);
    computed.create(0);
  } else if (pop.DistanceMatrix->constant_mode != 0) {
    target.constant_mode = 1;
    target.create(2);
  } else {
    const RectMat& M = *pop.DistanceMatrix;
    target.constant_mode = 0;
    target.create(n);
    for (int i = 1; i < n; ++i)
      for (int j = 0; j < i; ++j) target(i, j) = static_cast<float>(M(i, j));
  }
  target.set_label_count(n);
  log << "\tdone ! (" << platform::clock_ms() - t0 << " ms)\n";
  return 1;
}
