// The search form: its layout, its four fields, the Run handler and the terminal front end.
#pragma once
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace form_layout {

struct Place {
  int left, top, width, height;
};

struct Label {
  const char* name;
  Place place;
  const char* caption;
};

enum class FieldKind { edit, combo };

struct Field {
  const char* name;
  FieldKind kind;
  Place place;
  const char* default_text;
  int label;  // index into labels()
};

inline constexpr const char* kCaption = "Defining the genetic structure of populations";
inline constexpr Place kForm = {276, 405, 450, 316};  // position and client size
inline constexpr int kFontHeight = 11;
inline constexpr int kItemHeight = 13;

inline constexpr Label kLabels[] = {
    {"LabelNameInputFiles", {8, 24, 131, 13}, "Generic name of input files: "},
    {"LabelNbGroups", {8, 64, 90, 13}, "Number of groups: "},
    {"LabelNbInitCond", {8, 104, 132, 13}, "Number of initial conditions: "},
    {"LabelMolecularDistance", {8, 144, 95, 13}, "Molecular distance: "},
    {"Warning1", {8, 240, 296, 13}, "Warning ! Order of samples must be the same in the input files !"},
    {"Warning2", {8, 264, 310, 13}, "Warning ! Samples must have different geographical coordinates !"},
};

enum FieldIndex { kGenericFileName = 0, kNbGroups = 1, kNbInitCond = 2, kMolDist = 3, kFieldCount = 4 };

inline constexpr Field kFields[kFieldCount] = {
    {"EditGenericFileName", FieldKind::edit, {192, 20, 121, 21}, "test_frontgen", 0},
    {"ComboBoxNbGroups", FieldKind::combo, {192, 60, 49, 21}, "2", 1},
    {"EditNbInitCond", FieldKind::edit, {192, 100, 49, 21}, "1", 2},
    {"ComboBoxMolDist", FieldKind::combo, {192, 140, 200, 21}, "Pairwise difference (DNA)", 3},
};

inline constexpr const char* kButtonName = "ButtonRun";
inline constexpr const char* kButtonCaption = "Run";
inline constexpr Place kButton = {192, 192, 75, 25};

inline constexpr const char* kDnaDistance = "Pairwise difference (DNA)";
inline constexpr const char* kMicrosatDistance = "Sum of squared size difference (microsat)";

// Drop-down items of a combo box field ("2" .. "20" for the groups, the two distances);
// empty for an edit box.
const std::vector<std::string>& items(int field);

}  // namespace form_layout

// Which pair of run-settings templates the handler put in place.
enum class SettingsPair { none, dna, microsat };

// Where a running search stands, as it reports it to the front end.
struct SearchProgress {
  enum Stage { first_engine, annealing, final_engine };
  Stage stage = first_engine;
  int process = 0;  // the annealing process under way
  bool best_set = false;
  double best_fct = 0;
};

// Text of a search's progress for the front ends: the engine running, or "SA process: N" with
// the best F_CT so far.
std::string progress_text(const SearchProgress& progress);

// The front end's hold on a running search. The search calls poll while it waits for an engine
// (every few milliseconds) and before each annealing process; poll returns true to stop it. A
// completed search leaves its best F_CT and its groups (population names) here.
struct SearchControl {
  std::function<bool(const SearchProgress&)> poll;
  bool cancelled = false;
  double best_fct = 0;
  std::vector<std::vector<std::string>> groups;
};

// The best F_CT and the groups by population name, one line each.
std::string summary_text(const SearchControl& control);

// What the handler hands to the search. The search opens "VELDOR.log", builds the population
// list and the search object, writes the two heading lines, reads G.geo and runs (steps 5 to 9
// of a click); it refuses what it cannot search with a message naming the problem.
struct FormInput {
  std::string generic_file_name;
  int nb_groups = 0;
  int nb_init_cond = 0;
  SettingsPair settings = SettingsPair::none;
  SearchControl* control = nullptr;  // none: the search runs to its end unobserved
};

// The search of one click. Returns 1 on success (message then holds a warning, if any), 0 on
// failure with message set. Nothing is written before the inputs are accepted.
int run_group_search(const FormInput& input, std::string& message);

// The two run-settings templates of a pair, the first-pass one first; none for none.
std::vector<const char*> settings_templates(SettingsPair pair);

// Copies the pair of run-settings templates over the two working run-settings files; 0 with a
// message naming the file when a copy fails.
int put_settings_in_place(SettingsPair pair, std::string& message);

struct RunOutcome {
  bool ok = false;
  bool close_form = false;  // a completed search
  bool cancelled = false;   // stopped through the poll; the working files are removed
  std::string message;      // what went wrong, or a warning of a completed search, for the message box
  std::string summary;      // a completed search's best F_CT and groups
};

// The form's state, shared by the window and the terminal front ends.
class TFormSearchFrontier {
public:
  using Search = std::function<int(const FormInput&, std::string&)>;

  TFormSearchFrontier();
  explicit TFormSearchFrontier(Search search);

  const std::string& text(int field) const { return texts_[field]; }
  void set_text(int field, const std::string& value) { texts_[field] = value; }

  // The generic name kept from the last click; a text longer than 10000 characters leaves it.
  const std::string& generic_file_name() const { return generic_file_name_; }

  // What the next clicks ask while their search runs (see SearchControl).
  void set_poll(std::function<bool(const SearchProgress&)> poll) { poll_ = std::move(poll); }

  // The Run button: reads the four fields, refuses missing input files, a distance that is
  // not one of the two choices, a missing run-settings template and a generic name that
  // designates one of the search's own files; then runs the search (which puts the run-settings
  // pair in place) and, after a completed search, removes the two working run-settings files.
  RunOutcome OnClickRun();

private:
  std::string texts_[form_layout::kFieldCount];
  std::string generic_file_name_;
  Search search_;
  std::function<bool(const SearchProgress&)> poll_;
};

// Terminal front end: shows the caption and the warnings, then for each field its label and
// current value, and reads one line (an empty line or the end of input keeps the value); then
// runs the handler and prints its message, or the summary of a completed search. SIGINT and
// SIGTERM during the search stop it and remove its working files. Returns 0 after a completed
// search, 130 or 143 after one of those signals, 1 otherwise.
int run_terminal_form(TFormSearchFrontier& form, std::istream& in, std::ostream& out);
