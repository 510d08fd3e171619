#pragma once
// What each engine build does differently, and the globals its entry fills for the analyses.

class Amova;

// What one engine build does differently: the run-settings file and banner of its entry, and the
// outputs of its AMOVA designs. Each build's library defines its variant; its entry installs it.
struct EngineVariant {
  const char* settings_file;  // run-settings file read from the working directory
  bool print_banner;          // console banner after the first log line
  bool first_pass;            // the entry removes stale hand-over files before its run
  // After the population sum-of-squares matrix of a job (null: nothing).
  void (*after_population_ssd)(const Amova& job);
  // The one-group haplotypic design's F_ST record, before its result table (null: none);
  // known is false when F_ST could not be computed.
  void (*fst_record)(double fst, bool known);
  // Whether that design rewrites "Fst_signif.txt" instead of appending to it.
  bool rewrite_fst_signif;
  // The design with groups: after its populations-among-groups test (null: none).
  void (*fct_record)(double fct, bool fct_known, double p, bool se_known, double se);
};

extern const EngineVariant kFinalVariant;      // engine/between/final
extern const EngineVariant kFirstPassVariant;  // engine/firstpass

// The variant of the running program; until an entry installs one, AMOVA writes no build output.
const EngineVariant& current_variant();
void install_variant(const EngineVariant& variant);

// Working directory with a trailing "/", filled by the entry.
extern char* ZorvanExeDirectory;
extern char DistanceNames[10][40];

void initialize_zorvan_global_objects();
