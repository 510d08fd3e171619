#pragma once
// Run settings of the engine: the keys of the run-settings file and the working state that the
// analyses share.
#include <array>
#include <ostream>
#include <string>

class Samples;
class Structure;
class DistMat;
class Haplo_DB;
class TAlleleDB;
class TriMat;

class settings;

// The run's result stream, or a stream that drops everything when the run has none.
std::ostream& result_stream(const settings* s);

class settings {
public:
  settings();
  ~settings() = default;

  // Every field back to its built-in default, but ProjectHaploDB and ProjectAlleleDB.
  void reset_initial_values();
  // Reads the section "Setting for Calculations"; the name gets "./" in front.
  // 0 when the file gave no section to read (the built-in defaults are then in force), else 1.
  // A value the run cannot use (out of the range of its field, not finite, an EpsilonValue outside
  // (0, 1), a site weight outside [0, 100]) is replaced by its default with a WARNING naming both;
  // a missing EpsilonValue is its default.
  int read_settings(std::string& file);
  // Writes the keys (all but "Divergencetime") into the section of that file.
  void print_settings(std::string& file);
  void build_sigm_histo_f_name();
  int print_diseq_table(int* first, TriMat& pvalues, int n, int* numbers);
  void print_message();
  void print_info(const char* text);

  float TotalWork;
  float WorkDone;
  int StopRequested;
  std::ostream* ResultStream;
  int HardyWeinbergTestType;
  int MakeHWExactTest;
  int MarkovChainStepsHW;
  int MarkovChainDememorisationStepsHW;
  float PrecisionOnPValueHW;
  int SignificanceLevelHW;
  int TypeOfTestHW;
  int LinkageDisequilibriumTestType;
  int TestAllPairsLD;
  int MakeExactTestLD;
  int MarkovChainStepsLD;
  int MarkovChainDememorisationStepsLD;
  float PrecisionOnPValueLD;
  float SignificanceLevelLD;
  int PrintFlagHistogramLD;
  int InitialCondEMLD;
  int ComputeDvalues;
  int ComputeStandardDiversityIndices;
  int DistanceMethod;
  float GammaAValue;
  int ComputeTheta;
  int MismatchDistanceMethod;
  float MismatchGammaAValue;
  int PrintPopDistMat;
  int InitialConditionsEM;
  int MaximumNumOfIterationsEM;
  int RecessiveAllelesEM;
  int CompactHaplotypeDataBaseEM;
  int NumBootstrapReplicatesEM;
  int NumInitCondBootstrapEM;
  int ComputeMultiLocusEM;
  int ComputeAllSubHaplotypesEM;
  int ComputeMonoLocusEM;
  float EpsilonValue;
  float FrequencyThreshold;
  int PrintHeaders;
  Samples* ProjectSamples;
  Structure* ProjectStructure;
  DistMat* ProjectDistMat;
  Haplo_DB* ProjectHaploDB = nullptr;
  TAlleleDB* ProjectAlleleDB = nullptr;
  std::array<std::string, 4> NullDistributionFiles;
  std::string LinkedLociFile;
  int ComputeConventionalFST;
  int IncludeIndividualLevel;
  int ComputeDistanceMatrixAMOVA;
  int DistanceMethodAMOVA;
  float GammaAValueAMOVA;
  int PrintDistanceMatrix;
  int TestSignificancePairewiseFST;
  int NumPermutationsFST;
  int Divergencetime;
  int ComputePairwiseFST;
  float SignificanceLevelFST;
  int TestSignificanceAMOVA;
  int NumPermutationsAMOVA;
  int SaveNullDistributions;
  int DiffTestSteps;
  int DiffTestDememorisationSteps;
  float DiffTestPrecision;
  float DiffTestSignificanceLevel;
  int PrintSignificantDifferences;
  int EwensWattersonHomozygosityTest;
  int NumIterationsNeutralityTests;
  int NumSimulFuTest;
  std::string ProjectFileName;
  std::string ResultFileName;
  std::string BackupFileName;
  std::string CurrentTask;
  int TaskNumber;
  TAlleleDB* RunAlleleDB;
  float DeletionWeight;
  float TransitionWeight;
  float TranversionWeight;
  int NoOriginalHaplotypicInformation;
  float AllowedLevelOfMissingData;
  int GameticPhaseIsKnown;
  int AppendResults;
  int UseOriginalHaplotypicInformation;
  int EliminateRedondHaplodefs;
  int BrowseResults;

private:
  void reset_keyed_values();
  void reset_working_values();
};

// The working directory followed by "/".
std::string current_directory();

// Empties the window-message queue of the original platform; nothing to do here. Returns 0.
int Listen2World();
