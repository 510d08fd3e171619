// Error object, message catalogue and report lines.
#include "engine/core/errors.h"

#include <iostream>
#include <streambuf>

#include "platform/format.h"

namespace {

// The position of a text is its Msg value, so index 9, "invalid stream", is what
// Msg::invalid_stream prints. Inserting, removing or moving an entry renumbers the texts behind it
// and puts them out of step with the enum. A surplus entry does not compile, but a shortfall
// leaves null pointers at the end, from which message() cannot build a string. The table holds
// only literals, so it is ready before any constructor of a global object runs.
const char* const kCatalogue[Errors::catalogue_size] = {
    "not enough memory",
    "array out of bounds",
    "ill-defined genetic structure",
    "too many elements to permute distance matrix",
    "missing file (Var A null distribution)",
    "missing file (Var B null distribution)",
    "missing file (Var C null distribution)",
    "missing file (Var D null distribution)",
    "missing file (BNumMat)",
    "invalid stream",
    "invalid BNumMat file",
    "missing haplotype label(s)",
    "error while reading haplotype labels",
    "error while reading distance matrix",
    "no value assigned to \"MatrixSize\"",
    "invalid value assigned to \"MatrixSize\"",
    "invalid value assigned to \"LabelPosition\"",
    "reading distance matrix in external file",
    "error while reading distance matrix in external file",
    "unexpected keyword after \"MatrixData\"",
    "missing file name for external distance matrix",
    "error while reading distance matrix data",
    "\"MatrixData\" section not found",
    "unexpected keyword in [DistanceMatrix] section",
    "error while reading distance matrix",
    "invalid RFLP data",
    "invalid DNA data",
    "invalid MICROSAT data",
    "unknown haplotype defined in distance matrix",
    "warning, no labels defined for distance matrix",
    "invalid distance matrix size",
    "haplotype already defined",
    "missing haplotype data",
    "unable to read haplotype data",
    "no value assigned to \"HaplListName\"",
    "reading haplotype list in external file",
    "unable to open external haplotype file",
    "error while reading external haplotype file",
    "invalid keyword assigned to \"HaplList\"",
    "missing braces after HaplList",
    "error while reading haplotype list",
    "invalid keyword in section [HaplotypeDefinition]",
    "unable to open matrix file",
    "error while reading matrix",
    "attempt to operate on two matrices of different size",
    "unable to open external structure file",
    "invalid value assigned to \"StructureName\"",
    "invalid value assigned to \"NbGroups\"",
    "invalid value assigned to \"DistMatLabel\"",
    "unknown number of groups",
    "missing opening brace for group definition",
    "unknown sample name",
    "missing closing brace for group definition",
    "too many groups defined in [Structure]",
    "invalid keyword in section [Structure]",
    "invalid value assigned to keyword",
    "invalid value assigned to \"StructureName\"",
    "invalid value assigned to \"DistMatLabel\"",
    "unable to build haplotype table",
    "invalid data or output",
    "invalid index in contingency table",
    "section [Samples] must begin with \"SampleName\"",
    "invalid value assigned to \"SampleName\"",
    "unable to read sample data",
    "missing closing brace in sample definition",
    "two samples have the same name: renaming second sample",
    "invalid value assigned to \"SampleSize\"",
    "invalid keyword in section [Samples]",
    "a population has no defined data",
    "phenotypes have different number of loci",
    "haplotypes have different number of loci",
    "samples do not have the same number of loci",
    "no degrees of freedom left",
    "missing value for \"GenotypicData\": setting to default",
    "invalid value assigned to \"GenotypicData: setting to default\"",
    "invalid value assigned to \"DataType: setting to default",
    "missing loci labels",
    "missing value for \"UsedHaplList\": setting to default",
    "missing value for \"MissingData\": setting to default",
    "missing value for \"LocusListing\": setting to default",
    "invalid value for \"LocusListing\": setting to default",
    "invalid value for \"NbLoci\": setting to default",
    "invalid value for \"LocusSeparator\": setting to default",
    "missing value for \"IndividualLevel\"",
    "invalid value for \"IndividualLevel\": setting to default",
    "missing value for \"Interleave\": setting to default",
    "invalid value for \"Interleave\": setting to default",
    "invalid value for \"Frequency\": setting to default",
    "missing value for \"GameticPhase\": setting to default",
    "invalid value for \"GameticPhase\": setting to default",
    "invalid recessive allele, switching off recessive data",
    "invalid frequency threshold value, restoring default (1e-5)",
    "invalid epsilon value, restoring default (1e-7)",
    "unable to read project \"Title\"",
    "missing value for \"NbSamples\"",
    "invalid value for \"NbSamples\"",
    "missing value for \"NbGroups\"",
    "invalid value for \"NbGroups\"",
    "invalid keyword in section [Profile]",
    "unable to open Zorvan ini file",
    "invalid character in input file",
    "unable to read a character in input file",
    "unable to find section in profile",
    "unable to open Zorvan input file",
    "unable to read subsection id",
    "numerical error",
    "haplotype frequencies are not absolute frequencies",
    "allele index exceeds vector size",
    "haplotype list is empty",
    "number of haplotype is zero",
    "sum of haplotype frequencies do not AddAt up to specified number",
    "number of haplotypes does not correspond to initial value",
    "invalid character while reading phenotype",
    "invalid data type",
    "too many heterozygous loci",
    "attempt to do computation on non-selected alleles",
    "unable to find specified allele",
    "a phenotype has zero probability",
    "invalid number of selected loci",
    "number of alleles changed after permutation",
    "number of phenotypes changed after DB expansion",
    "microsatellite allele not coded as an integer value",
    "distance matrix does not exist",
    "no samples have been defined",
    "no group(s) have been defined",
    "invalid structure: only one population per group",
    "unable to open project file",
    "unable to read Profile Settings",
    "no subsections found",
    "distance matrix in project file is ignored",
    "specified haplotype list was found empty",
    "too many sub-sections found (max=4)",
    "unable to write distance matrix output file",
    "unable to write project back-up file",
    "project contains invalid data after check",
    "haplotype list incompatible with distance matrix",
    "distance matrix could not be computed",
    "haplotype distance matrix cannot be computed on genotypic data",
    "incompatibility between known gametic phase and recessive data",
    "RFLP haplotypes have different length",
    "sample size is zero",
    "sum of haplotype frequencies do not match specified sample size : adjusting sample size",
    "unable to read haplotype id",
    "haplotype cannot be inserting into data base",
    "unable to read haplotype frequency",
    "missing haplotype definition",
    "data already defined",
    "error while reading haplotypic data",
    "sum of genotype frequencies do not match specified sample size : adjusting sample size",
    "unable to read genotype frequency",
    "unable to read genotype data",
    "error while reading genotypic data",
    "phenotype data base is empty",
    "recessive allele inserted at unspecified position in DB",
    "invalid number of batches",
    "unable to build contingency table",
    "haplotype DB is not empty: flushing DB",
    "suspicious haplotype DB transfer",
    "sum of allele frequencies is zero",
    "missing haplotype definition",
    "allele not found in DB",
    "DNA sequences have different lengths",
    "sequences too divergent for Jukes and Cantor correction",
    "sequences too divergent for Kimura-2P correction",
    "a nucleotide is not found, impossible to apply Tajima-Nei correction ",
    "sequences too divergent for Tajima-Nei correction",
    "mismatch vector not available",
    "linkage disequilibrium cannot be computed on a single locus",
    "invalid number of pairwise linkage disequilibrium values",
    "sum of haplotype frequencies do not match specified sample size",
    "sum of haplotype frequencies is zero",
    "nucleotide composition too unbalanced for Tamura correction",
    "unable to read \"Structure\" section, no samples are defined",
    "unable to associate Haplotype with an valid matrix LABEL",
    "Sum of elements should be equal to 1",
    "attempting to compute log(0)",
    "nucleotide composition too unbalanced for Tamura-Nei correction",
    "hits vector has a bad size ",
    "negative S value, Fs cannot be computed ",
    "too many alleles, or too large sample ",
    "attempt to compute negative sqrt ",
    "given seed is too large, initializing ran3 with random seed "};

// Process-wide report counters, each starting at 1.
int total_count = 1;
// Holds the number the next ERROR will print, so the reports made so far are one fewer.
// failure_count() depends on this.
int error_count = 1;
int warning_count = 1;
int info_count = 1;
int memory_count = 1;

// Accepts any output and drops it while reporting success, so a stream built on it stays good and
// callers need no test before writing.
class NullBuffer : public std::streambuf {
protected:
  // not_eof() turns even an end-of-file argument into another value; returning end-of-file would
  // tell the stream that the write failed and set its badbit.
  int overflow(int c) override { return traits_type::not_eof(c); }
  // Claims that the whole block was taken, because a smaller count would put the stream into a
  // failed state.
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};
// Defined ahead of null_stream, which keeps a pointer to it: objects of one file are built in
// order of definition and destroyed in reverse, so the buffer outlives the stream.
NullBuffer null_buffer;
std::ostream null_stream(&null_buffer);

}  // namespace

Errors E;
// Starts at the discarding stream, so it can be written through without a null test before a log
// exists. init_log_file() does not touch this pointer; opening the log does not by itself redirect
// the text.
std::ostream* _ZOS_ = &null_stream;

Errors::Errors() = default;

// Starts a new, emptied log and switches reporting on, even when the file cannot be opened;
// reports then reach standard error through error(). The counters are left alone, so numbering
// continues when a second log is opened in the same process.
void Errors::init_log_file(const char* name) {
  // Opening a file stream that is already open fails, so a previous log has to be closed first.
  if (log_.is_open()) log_.close();
  log_.clear();
  log_.open(name, std::ios::out | std::ios::trunc);
  fmt::use_general_for_fixed_scientific(log_);
  log_name_ = name;
  // Must come before check_log() below: error() returns at once while logging is off, and a log
  // that could not be opened would go unreported.
  logging_ = 1;
  // Gives the new log its own single loss report; left true from an earlier log, it would make
  // check_log() return early.
  log_loss_reported_ = false;
  check_log("Errors::init_log_file()");
}

// Takes off the starting value of both counters: with error_count 3 and memory_count 2 the result
// is 2 + 1 = 3. Warnings and infos do not count as failures.
int Errors::failure_count() { return (error_count - 1) + (memory_count - 1); }

// Flushes first, because text still in the buffer may hide a full disk; only after the flush does
// the state of the stream show whether the log took it.
void Errors::check_log(const std::string& from_function) {
  if (log_.is_open()) log_.flush();
  if (log_loss_reported_ || log_usable()) return;
  // Later calls return early until init_log_file() clears this again, so one broken log raises
  // failure_count() by one and not by one for each check.
  log_loss_reported_ = true;
  error(ERROR, from_function + " (" + log_name_ + ")", Msg::invalid_stream);
}

// Numbers outside 0 to 181 give an empty text instead of reading past the table, so error() can
// still print a line for an unknown number.
std::string Errors::message(int msg) {
  if (msg < 0 || msg >= catalogue_size) return std::string();
  return kCatalogue[msg];
}

// Numbers the report, writes it to the log or standard error, repeats a shorter form to echo, and
// for MEMORY finally throws. The first report of a run, a warning with message 9 from f, reads "
// 1 <WARNING # 1> from function "f" : invalid stream".
void Errors::error(ErrorType type, const std::string& from_function, Msg msg) {
  // A report made before the log exists is neither counted nor thrown, so even a MEMORY report
  // returns to its caller here.
  if (!logging_) return;
  // Number -1 is no message but a request to restart the numbering; it also brings failure_count()
  // back to 0. It prints nothing, whatever the type.
  if (static_cast<int>(msg) == -1) {
    total_count = error_count = warning_count = info_count = memory_count = 1;
    return;
  }
  const char* word;
  // Points at the counter of the chosen type, so the single increment after the switch serves each
  // case.
  int* counter;
  switch (type) {
    case WARNING: word = "WARNING"; counter = &warning_count; break;
    case MEMORY: word = "MEMORY"; counter = &memory_count; break;
    case INFO: word = "INFO"; counter = &info_count; break;
    default: word = "ERROR"; counter = &error_count; break;
  }
  // Takes the old value for this report and leaves the next one in the counter, so the first
  // report of a type is # 1.
  const int type_count = (*counter)++;
  const std::string text = message(msg);
  // Built as a string, not in a string stream, which would swallow an allocation failure.
  std::string number = std::to_string(total_count++);
  // Right-aligns the running number in four columns: 7 becomes three blanks and "7", while 12345
  // is left at its full width.
  if (number.size() < 4) number.insert(0, 4 - number.size(), ' ');
  const std::string line = number + " <" + word + " # " + std::to_string(type_count) + "> from function \"" +
                           from_function + "\" : " + text;
  // Reports that the log cannot take go to standard error, so that someone can read them.
  if (log_usable()) log_ << line << std::endl;
  // Tests again instead of using an else: the write just made, flushed by endl, may itself be what
  // broke the log, and this line would then be lost.
  if (!log_usable()) std::cerr << line << std::endl;
  // The echo leaves out the running number and the function name, which appear only in the full
  // line.
  if (echo) *echo << " <" << word << " # " << type_count << "> : " << text << std::endl;
  // Comes last so that the report is written before control leaves. Handlers have to catch
  // ExceptionType, since a handler for int does not match an enum.
  if (type == MEMORY) throw MEMORY_EXCEPTION;
}

void Errors::reset_for_tests() {
  if (log_.is_open()) log_.close();
  log_.clear();
  logging_ = 0;
  log_loss_reported_ = false;
  // The echo stream is not owned here; dropping the pointer keeps later reports from writing to a
  // stream that its owner may have destroyed.
  echo = nullptr;
  total_count = error_count = warning_count = info_count = memory_count = 1;
}

bool close_written_file(std::ofstream& file, const std::string& from_function, const std::string& name) {
  // Remembered before closing, because is_open() is false afterwards and a file that never opened
  // could not be told from one just closed.
  const bool opened = file.is_open();
  if (opened) file.close();
  // Tested after close(), which writes out the last buffered text and sets the fail state if that
  // does not succeed. Failures of earlier writes are still in the state too, so callers need not
  // test each write.
  if (opened && !file.fail()) return true;
  E.error(ERROR, from_function + " (" + name + ")", Msg::invalid_stream);
  return false;
}
