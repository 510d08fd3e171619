/*
 * Carries one click of the search form from field texts to a printed result. OnClickRun turns the
 * texts into a FormInput, refuses unusable input, calls the search function it was built with and
 * returns a RunOutcome; run_terminal_form fills the texts from a stream beforehand and prints the
 * outcome afterwards. During a run the two sides share a SearchControl, through which the search
 * polls for a stop and leaves its results. In the terminal that poll reads a flag set by a signal
 * handler, so it has to be set before OnClickRun starts.
 */
#include "gui/form_model.h"

#include <csignal>
#include <cmath>
#include <exception>
#include <filesystem>
#include <istream>
#include <limits>
#include <ostream>
#include <sstream>

#include "platform/files.h"
#include "platform/text_number.h"

namespace form_layout {

const std::vector<std::string>& items(int field) {
  // The lists are built on first use and live until the program ends, so callers may keep the
  // returned references.
  static const std::vector<std::string> groups = [] {
    std::vector<std::string> v;
    for (int k = 2; k <= 20; ++k) v.push_back(std::to_string(k));
    return v;
  }();
  static const std::vector<std::string> distances = {kDnaDistance, kMicrosatDistance};
  static const std::vector<std::string> none;
  if (field == kNbGroups) return groups;
  if (field == kMolDist) return distances;
  return none;
}

}  // namespace form_layout

namespace {

constexpr std::size_t kMaxTextLength = 10000;

// strtod of the text, truncated toward zero; values beyond int saturate.
int text_to_truncated_int(const std::string& text) {
  const double v = std::trunc(platform::text_to_double(text));
  // A double outside int's range has no defined conversion, so both ends are clamped before the
  // cast: 1e12 gives the largest int, while 2.9 simply becomes 2 and -2.9 becomes -2.
  if (v >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (v <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}

struct SettingsCopy {
  const char* from;
  const char* to;
};

// First-pass file first, final file second. Both pairs write to the same two working names, so
// choosing another distance replaces the settings of the previous one.
std::vector<SettingsCopy> settings_copies(SettingsPair pair) {
  switch (pair) {
    case SettingsPair::dna:
      return {{"zor_runfirstAMO_DNA.zrs", "zor_runfirstAMO.zrs"}, {"zor_runfinalAMO_DNA.zrs", "zor_runfinalAMO.zrs"}};
    case SettingsPair::microsat:
      return {{"zor_runfirstAMO_microsat_Rst.zrs", "zor_runfirstAMO.zrs"},
              {"zor_runfinalAMO_microsat_Rst.zrs", "zor_runfinalAMO.zrs"}};
    // An empty list makes put_settings_in_place succeed without copying anything.
    case SettingsPair::none: break;
  }
  return {};
}

// The working and output files of a search, which the input files must not be.
const char* const kSearchFiles[] = {
    "proj_AMO.zrp",       "proj_AMO.zrf",     "VELDOR_finalstructure.zrp", "VELDOR_results_zorvan.txt",
    "VELDOR_results.ps",  "VELDOR.log",       "zor_runfirstAMO.zrs",       "zor_runfinalAMO.zrs",
    "com_finish2.txt",    "nbgenecopies.txt", "SSDWP.txt",                 "SSDP_matrix.txt",
    "DM_Out.mat",         "AMO_HIST.XL",
};

// The search's own file that an input file name designates (names compared without regard to
// case, the same file under another name included), or null.
const char* search_file_named(const std::string& name) {
  namespace fs = std::filesystem;
  // This step works on the text alone: "./proj_AMO.zrp" becomes "proj_AMO.zrp" and matches even
  // when no such file exists yet.
  const std::string normal = fs::path(name).lexically_normal().string();
  std::error_code ec;
  for (const char* file : kSearchFiles) {
    if (platform::same_without_case(normal, file)) return file;
    const std::string existing = platform::resolve_name(name);
    // Catches a link or another path to the same file, which the name comparison misses. Both
    // files must exist for that, and with the error code a failed lookup counts as no match
    // instead of throwing.
    if (fs::exists(existing, ec) && fs::exists(file, ec) && fs::equivalent(existing, file, ec)) return file;
  }
  return nullptr;
}

}  // namespace

std::vector<const char*> settings_templates(SettingsPair pair) {
  std::vector<const char*> names;
  for (const SettingsCopy& copy : settings_copies(pair)) names.push_back(copy.from);
  return names;
}

int put_settings_in_place(SettingsPair pair, std::string& message) {
  // Stops at the first failed copy; when the second one fails, the first working file has already
  // been replaced.
  for (const SettingsCopy& copy : settings_copies(pair))
    if (!platform::copy_file_overwrite(copy.from, copy.to)) {
      message = std::string("The run-settings file \"") + copy.to + "\" could not be written from \"" + copy.from +
                "\".";
      return 0;
    }
  return 1;
}

TFormSearchFrontier::TFormSearchFrontier() : TFormSearchFrontier(Search(run_group_search)) {}

// An empty function is accepted here; OnClickRun then reports a failed search.
TFormSearchFrontier::TFormSearchFrontier(Search search) : search_(std::move(search)) {
  for (int i = 0; i < form_layout::kFieldCount; ++i) texts_[i] = form_layout::kFields[i].default_text;
}

RunOutcome TFormSearchFrontier::OnClickRun() {
  using namespace form_layout;
  // Starts with ok, cancelled and close_form false, so each refusal below needs to set just the
  // message before returning.
  RunOutcome outcome;
  try {
    FormInput input;
    // An overlong text keeps the name of the previous click. On a first click that name is empty,
    // and the check below then looks for ".geo".
    if (texts_[kGenericFileName].size() <= kMaxTextLength) generic_file_name_ = texts_[kGenericFileName];
    input.generic_file_name = generic_file_name_;
    input.nb_groups = text_to_truncated_int(texts_[kNbGroups]);
    input.nb_init_cond = text_to_truncated_int(texts_[kNbInitCond]);

    // Refused before anything is copied or started.
    const std::string geo = generic_file_name_ + ".geo";
    const std::string zrp = generic_file_name_ + ".zrp";
    if (!platform::file_exists(geo)) {
      outcome.message = "The geographic input file \"" + geo + "\" is missing.";
      return outcome;
    }
    if (!platform::file_exists(zrp)) {
      outcome.message = "The genetic project file \"" + zrp + "\" is missing.";
      return outcome;
    }
    if (texts_[kMolDist] == kDnaDistance) {
      input.settings = SettingsPair::dna;
    } else if (texts_[kMolDist] == kMicrosatDistance) {
      input.settings = SettingsPair::microsat;
    } else {
      outcome.message = "The molecular distance \"" + texts_[kMolDist] + "\" is not one of the two choices \"" +
                        kDnaDistance + "\" and \"" + kMicrosatDistance + "\".";
      return outcome;
    }
    // Checked here because the copying happens later, inside the search, when a missing template
    // would be found too late to refuse the click up front.
    for (const SettingsCopy& copy : settings_copies(input.settings))
      if (!platform::file_exists(copy.from)) {
        outcome.message = std::string("The run-settings template \"") + copy.from + "\" is missing.";
        return outcome;
      }
    // The generic name "proj_AMO", for example, gives "proj_AMO.zrp", a working file of the
    // search, so running would put the user's input at risk.
    for (const std::string& own : {zrp, geo})
      if (const char* file = search_file_named(own)) {
        outcome.message = "The generic name \"" + generic_file_name_ + "\" cannot be used: \"" + own +
                          "\" would be the search's own file \"" + file + "\".";
        return outcome;
      }

    // The search puts the run-settings pair in place once it has accepted the inputs.
    SearchControl control;
    // The control lives in this call's frame, so the search must not keep the pointer to it after
    // returning.
    control.poll = poll_;
    input.control = &control;
    std::string message;
    const int ok = search_ ? search_(input, message) : 0;
    // Tested before ok, so a stopped search is reported as cancelled whatever value it returned.
    if (control.cancelled) {
      platform::delete_file("zor_runfirstAMO.zrs");
      platform::delete_file("zor_runfinalAMO.zrs");
      outcome.cancelled = true;
      outcome.message = "The search was cancelled.";
      return outcome;
    }
    // This path returns before the deletions below, so the handler leaves the working run-settings
    // files as the failed search left them.
    if (!ok) {
      outcome.message = message.empty() ? "The search failed." : message;
      return outcome;
    }
    outcome.message = message;  // a warning of a completed search

    platform::delete_file("zor_runfirstAMO.zrs");
    platform::delete_file("zor_runfinalAMO.zrs");
    outcome.ok = true;
    outcome.close_form = true;
    outcome.summary = summary_text(control);
  } catch (const std::exception& e) {
    // summary_text can still throw after ok and close_form are set, so the outcome is reset before
    // the message goes in.
    outcome = RunOutcome{};
    outcome.message = e.what();
  }
  return outcome;
}

std::string progress_text(const SearchProgress& progress) {
  switch (progress.stage) {
    case SearchProgress::first_engine: return "Running the first-pass engine zorcorefirstAMO";
    case SearchProgress::final_engine: return "Running the final engine zorcorefinalAMO";
    case SearchProgress::annealing: break;
  }
  std::ostringstream text;
  text << "SA process: " << progress.process;
  // Until a best value exists best_fct is just its initial 0, which would read as a result.
  // Process 3 with a best of 0.25 gives "SA process: 3    best F_CT: 0.25".
  if (progress.best_set) text << "    best F_CT: " << progress.best_fct;
  return text.str();
}

std::string summary_text(const SearchControl& control) {
  std::ostringstream text;
  text << "Best F_CT: " << control.best_fct << '\n';
  // Groups are numbered from 0, and one without names still gets its line.
  for (std::size_t g = 0; g < control.groups.size(); ++g) {
    text << "Group " << g << ':';
    for (const std::string& name : control.groups[g]) text << ' ' << name;
    text << '\n';
  }
  return text.str();
}

namespace {

// Zero means no signal yet, otherwise the number of the last one caught. This type is one that a
// signal handler may write while the program reads it.
volatile std::sig_atomic_t caught_signal = 0;

void catch_signal(int signal_number) { caught_signal = signal_number; }

// SIGINT and SIGTERM are caught while a search runs; the old actions come back afterwards.
class SignalsCaught {
public:
  SignalsCaught() {
    // Cleared before the handlers are installed: a signal of an earlier run cannot stop this one,
    // and one arriving right after installation is not wiped out.
    caught_signal = 0;
    struct sigaction action {};
    action.sa_handler = catch_signal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &old_int_);
    sigaction(SIGTERM, &action, &old_term_);
  }
  ~SignalsCaught() {
    sigaction(SIGINT, &old_int_, nullptr);
    sigaction(SIGTERM, &old_term_, nullptr);
  }
  // A copy would put the old actions back a second time, possibly in the middle of another run.
  SignalsCaught(const SignalsCaught&) = delete;
  SignalsCaught& operator=(const SignalsCaught&) = delete;

private:
  struct sigaction old_int_ {};
  struct sigaction old_term_ {};
};

// One line without its line end; false at the end of input with nothing read.
bool read_line(std::istream& in, std::string& line) {
  if (!std::getline(in, line)) return false;
  // Input with CR LF line ends would otherwise leave a CR in the field text, and a distance would
  // no longer equal its choice.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

}  // namespace

int run_terminal_form(TFormSearchFrontier& form, std::istream& in, std::ostream& out) {
  using namespace form_layout;
  out << kCaption << '\n' << kLabels[4].caption << '\n' << kLabels[5].caption << "\n\n";
  // Once input has ended, the remaining fields are still shown with their current values but no
  // further read is tried.
  bool input_open = true;
  for (int f = 0; f < kFieldCount; ++f) {
    const std::vector<std::string>& list = items(f);
    // The distances are long texts: each may also be chosen by its number in the list.
    const bool by_number = f == kMolDist;
    if (!list.empty()) {
      out << "  (";
      for (std::size_t i = 0; i < list.size(); ++i) out << (i ? " | " : "") << list[i];
      out << ")\n";
      if (by_number) {
        for (std::size_t i = 0; i < list.size(); ++i) out << (i ? ", " : "  (or its number: ") << i + 1 << " for " << list[i];
        out << ")\n";
      }
    }
    out << kLabels[kFields[f].label].caption << '[' << form.text(f) << "] " << std::flush;
    std::string line;
    if (input_open && read_line(in, line)) {
      const std::size_t blank = line.find_first_not_of(' ');
      std::size_t number = 0;
      if (by_number && blank != std::string::npos) {
        const std::string text = line.substr(blank, line.find_last_not_of(' ') - blank + 1);
        // A lone digit counts as a list number, blanks around it ignored: " 2 " picks the second
        // distance. Longer texts such as "12" are kept as text.
        if (text.size() == 1 && text[0] >= '1' && text[0] <= '9') number = static_cast<std::size_t>(text[0] - '0');
      }
      // A digit past the end of the list, such as 3, is stored as typed and OnClickRun then
      // refuses it as a distance.
      if (number >= 1 && number <= list.size())
        form.set_text(f, list[number - 1]);
      else if (!line.empty())
        form.set_text(f, line);
    } else {
      input_open = false;
      out << '\n';
    }
  }
  out << kButtonCaption << '\n' << std::flush;
  RunOutcome outcome;
  {
    // The guard's scope covers just the run, so at the prompts above an interrupt keeps its usual
    // effect.
    SignalsCaught signals;
    form.set_poll([](const SearchProgress&) { return caught_signal != 0; });
    outcome = form.OnClickRun();
    form.set_poll(nullptr);
  }
  if (outcome.cancelled) {
    out << outcome.message << '\n' << std::flush;
    // The flag keeps its value after the guard is gone: SIGINT, number 2, gives 130 and SIGTERM,
    // number 15, gives 143.
    return 128 + caught_signal;
  }
  if (!outcome.ok) {
    out << outcome.message << '\n' << std::flush;
    return 1;
  }
  if (!outcome.message.empty()) out << outcome.message << '\n';
  out << outcome.summary << std::flush;
  return 0;
}
