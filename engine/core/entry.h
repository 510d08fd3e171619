#pragma once
// The engine program's entry, shared by both builds; each build passes its own variant.

struct EngineVariant {
  const char* settings_file;  // run-settings file read from the working directory
  bool print_banner;          // console banner after the first log line
  bool first_pass;            // first-pass AMOVA outputs (hand-over files, F_CT record)
};

extern const EngineVariant kFinalVariant;
extern const EngineVariant kFirstPassVariant;

// The variant of the running program; the final build's until an entry installs another.
const EngineVariant& current_variant();
void install_variant(const EngineVariant& variant);

// Working directory with a trailing "/", filled by the entry.
extern char* ZorvanExeDirectory;
extern char DistanceNames[10][40];

void initialize_zorvan_global_objects();

// One whole engine process: log, settings, run, completion marker. Returns the exit status
// (0 for a successful run, 1 for a failed one).
int run_engine(const EngineVariant& variant);
