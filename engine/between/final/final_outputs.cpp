// The final build's AMOVA outputs: the F_ST record of the one-group design; "Fst_signif.txt" is
// appended to.
#include <fstream>

#include "engine/core/entry.h"
#include "engine/core/errors.h"

namespace {

void append_fst_record(double fst) {
  std::ofstream record("results_Fstdistribution.txt", std::ios::app);
  record << "FST = " << fst << "\n";
  record.close();
  if (record.fail()) E.error(ERROR, "Amova::AMOVA_1G_P_H() (results_Fstdistribution.txt)", 9);
}

}  // namespace

const EngineVariant kFinalVariant{"zor_runfinalAMO.zrs", true, false, nullptr, append_fst_record, false, nullptr};
