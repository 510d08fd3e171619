// The final build's AMOVA outputs: the F_ST record of the one-group design; "Fst_signif.txt" is
// appended to.
#include <fstream>

#include "engine/between/engine_variant.h"
#include "engine/core/errors.h"
#include "platform/format.h"

namespace {

void append_fst_record(double fst, bool known) {
  std::ofstream record("results_Fstdistribution.txt", std::ios::app);
  record << "FST = ";
  if (known)
    record << fst;
  else
    record << fmt::kNotComputed;
  record << "\n";
  close_written_file(record, "Amova::AMOVA_1G_P_H()", "results_Fstdistribution.txt");
}

}  // namespace

const EngineVariant kFinalVariant{"zor_runfinalAMO.zrs", true, false, nullptr, append_fst_record, false, nullptr};
