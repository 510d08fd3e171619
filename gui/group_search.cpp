// The annealing search of one click and its exchange with the two engine builds.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/numerics.h"
#include "engine/core/settings.h"
#include "gui/form_model.h"
#include "gui/frontier.h"
#include "gui/project_samples.h"
#include "gui/ps_map.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/ini.h"
#include "platform/process.h"
#include "platform/text_number.h"

namespace {

constexpr int kSteps = 10000;
constexpr double kExpFactor = 0.915811421;
const char* const kProject = "proj_AMO.zrp";
const char* const kResult = "proj_AMO.zrf";
const char* const kMarker = "com_finish2.txt";
const char* const kGeneCopies = "nbgenecopies.txt";
const char* const kWithinSSD = "SSDWP.txt";
const char* const kPairSSD = "SSDP_matrix.txt";
const char* const kHistogram = "AMO_HIST.XL";
const char* const kDistances = "DM_out.mat";

// The outputs are written under staged names and put in place together once all of them are
// written, so that a search that stops leaves those of the previous search as they were.
struct Output {
  const char* name;
  const char* staged;
  const char* failure;  // the message when it cannot be written
};
const Output kStructureOutput = {"VELDOR_finalstructure.zrp", "VELDOR_finalstructure.zrp.new",
                                 "The final structure file \"VELDOR_finalstructure.zrp\" could not be written."};
const Output kResultOutput = {"VELDOR_results_zorvan.txt", "VELDOR_results_zorvan.txt.new",
                              "The final engine's result could not be copied to \"VELDOR_results_zorvan.txt\"."};
const Output kMapOutput = {"VELDOR_results.ps", "VELDOR_results.ps.new",
                           "The map \"VELDOR_results.ps\" could not be written."};
const Output kOutputs[] = {kStructureOutput, kResultOutput, kMapOutput};

const char* const kEarlierOutputs =
    "The search stopped before its end: \"VELDOR_finalstructure.zrp\", \"VELDOR_results_zorvan.txt\" and "
    "\"VELDOR_results.ps\", where present, are those of the previous complete search.";

// The first-pass run-settings template of the search under way, for its messages.
std::string first_pass_template = "zor_runfirstAMO.zrs";

void log_text(std::ostream* log, const std::string& text) {
  if (!log) return;
  *log << text << std::endl;
}

}  // namespace

// Program-wide settings of the search, set by the click handler.
my_string generic_file_name;
int nb_groups = 0;
int nb_init_cond = 0;
std::ofstream* log_stream = nullptr;

bool accept_move(double new_fct, double current_fct, int step, long* seed) {
  if (new_fct >= current_fct) return true;
  const double u = ran3(seed);
  return u < std::exp(std::pow(static_cast<double>(step), kExpFactor) * (new_fct - current_fct));
}

// Appends the [[Structure]] block of a grouping: group g lists its members in the given order.
void write_structure_block(std::ostream& os, const std::vector<std::vector<const TPopulation*>>& groups) {
  const int K = static_cast<int>(groups.size());
  os << "#Definition of the group structure:" << std::endl;
  os << "[[Structure]]" << std::endl;
  os << std::endl;
  os << "StructureName=\"" << K << " groups of populations\"" << std::endl;
  os << "NbGroups=" << K << std::endl;
  for (const auto& members : groups) {
    os << "Group={" << std::endl;
    for (const TPopulation* p : members) {
      // The structure reader takes a name with blanks between double quotes.
      const std::string& name = p->name().str();
      if (name.find(' ') != std::string::npos)
        os << "   \"" << name << "\"" << std::endl;
      else
        os << "   " << name << std::endl;
    }
    os << "}" << std::endl;
  }
}

namespace {

// The first pass's hand-over files, and the temporary file each is written to before its rename
// (left when the engine is ended during the write).
void remove_hand_over_files() {
  for (const char* name : {kGeneCopies, kWithinSSD, kPairSSD}) {
    platform::delete_file(name);
    platform::delete_file(std::string(name) + ".tmp");
  }
}

// Removes what an earlier, interrupted run may have left, so that nothing stale is read.
void remove_stale_exchange_files(bool first_pass) {
  platform::delete_file(kMarker);
  platform::delete_file(kResult);
  if (first_pass) remove_hand_over_files();
}

// Every file a search and its engine runs put in the folder besides the builds' logs and the
// outputs: what a search that stops removes.
void remove_working_files() {
  for (const char* name :
       {"zor_runfirstAMO.zrs", "zor_runfinalAMO.zrs", kProject, kResult, kMarker, kHistogram, kDistances})
    platform::delete_file(name);
  remove_hand_over_files();
  for (const Output& output : kOutputs) platform::delete_file(output.staged);
}

// Puts the staged outputs in place. A link is written through (its target is the user's
// choice); any other name is replaced by a rename, which cannot fail half-way. Links go first,
// since only their writes can fail once no directory stands in the way.
int put_outputs_in_place(std::string& message) {
  namespace fs = std::filesystem;
  std::error_code ec;
  for (const Output& output : kOutputs)
    if (fs::is_directory(fs::symlink_status(output.name, ec))) {
      message = output.failure;
      return 0;
    }
  for (const bool links : {true, false})
    for (const Output& output : kOutputs) {
      if (fs::is_symlink(fs::symlink_status(output.name, ec)) != links) continue;
      bool done = false;
      if (links) {
        done = platform::copy_file_overwrite(output.staged, output.name);
      } else {
        fs::rename(output.staged, output.name, ec);
        done = !ec;
      }
      if (!done) {
        message = output.failure;
        return 0;
      }
    }
  for (const Output& output : kOutputs) platform::delete_file(output.staged);
  return 1;
}

// The weights of DNA differences in a run-settings file that are not positive finite numbers,
// as "Key=value" texts.
std::vector<std::string> unusable_weights(const std::string& file) {
  std::vector<std::string> bad;
  for (const char* key : {"DeletionWeight", "TransitionWeight", "TranversionWeight"}) {
    const std::string text = platform::ini_read_value("./" + file, "Setting for Calculations", key, "", 100);
    const float weight = static_cast<float>(platform::text_to_double(text));
    if (!std::isfinite(weight) || weight <= 0) bad.push_back(std::string(key) + "=" + text);
  }
  return bad;
}

constexpr int kWaitStepMs = 10;
SearchControl* search_control = nullptr;  // the front end's hold on the running search
const char* const kCancelled = "The search was cancelled.";

// Asks the front end whether to stop; records the stop in the control.
bool stop_requested(SearchProgress::Stage stage, int process, const TFrontier* search) {
  if (!search_control || !search_control->poll) return false;
  SearchProgress progress;
  progress.stage = stage;
  progress.process = process;
  if (search && search->best_fct_set()) {
    progress.best_set = true;
    progress.best_fct = search->best_fct();
  }
  if (search_control->poll(progress)) search_control->cancelled = true;
  return search_control->cancelled;
}

enum class EngineWait { completed, failed, cancelled };

// Watches the engine and its completion marker every few milliseconds until the engine has left
// the marker and ended, or has ended without it. A stop asked meanwhile ends the engine.
EngineWait wait_for_engine(platform::ChildProcess& engine, SearchProgress::Stage stage) {
  if (!engine.started()) return EngineWait::failed;
  for (;;) {
    if (stop_requested(stage, 0, nullptr)) {
      engine.terminate();
      return EngineWait::cancelled;
    }
    const bool running = engine.running();
    std::ifstream marker;
    // The marker is the engine's very last act: it is looked for after the engine's end is seen.
    if (platform::open_for_reading(marker, kMarker) && !running) return EngineWait::completed;
    if (!running) return stop_requested(stage, 0, nullptr) ? EngineWait::cancelled : EngineWait::failed;
    platform::pause_ms(kWaitStepMs);
  }
}

std::vector<std::vector<const TPopulation*>> grouping_of(Sample& populations, int K) {
  std::vector<std::vector<const TPopulation*>> groups(static_cast<std::size_t>(K));
  for (int i = 0; i < populations.size(); ++i) {
    const TPopulation* p = populations.population(i);
    if (p->group_index() >= 0 && p->group_index() < K) groups[static_cast<std::size_t>(p->group_index())].push_back(p);
  }
  return groups;
}

std::string group_line(Sample& populations, int K) {
  std::ostringstream line;
  for (int i = 0; i < K; ++i) {
    line << "Group " << i << ": ";
    for (int j = 0; j < populations.size(); ++j)
      if (populations.population(j)->group_index() == i) line << populations.population(j)->number() << " ";
    line << "\t";
  }
  return line.str();
}

// Appends the [[Structure]] block of the grouping to a copy of the user's project, on a line of
// its own. False when the copy or a write failed.
bool write_project_with_structure(const std::string& target,
                                  const std::vector<std::vector<const TPopulation*>>& groups) {
  const std::string project = std::string(generic_file_name.c_str()) + ".zrp";
  if (!platform::copy_file_overwrite(project, target)) return false;
  const std::string file = platform::resolve_name(target);
  bool ends_line = true;
  {
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    if (in && in.tellg() > 0) {
      in.seekg(-1, std::ios::end);
      ends_line = in.get() == '\n';
    }
  }
  std::ofstream out(file, std::ios::app);
  if (!out) return false;
  if (!ends_line) out << '\n';
  write_structure_block(out, groups);
  out.close();
  return !out.fail();
}

// The first ERROR line of the engine's log "Zorvan.log", from "<ERROR" on; empty when none.
std::string first_engine_error() {
  std::ifstream in;
  if (!platform::open_for_reading(in, "Zorvan.log")) return "";
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t at = line.find("<ERROR #");
    if (at == std::string::npos) continue;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    return line.substr(at);
  }
  return "";
}

// Why an engine run failed, after its program name; empty when it completed with status 0.
std::string engine_failure(const char* program, platform::ChildProcess& engine, bool completed) {
  std::string why = program;
  if (!engine.started()) return why + " could not be started";
  const int status = engine.wait();
  if (!completed)
    why += " ended without completing its run";
  else if (status != 0)
    why += " ended with exit status " + std::to_string(status);
  else
    return "";
  const std::string error = first_engine_error();
  return error.empty() ? why : why + ": " + error;
}

// F_CT of the first AMOVA block of a result file; false when the file holds none.
bool result_fct(const char* file, double& fct) {
  std::ifstream in;
  if (!platform::open_for_reading(in, file)) return false;
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const std::size_t block = text.find("AMOVA design and results :");
  if (block == std::string::npos) return false;
  const std::size_t at = text.find("      FCT : ", block);
  if (at == std::string::npos) return false;
  return platform::parse_leading_double(std::string_view(text).substr(at + 12), fct) > 0 && std::isfinite(fct);
}

constexpr int kMaxProcesses = 1000000;

// The first template of the pair that selects no AMOVA, named with what it lacks; empty when
// both select it.
std::string templates_without_amova(SettingsPair pair) {
  constexpr int kAmova = 0x200;
  for (const char* name : settings_templates(pair)) {
    settings read;
    std::string file = name;
    const std::string head = std::string("The run-settings template \"") + name + "\" ";
    if (!read.read_settings(file))
      return head + "holds no keys in a section [Setting for Calculations], so it selects no AMOVA "
                    "(its TaskNumber must include " + std::to_string(kAmova) + ").";
    if (!(read.TaskNumber & kAmova))
      return head + "selects no AMOVA: its TaskNumber is " + std::to_string(read.TaskNumber) +
             ", which does not include " + std::to_string(kAmova) + ".";
  }
  return "";
}

}  // namespace

int TFrontier::run(std::string& message) {
  if (!build_graph()) {
    message = "The neighbour graph of the sites could not be built: " + diagram_.failure_message();
    log_text(log_stream, message);
    return 0;
  }
  return search_structure(message);
}

int TFrontier::search_structure(std::string& message) {
  std::ostream* log = log_stream;
  const int K = nb_groups_;
  log_text(log, "\n\n---------------------------------");
  log_text(log, "Searching the genetic structure automatically");
  log_text(log, "NUM_GROUPS     =  " + std::to_string(K));
  log_text(log, "NUM_INIT_COND  =  " + std::to_string(nb_init_cond));
  log_text(log, "NUM_STEPS      =  10000");
  log_text(log, "exp factor = 0.915811421");

  idum_ = -1;
  ran3(&idum_);

  if (!initial_grouping()) {
    message = "No initial grouping into " + std::to_string(K) + " contiguous groups could be formed.";
    log_text(log, message);
    return 0;
  }
  if (!run_first_engine(message)) {
    log_text(log, message);
    return 0;
  }

  for (int p = 0; p < std::max(1, nb_init_cond); ++p) {
    if (stop_requested(SearchProgress::annealing, p, this)) {
      message = kCancelled;
      log_text(log, message);
      return 0;
    }
    if (p > 0 && !initial_grouping()) {
      message = "No initial grouping into " + std::to_string(K) + " contiguous groups could be formed.";
      log_text(log, message);
      return 0;
    }
    log_text(log, "\n\nSA process: " + std::to_string(p));
    if (p == 0)
      std::cout << "\n\nSA process: 0" << std::endl;
    else if (p % 10 == 0)
      std::cout << "SA process: " << p << std::endl;
    annealing_process();
  }
  if (!best_fct_set_) {
    message = "No move could be made between the groups: no grouping was found.";
    log_text(log, message);
    return 0;
  }

  log_text(log, "\n\n---------------------------------");
  log_text(log, "Final configuration of groups");
  {
    std::ostringstream line;
    for (int i = 0; i < K; ++i) {
      TGroup& g = best_groups_[static_cast<std::size_t>(i)];
      line << "Group " << i << "\t" << g.GetItemsInContainer() << "\t";
      for (int m = 0; m < g.GetItemsInContainer(); ++m) {
        line << g.at(m)->number() << " ";
        g.at(m)->set_group_index(i);
      }
      line << "\t";
    }
    line << best_fct_;
    log_text(log, line.str());
  }

  for (int s = 0; s < segments_.GetItemsInContainer(); ++s) {
    TSegment* seg = segments_.at(s);
    const int g1 = seg->population1 ? seg->population1->group_index() : -1;
    const int g2 = seg->population2 ? seg->population2->group_index() : -1;
    seg->frontier = (g1 != g2 && g1 >= 0 && g2 >= 0) ? 1 : 0;
  }

  const int ok = write_final_structure(message);
  if (!message.empty()) log_text(log, message);
  if (ok && search_control) {
    search_control->best_fct = best_fct_;
    search_control->groups.assign(static_cast<std::size_t>(K), {});
    for (int i = 0; i < K; ++i) {
      TGroup& g = best_groups_[static_cast<std::size_t>(i)];
      for (int m = 0; m < g.GetItemsInContainer(); ++m)
        search_control->groups[static_cast<std::size_t>(i)].push_back(g.at(m)->name().c_str());
    }
  }
  current_groups_.reset();
  best_groups_.reset();
  return ok;
}

void TFrontier::annealing_process() {
  std::ostream* log = log_stream;
  const int K = nb_groups_;
  build_frontiers();
  double current = full_fct();
  log_text(log, group_line(*populations_, K) + "initFCT: " + [&] {
    std::ostringstream v;
    v << current;
    return v.str();
  }());

  for (int step = 0; step < kSteps; ++step) {
    if (!random_move()) break;
    const double candidate = incremental_fct();
    if (accept_move(candidate, current, step, &idum_)) {
      current = candidate;
      if (!best_fct_set_ || candidate > best_fct_) {
        set_best_fct(candidate);
        auto best = std::make_unique<TGroup[]>(static_cast<std::size_t>(K));
        for (int k = 0; k < K; ++k)
          for (int i = 0; i < populations_->size(); ++i)
            if (populations_->population(i)->group_index() == k) best[static_cast<std::size_t>(k)].Add(populations_->population(i));
        best_groups_ = std::move(best);
      }
      commit_move();
      build_frontiers();
    } else {
      undo_move();
    }
  }

  std::ostringstream line;
  for (int i = 0; i < K; ++i) {
    line << "Group " << i << ": ";
    if (best_groups_) {
      TGroup& g = best_groups_[static_cast<std::size_t>(i)];
      for (int m = 0; m < g.GetItemsInContainer(); ++m) line << g.at(m)->number() << " ";
    }
    line << "\t";
  }
  line << "bestFCT: " << best_fct_;
  log_text(log, line.str());
  calculator_.free_member_table();
}

int TFrontier::run_first_engine(std::string& message) {
  const int K = nb_groups_;
  const int P = populations_->size();
  remove_stale_exchange_files(true);
  if (!write_project_with_structure(kProject, grouping_of(*populations_, K))) {
    message = "The engine's input project \"proj_AMO.zrp\" could not be written.";
    return 0;
  }
  platform::ChildProcess engine;
  engine.start("zorcorefirstAMO.exe", false);
  const EngineWait waited = wait_for_engine(engine, SearchProgress::first_engine);
  for (const char* name : {kProject, kResult, kDistances, kMarker}) platform::delete_file(name);
  if (waited == EngineWait::cancelled) {
    remove_hand_over_files();
    message = kCancelled;
    return 0;
  }
  const std::string failure = engine_failure("zorcorefirstAMO", engine, waited == EngineWait::completed);
  if (!failure.empty()) {
    remove_hand_over_files();
    message = "The first-pass engine " + failure + ".";
    return 0;
  }

  bool complete = true;
  {
    std::ifstream in;
    platform::open_for_reading(in, kGeneCopies);
    for (int j = 0; j < P; ++j) {
      int n = 0;
      if (!(in >> n) || n <= 0) {
        complete = false;
        break;
      }
      populations_->population(j)->set_gene_copies(n);
    }
  }
  platform::delete_file(kGeneCopies);
  if (complete) {
    std::ifstream in;
    platform::open_for_reading(in, kWithinSSD);
    for (int k = 0; k < P; ++k) {
      double w = 0;
      if (!(in >> w)) {
        complete = false;
        break;
      }
      populations_->population(k)->set_ssdwp(w);
    }
  }
  platform::delete_file(kWithinSSD);
  if (!complete) {
    platform::delete_file(kPairSSD);
    const std::string error = first_engine_error();
    message = !error.empty() ? "The first-pass engine zorcorefirstAMO failed: " + error + "."
                             : "The first-pass engine left gene-copy counts or within-population sums for fewer than " +
                                   std::to_string(P) + " populations (the .geo file must list every sample of the project).";
    return 0;
  }
  calculator_.set_sizes(K, P);
  if (!calculator_.read_ssdp_matrix(kPairSSD)) {
    platform::delete_file(kPairSSD);
    message = "The sum-of-squares matrix \"SSDP_matrix.txt\" left by the first-pass engine could not be read.";
    return 0;
  }
  message = unusable_sums();
  return message.empty();
}

// Why the sums of the first engine run cannot rank groupings: one that is not finite, or all of
// them 0 (every grouping would have an F_CT of 0); empty when they can.
std::string TFrontier::unusable_sums() {
  const int P = populations_->size();
  bool finite = true, all_zero = true;
  auto look = [&](double v) {
    finite = finite && std::isfinite(v);
    all_zero = all_zero && v == 0;
  };
  for (int i = 0; i < P; ++i) {
    look(populations_->population(i)->ssdwp());
    for (int j = 0; j < i; ++j) look(calculator_.ssdp()(i, j));
  }
  if (finite && !all_zero) return "";
  std::string why = finite ? "Every sum of squares that the first-pass engine gives is 0, so every grouping has an F_CT of 0"
                           : "Sums of squares that the first-pass engine gives are not finite numbers, so no F_CT can be computed";
  const std::vector<std::string> weights = unusable_weights(first_pass_template);
  if (weights.empty()) return why + (finite ? ": the samples show no molecular difference under this distance." : ".");
  why += ": the run settings \"" + first_pass_template + "\" give";
  for (std::size_t i = 0; i < weights.size(); ++i) why += (i ? ", " : " ") + weights[i];
  return why + " (each weight of a DNA difference must be a positive number).";
}

int TFrontier::write_final_structure(std::string& message) {
  std::vector<std::vector<const TPopulation*>> groups(static_cast<std::size_t>(nb_groups_));
  for (int k = 0; k < nb_groups_; ++k) {
    TGroup& g = best_groups_[static_cast<std::size_t>(k)];
    for (int m = 0; m < g.GetItemsInContainer(); ++m) groups[static_cast<std::size_t>(k)].push_back(g.at(m));
  }
  if (!write_project_with_structure(kStructureOutput.staged, groups)) {
    message = kStructureOutput.failure;
    return 0;
  }
  if (!run_final_engine(kStructureOutput.staged, message)) return 0;
  const std::string warning = message;
  if (!draw_result_map()) {
    message = kMapOutput.failure;
    return 0;
  }
  if (!put_outputs_in_place(message)) return 0;
  message = warning;
  return 1;
}

int TFrontier::run_final_engine(const char* file_name, std::string& message) {
  remove_stale_exchange_files(false);
  if (!platform::copy_file_overwrite(file_name, kProject)) {
    message = "The engine's input project \"proj_AMO.zrp\" could not be written.";
    return 0;
  }
  platform::ChildProcess engine;
  engine.start("zorcorefinalAMO.exe", true);
  const EngineWait waited = wait_for_engine(engine, SearchProgress::final_engine);
  platform::delete_file(kProject);
  if (waited == EngineWait::cancelled) {
    for (const char* name : {kResult, kDistances, kMarker, kHistogram, kPairSSD}) platform::delete_file(name);
    message = kCancelled;
    return 0;
  }
  // Only the result of a run known to have completed is kept.
  std::string failure = engine_failure("the final engine zorcorefinalAMO", engine, waited == EngineWait::completed);
  double fct = 0;
  if (failure.empty() && !result_fct(kResult, fct)) failure = "its result file holds no AMOVA results";
  bool kept = true;
  if (failure.empty()) kept = platform::copy_file_overwrite(kResult, kResultOutput.staged);
  for (const char* name : {kResult, kDistances, kMarker, kHistogram, kPairSSD}) platform::delete_file(name);
  if (!failure.empty()) {
    message = "The final AMOVA failed: " + failure + ".";
    return 0;
  }
  if (!kept) {
    message = kResultOutput.failure;
    return 0;
  }
  message.clear();
  if (std::fabs(fct - best_fct_) > 1e-4) {
    std::ostringstream warning;
    warning << "Warning: the final AMOVA gives F_CT = " << fct << ", the search found F_CT = " << best_fct_
            << " for this grouping.";
    message = warning.str();
  }
  return 1;
}

int TFrontier::draw_result_map() {
  MapInput map;
  for (int i = 0; i < populations_->size(); ++i) {
    const TPopulation* p = populations_->population(i);
    map.sites.push_back(MapSite{p->name().c_str(), p->number(), p->coordinate1(), p->coordinate2()});
  }
  for (int s = 0; s < segments_.GetItemsInContainer(); ++s) {
    const TSegment* seg = segments_.at(s);
    map.segments.push_back(MapSegment{seg->x1, seg->y1, seg->x2, seg->y2, seg->frontier != 0});
  }
  map.box_x_min = diagram_.box_x_min();
  map.box_x_max = diagram_.box_x_max();
  map.box_y_min = diagram_.box_y_min();
  map.box_y_max = diagram_.box_y_max();
  return ::draw_result_map(map, kMapOutput.staged);
}

// Steps 5 to 9 of a click: the checks that keep the search from starting, made before anything
// is written; then the run-settings pair, the log and the search itself.
int run_group_search(const FormInput& input, std::string& message) {
  struct ControlInPlace {
    explicit ControlInPlace(SearchControl* control) { search_control = control; }
    ~ControlInPlace() { search_control = nullptr; }
  } control_in_place(input.control);
  generic_file_name = input.generic_file_name.c_str();
  nb_groups = input.nb_groups;
  nb_init_cond = input.nb_init_cond;

  // The log of the reading waits until the inputs are accepted.
  std::ostringstream reading;
  Sample populations;
  const std::string geo = input.generic_file_name + ".geo";
  const std::string zrp = input.generic_file_name + ".zrp";
  std::string why;
  if (!populations.read_geographic_file(generic_file_name, &reading, &why))
    why = "The geographic input file \"" + geo + "\" could not be read.";
  if (why.empty()) populations.check_sites(why);
  const int P = populations.size();
  const int max_groups = std::min(100, P - 1);
  if (why.empty() && (nb_groups < 2 || nb_groups > max_groups))
    why = "The number of groups must lie between 2 and " + std::to_string(max_groups) + " for " + std::to_string(P) +
          " populations; it is " + std::to_string(nb_groups) + ".";
  if (why.empty() && (nb_init_cond < 1 || nb_init_cond > kMaxProcesses))
    why = "The number of initial conditions (annealing processes) must lie between 1 and " +
          std::to_string(kMaxProcesses) + "; it is " + std::to_string(nb_init_cond) + ".";
  if (why.empty()) why = templates_without_amova(input.settings);
  // A project the engine cannot read is left to the first engine run, which names the reason.
  std::vector<std::string> samples;
  int declared = 0;
  const bool project_read = why.empty() && read_project_sample_names(zrp, samples, &declared);
  // A project whose NbSamples is not its number of samples is the project's fault, not the .geo's.
  const int entries = why.empty() ? count_sample_entries(zrp) : -1;
  if (why.empty() && declared > 0 && entries >= 0 && entries != declared)
    why = "The project \"" + zrp + "\" declares NbSamples=" + std::to_string(declared) + " but holds " +
          std::to_string(entries) + " samples, and \"" + geo + "\" lists " + std::to_string(P) +
          " populations: NbSamples must give the number of samples of the project.";
  if (why.empty() && project_read) {
    std::vector<std::string> names;
    for (int i = 0; i < P; ++i) names.push_back(populations.population(i)->name().str());
    why = sample_order_mismatch(names, samples, geo, zrp);
  }
  TFrontier search(&populations, nb_groups);
  if (why.empty() && !search.build_graph())
    why = "The neighbour graph of the sites could not be built: " + search.diagram().failure_message();
  if (!why.empty()) {
    message = why;
    return 0;
  }

  const std::vector<const char*> templates = settings_templates(input.settings);
  first_pass_template = templates.empty() ? "zor_runfirstAMO.zrs" : templates.front();
  if (!put_settings_in_place(input.settings, message)) {
    remove_working_files();
    return 0;
  }
  static std::ofstream log;
  if (log.is_open()) log.close();
  log.clear();
  log.open("VELDOR.log", std::ios::out | std::ios::trunc);
  if (!log) {
    remove_working_files();
    message = "The log \"VELDOR.log\" could not be written.";
    return 0;
  }
  log_stream = &log;
  log_text(&log, "Define the genetic structure of populations by simulated annealing");
  log_text(&log, "-------------------------------");
  log << reading.str() << std::flush;
  const int ok = search.search_structure(message);
  if (!ok) {
    remove_working_files();
    log_text(&log, kEarlierOutputs);
  }
  log.close();
  log_stream = nullptr;
  if (log.fail()) {
    const std::string failure = "The log \"VELDOR.log\" could not be written.";
    message = ok || message.empty() ? failure : message + " " + failure;
    return 0;
  }
  return ok;
}
