// Engine entry: log, run settings, one run of the project, completion marker.
#include "engine/run/entry.h"

#include <fstream>
#include <iostream>
#include <new>
#include <string>

#include "engine/core/errors.h"
#include "engine/core/settings.h"
#include "engine/run/project.h"
#include "platform/files.h"

namespace {

const char* const kProjectFile = "proj_AMO.zrp";
const char* const kCompletionMarker = "com_finish2.txt";

int run_project(const EngineVariant& variant, Project& project) {
  std::string directory = current_directory();
  static std::string directory_buffer;
  directory_buffer = directory;
  ZorvanExeDirectory = directory_buffer.data();

  const std::string log_path = directory + "Zorvan.log";
  E.init_log_file(log_path.c_str());
  initialize_zorvan_global_objects();
  *_ZOS_ << "Zorvan exe dir: " << ZorvanExeDirectory << std::endl;

  if (variant.print_banner) {
    const std::string rule(57, '-');
    std::cout << rule << "\n"
              << "Settings to compute final AMOVA for VELDOR!!\n"
              << "Modified file: z_amova3\n"
              << rule << std::endl;
  }

  if (variant.first_pass) {
    // Hand-over files of an earlier run must never be taken for this run's.
    for (const char* name : {"nbgenecopies.txt", "SSDWP.txt", "SSDP_matrix.txt"}) platform::delete_file(name);
  }

  settings& run_settings = project.run_settings();
  run_settings.ProjectFileName = kProjectFile;
  project.build_res_bac_names();

  {
    std::ifstream probe(kProjectFile);
    *_ZOS_ << "Reading project profile section..." << std::endl;
    *_ZOS_ << "done !" << std::endl;
  }

  std::string settings_name = variant.settings_file;
  if (!run_settings.read_settings(settings_name)) {
    // A run on the defaults does next to nothing: say why.
    *_ZOS_ << "No section [Setting for Calculations] read from the run-settings file " << variant.settings_file
           << ": the built-in defaults are used" << std::endl;
  }

  std::cout << "Zorvan is starting calculations with " << run_settings.ProjectFileName << "..."
            << std::endl;

  project.set_valid(1);
  const int ok = project.run();
  *_ZOS_ << (ok ? "Successful run of " : "Error during run of ") << run_settings.ProjectFileName
         << std::endl;
  std::cout << "Computations are over..." << std::endl;
  return ok;
}

// The one handler of an allocation that failed anywhere in the run.
void report_memory_failure() {
  if (!E.logging()) {
    // The log is not open yet: the report goes where someone can read it.
    std::cerr << "<MEMORY # 1> from function \"main()\" : " << Errors::message(0) << std::endl;
    return;
  }
  try {
    E.error(MEMORY, "main()", Msg::not_enough_memory);
  } catch (const ExceptionType&) {
  }
}

}  // namespace

int run_engine(const EngineVariant& variant) {
  install_variant(variant);
  bool marking = false;
  try {
    {
      Project project;
      run_project(variant, project);
    }
    E.check_log("main()");
    marking = true;
    std::ofstream marker(kCompletionMarker, std::ios::out | std::ios::trunc);
    close_written_file(marker, "main()", kCompletionMarker);
  } catch (const ExceptionType&) {
    // A MEMORY report of a size that cannot be held is logged already; the run fails without the
    // completion marker.
    return 1;
  } catch (const std::bad_alloc&) {
    // The stream may have created the marker before it failed to get its buffer.
    if (marking) platform::delete_file(kCompletionMarker);
    report_memory_failure();
    return 1;
  }
  // The status follows the reports: 1 after any ERROR or MEMORY report, 0 otherwise.
  return Errors::failure_count() > 0 ? 1 : 0;
}
