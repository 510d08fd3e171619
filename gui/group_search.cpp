// The annealing search of one click and its exchange with the two engine builds.
#include <cmath>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/numerics.h"
#include "gui/form_model.h"
#include "gui/frontier.h"
#include "gui/ps_map.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/process.h"

namespace {

constexpr int kSteps = 10000;
constexpr double kExpFactor = 0.915811421;
const char* const kProject = "proj_AMO.zrp";
const char* const kResult = "proj_AMO.zrf";
const char* const kMarker = "com_finish2.txt";
const char* const kGeneCopies = "nbgenecopies.txt";
const char* const kWithinSSD = "SSDWP.txt";
const char* const kPairSSD = "SSDP_matrix.txt";
const char* const kFinalStructure = "VELDOR_finalstructure.zrp";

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
    for (const TPopulation* p : members) os << "   " << p->name().c_str() << std::endl;
    os << "}" << std::endl;
  }
}

namespace {

// Removes what an earlier, interrupted run may have left, so that nothing stale is read.
void remove_stale_exchange_files(bool first_pass) {
  platform::delete_file(kMarker);
  platform::delete_file(kResult);
  if (first_pass) {
    platform::delete_file(kGeneCopies);
    platform::delete_file(kWithinSSD);
    platform::delete_file(kPairSSD);
  }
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

// Appends the [[Structure]] block of the grouping to a copy of the user's project.
bool write_project_with_structure(const std::string& target,
                                  const std::vector<std::vector<const TPopulation*>>& groups) {
  const std::string project = std::string(generic_file_name.c_str()) + ".zrp";
  if (!platform::copy_file_overwrite(project, target)) return false;
  std::ofstream out(target, std::ios::app);
  if (!out) return false;
  write_structure_block(out, groups);
  return static_cast<bool>(out);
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
  if (!ok) log_text(log, message);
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
  for (const char* name : {kProject, kResult, "DM_out.mat", kMarker}) platform::delete_file(name);
  if (waited == EngineWait::cancelled) {
    for (const char* name : {kGeneCopies, kWithinSSD, kPairSSD}) platform::delete_file(name);
    message = kCancelled;
    return 0;
  }
  if (waited != EngineWait::completed) {
    message = engine.started() ? "The first-pass engine zorcorefirstAMO ended without completing its run."
                               : "The first-pass engine zorcorefirstAMO could not be started.";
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
    message = "The first-pass engine left gene-copy counts or within-population sums for fewer than " +
              std::to_string(P) + " populations (the .geo file must list every sample of the project).";
    return 0;
  }
  calculator_.set_sizes(K, P);
  if (!calculator_.read_ssdp_matrix(kPairSSD)) {
    platform::delete_file(kPairSSD);
    message = "The sum-of-squares matrix \"SSDP_matrix.txt\" left by the first-pass engine could not be read.";
    return 0;
  }
  return 1;
}

int TFrontier::write_final_structure(std::string& message) {
  std::vector<std::vector<const TPopulation*>> groups(static_cast<std::size_t>(nb_groups_));
  for (int k = 0; k < nb_groups_; ++k) {
    TGroup& g = best_groups_[static_cast<std::size_t>(k)];
    for (int m = 0; m < g.GetItemsInContainer(); ++m) groups[static_cast<std::size_t>(k)].push_back(g.at(m));
  }
  if (!write_project_with_structure(kFinalStructure, groups)) {
    message = "The final structure file \"VELDOR_finalstructure.zrp\" could not be written.";
    return 0;
  }
  if (!run_final_engine(kFinalStructure, message)) return 0;
  draw_result_map();
  return 1;
}

int TFrontier::run_final_engine(const char* file_name, std::string& message) {
  remove_stale_exchange_files(false);
  platform::copy_file_overwrite(file_name, kProject);
  platform::ChildProcess engine;
  engine.start("zorcorefinalAMO.exe", true);
  const EngineWait waited = wait_for_engine(engine, SearchProgress::final_engine);
  platform::delete_file(kProject);
  if (waited != EngineWait::cancelled && platform::file_exists(kResult))
    platform::copy_file_overwrite(kResult, "VELDOR_results_zorvan.txt");
  for (const char* name : {kResult, "DM_out.mat", kMarker, "AMO_HIST.XL", kPairSSD}) platform::delete_file(name);
  if (waited == EngineWait::cancelled) {
    message = kCancelled;
    return 0;
  }
  if (waited != EngineWait::completed) {
    message = engine.started() ? "The final engine zorcorefinalAMO ended without completing its run."
                               : "The final engine zorcorefinalAMO could not be started.";
    return 0;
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
  return ::draw_result_map(map);
}

// Steps 5 to 9 of a click: the log, the sites, the checks that keep the search from starting,
// and the search itself.
int run_group_search(const FormInput& input, std::string& message) {
  struct ControlInPlace {
    explicit ControlInPlace(SearchControl* control) { search_control = control; }
    ~ControlInPlace() { search_control = nullptr; }
  } control_in_place(input.control);
  generic_file_name = input.generic_file_name.c_str();
  nb_groups = input.nb_groups;
  nb_init_cond = input.nb_init_cond;

  static std::ofstream log;
  if (log.is_open()) log.close();
  log.clear();
  log.open("VELDOR.log", std::ios::out | std::ios::trunc);
  log_stream = &log;

  Sample populations;
  log_text(&log, "Define the genetic structure of populations by simulated annealing");
  log_text(&log, "-------------------------------");

  auto refuse = [&](const std::string& text) {
    message = text;
    log_text(&log, text);
    return 0;
  };
  // The handler has already refused missing input files.
  const std::string geo = input.generic_file_name + ".geo";
  if (!populations.read_geographic_file(generic_file_name, &log))
    return refuse("The geographic input file \"" + geo + "\" could not be read.");
  std::string why;
  if (!populations.check_sites(why)) return refuse(why);
  const int P = populations.size();
  const int max_groups = std::min(100, P - 1);
  if (nb_groups < 2 || nb_groups > max_groups)
    return refuse("The number of groups must lie between 2 and " + std::to_string(max_groups) + " for " +
                  std::to_string(P) + " populations; it is " + std::to_string(nb_groups) + ".");

  TFrontier search(&populations, nb_groups);
  return search.run(message);
}
