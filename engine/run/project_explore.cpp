// Project operations for callers of the library: the project summary, the structure probe, the
// run-settings copy and the back-up of the project's input.
#include <fstream>
#include <string>

#include "engine/core/errors.h"
#include "engine/core/lexical.h"
#include "engine/core/settings.h"
#include "engine/run/project.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/input_text.h"

namespace {

const char* const kExploreFrom = "Project::explore()";

// Gives an empty text for a code outside 0 to 4.
const char* data_type_name(int type) {
  static const char* const names[] = {"DNA", "RFLP", "MICROSAT", "STANDARD", "FREQUENCY"};
  return type >= 0 && type <= 4 ? names[type] : "";
}

}  // namespace

// Goes through the subsections as open() does, but reads only the matrix name (code 1) and the
// structure (code 4). For the other codes it reads nothing and looks for the next head. The
// settings it reads replace those in profile_.
int Project::explore(const char* prefix) {
  // Set first, so a project without a matrix subsection does not keep the name from an earlier
  // reading.
  dist_mat_.set_matrix_name("none");
  platform::InputText ifs;
  if (!ifs.open(run_settings_.ProjectFileName)) {
    E.error(ERROR, kExploreFrom, Msg::project_file_unopenable);
    return 0;
  }
  *_ZOS_ << "Reading general settings in input file ...\n";
  if (!profile_.get_profile_settings(ifs)) {
    E.error(ERROR, kExploreFrom, Msg::profile_settings_unreadable);
    return 0;
  }
  *_ZOS_ << "done ! \n";
  go_to_section(ifs, "data");

  int pass = 0;
  // Four different subsections take passes 0 to 3, and pass 4 meets the end and breaks out. If
  // pass reaches 5, no end was found and the project has too many subsections.
  for (; pass < 5; ++pass) {
    skip_comments(ifs);
    std::string name;
    bool reported = false;
    const int code = get_next_subsection(ifs, name, reported);
    // Code 0 stands for the end of the subsections as well as for a head that could not be read;
    // reported tells the two apart.
    if (code == 0) {
      if (pass == 0) {
        if (!reported) E.error(ERROR, kExploreFrom, Msg::no_subsections);
        return 0;
      }
      if (reported) return 0;
      break;
    }
    if (code == 1) {
      *_ZOS_ << "\tReading distance matrix ...\n";
      dist_mat_.get_mat_name(ifs);
      *_ZOS_ << "\tdone ! \n";
    } else if (code == 4) {
      *_ZOS_ << "\tReading genetic structure...\n";
      if (!structure_.explore(ifs, "")) return 0;
      *_ZOS_ << "\tdone ! \n";
    }
  }
  if (pass == 5) {
    E.error(ERROR, kExploreFrom, Msg::too_many_subsections);
    return 0;
  }
  *_ZOS_ << "done ! \n";

  // The prefix is joined as it stands, with no slash added: "out/" gives "out/zor_pro.txt", but
  // "out" gives "outzor_pro.txt". A null prefix counts as empty.
  const std::string summary = std::string(prefix ? prefix : "") + "zor_pro.txt";
  std::ofstream os(summary, std::ios::out | std::ios::trunc);
  const ProfileSettings& p = profile_;
  // Each line has the value before its key, so data type 2 is written as "MICROSAT=DataType;".
  os << p.Title << "=Title;\n"
     << p.NbSamples << "=NbSamples;\n"
     << p.NbGroups << "=NbGroups; \n"
     << p.GenotypicData << "=GenotypicData;\n"
     << p.GameticPhase << "=GameticPhase;\n"
     << data_type_name(p.DataType) << "=DataType;\n"
     << p.LocusSeparator << "=LocusSeparator;\n"
     << p.MissingData << "=MissingData;\n"
     << p.DistMatLabel << "=DistMatLabel;\n"
     << p.UsedHaplList << "=UsedHaplList; \n"
     << p.ExtHaplFile << "=ExtHaplFile; \n"
     << p.Interleave << "=Interleave; \n"
     << p.IndividualLevel << "=IndividualLevel;\n"
     << p.Frequency << "=Frequency; \n"
     << p.RecessiveData << "=RecessiveData; \n"
     << p.RecessiveAllele << "=RecessiveAllele;\n"
     << p.GivenDistMat << "=GivenDistMat; \n"
     << p.EpsilonValue << "=EpsilonValue;\n"
     << p.FrequencyThreshold << "=FrequencyThreshold;\n";
  return 1;
}

int Project::print_struct() {
  // The empty prefix makes explore() write the very file that is appended to below.
  if (!explore("")) {
    *_ZOS_ << "Error opening project... " << run_settings_.ProjectFileName << std::endl;
    return 0;
  }
  if (structure_.nb_groups != 0) {
    // The count served only for this answer and is set back to zero.
    structure_.nb_groups = 0;
    return 1;
  }
  // The line goes at the end of the summary that explore() has just written.
  std::ofstream os("zor_pro.txt", std::ios::out | std::ios::app);
  os << "\n\nNo Group Structure is defined" << std::endl;
  return 0;
}

// An existing file of that name loses its content. The result is 1 if the file could be opened.
int Project::create_zrp_example(const char* name) {
  std::ofstream os(name, std::ios::out | std::ios::trunc);
  return os ? 1 : 0;
}

void Project::save_associated_set() {
  // The name is cut at its first dot: "pop.zrp" gives "pop.zrs". Without a dot, find() returns
  // npos, substr() keeps the whole name and the ending is added.
  std::string name = run_settings_.ProjectFileName.substr(0, run_settings_.ProjectFileName.find('.')) + ".zrs";
  run_settings_.print_settings(name);
}

int Project::write_backup() {
  const std::string& name = run_settings_.BackupFileName;
  std::ofstream os(platform::resolve_name(name), std::ios::out | std::ios::trunc);
  if (!os) {
    E.error(ERROR, "Project::write()", Msg::backup_file_unwritable);
    return 0;
  }
  // The profile writer leaves both notation flags on the stream.
  fmt::use_general_for_fixed_scientific(os);
  // Works on a copy, because run() has put the original separator back into profile_. DNA and RFLP
  // data were stripped of it, so the back-up must not announce one; the project's own profile
  // stays unchanged.
  ProfileSettings profile = profile_;
  if (profile.DataType == DNA || profile.DataType == RFLP) profile.LocusSeparator = 0;
  // The order suits open(), which refuses haplotype definitions after samples and samples after
  // the structure.
  os << profile << haplo_list_ << dist_mat_ << samples_ << structure_;
  // Closing flushes the last buffered data, so the test after it also catches a write that fails
  // only then, as on a full disk.
  os.close();
  if (!os) {
    E.error(ERROR, "Project::write()", Msg::backup_file_unwritable);
    return 0;
  }
  *_ZOS_ << "Back-up file with input data written in " << name << std::endl;
  return 1;
}
