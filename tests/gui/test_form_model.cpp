/*
 * Checks what happens between a press of Run and the start of a search, without running a real
 * one. The form turns its texts into a FormInput, refuses missing files and unknown distances, and
 * otherwise calls the search function it was built with; the tests pass in a function that records
 * its input. That function puts the working run-settings files in place, and the form's handler
 * removes them after the search. The last tests drive the same form through its terminal front end
 * with prepared input.
 */
#include "gui/form_model.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>

#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using testsupport::read_file;
using testsupport::write_file;

// A working directory with the input files and the four run-settings templates, and a search
// stand-in that records what the handler gave it and which settings were in place.
class FormRun : public ::testing::Test {
protected:
  // The member dir is built before this body runs, so the relative names land in the temporary
  // folder. Each template has its own text, which lets a test tell from a working file which
  // template was copied.
  FormRun() {
    write_file("test_frontgen.geo", "1\tA\t0\t0\t1\n");
    write_file("test_frontgen.zrp", "[Profile]\n");
    write_file("zor_runfirstAMO_DNA.zrs", "first DNA");
    write_file("zor_runfinalAMO_DNA.zrs", "final DNA");
    write_file("zor_runfirstAMO_microsat_Rst.zrs", "first microsat");
    write_file("zor_runfinalAMO_microsat_Rst.zrs", "final microsat");
  }

  // The function captures this, so the form must not outlive the fixture. result and message are
  // what the search will report; the defaults stand for a search that succeeds without a message.
  TFormSearchFrontier make_form(int result = 1, std::string message = "") {
    return TFormSearchFrontier([this, result, message](const FormInput& in, std::string& msg) {
      seen = in;
      put_settings_in_place(in.settings, msg);
      // The working files are read here, during the search, because the handler has removed them
      // by the time OnClickRun returns. An empty text means that the file was not there.
      first_settings = fs::exists("zor_runfirstAMO.zrs") ? read_file("zor_runfirstAMO.zrs") : "";
      final_settings = fs::exists("zor_runfinalAMO.zrs") ? read_file("zor_runfinalAMO.zrs") : "";
      // Replaces whatever the copying wrote to msg, so the outcome carries just the message the
      // test asked for.
      msg = message;
      return result;
    });
  }

  testsupport::TempDir dir;
  // Stays empty until the search function is called, so it also shows whether a search was started
  // at all.
  std::optional<FormInput> seen;
  std::string first_settings, final_settings;
};

TEST_F(FormRun, DefaultsRunTheDnaSearchAndRemoveTheWorkingSettings) {
  TFormSearchFrontier form = make_form();
  const RunOutcome outcome = form.OnClickRun();
  EXPECT_TRUE(outcome.ok);
  EXPECT_TRUE(outcome.close_form);
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->generic_file_name, "test_frontgen");
  EXPECT_EQ(seen->nb_groups, 2);
  EXPECT_EQ(seen->nb_init_cond, 1);
  EXPECT_EQ(seen->settings, SettingsPair::dna);
  EXPECT_EQ(first_settings, "first DNA");
  EXPECT_EQ(final_settings, "final DNA");
  // The working pair exists just for the time of the search: the two texts above prove it was
  // there, and these checks that it is gone.
  EXPECT_FALSE(fs::exists("zor_runfirstAMO.zrs"));
  EXPECT_FALSE(fs::exists("zor_runfinalAMO.zrs"));
  EXPECT_EQ(read_file("test_frontgen.geo"), "1\tA\t0\t0\t1\n");
}

TEST_F(FormRun, NumberFieldsTakeTheLeadingNumberTruncated) {
  // The longest decimal number at the start counts, cut toward zero: "3.9" gives 3 and "-2.7"
  // gives -2. An exponent is read, so "1e1" is 10, but "0x10" stops after its 0. Text without a
  // number, "inf" and "nan" give 0, and values beyond the range of int end at its limits.
  const std::pair<const char*, int> cases[] = {
      {"3.9", 3},  {"abc", 0},          {"-2.7", -2}, {" 5", 5},        {"7 groups", 7},
      {"1e1", 10}, {"inf", 0},          {"nan", 0},   {"0x10", 0},      {"", 0},
      {".5", 0},   {"99999999999", INT_MAX},          {"-99999999999", INT_MIN},
  };
  for (const auto& [text, value] : cases) {
    TFormSearchFrontier form = make_form();
    form.set_text(form_layout::kNbGroups, text);
    form.set_text(form_layout::kNbInitCond, text);
    // Cleared before each run, so that a value from the case before cannot pass for this one.
    seen.reset();
    form.OnClickRun();
    ASSERT_TRUE(seen) << text;
    EXPECT_EQ(seen->nb_groups, value) << text;
    EXPECT_EQ(seen->nb_init_cond, value) << text;
  }
}

TEST_F(FormRun, DistanceTextChoosesTheSettingsPair) {
  struct Case {
    std::string text;
    SettingsPair pair;
    const char* first;
    const char* final;
  };
  const Case cases[] = {
      {"Pairwise difference (DNA)", SettingsPair::dna, "first DNA", "final DNA"},
      {"Sum of squared size difference (microsat)", SettingsPair::microsat, "first microsat", "final microsat"},
  };
  for (const Case& c : cases) {
    TFormSearchFrontier form = make_form();
    form.set_text(form_layout::kMolDist, c.text);
    seen.reset();
    // The text of the list item alone selects the pair. What the search saw in the two working
    // files confirms that the matching templates were copied, not just that the right enum value
    // was passed on.
    EXPECT_TRUE(form.OnClickRun().ok) << c.text;
    ASSERT_TRUE(seen) << c.text;
    EXPECT_EQ(seen->settings, c.pair) << c.text;
    EXPECT_EQ(first_settings, c.first) << c.text;
    EXPECT_EQ(final_settings, c.final) << c.text;
  }
}

// An unknown distance or a missing template is refused before the search starts; the working
// run-settings files that are in place stay as they are.
TEST_F(FormRun, UnknownDistanceAndMissingTemplateAreRefused) {
  // The common end of the messages for an unknown distance; the text as entered, even when empty,
  // is quoted in front of it.
  const std::string choices =
      " is not one of the two choices \"Pairwise difference (DNA)\" and \"Sum of squared size difference (microsat)\".";
  struct Case {
    std::string text;
    const char* remove;
    std::string message;
  };
  // The match is exact: a shortened text and one in lower case are refused like any other unknown
  // text. In the last three cases the text is valid and one template of the chosen pair is taken
  // away instead.
  const Case cases[] = {
      {std::string(25, 'x'), nullptr, "The molecular distance \"" + std::string(25, 'x') + "\"" + choices},
      {std::string(41, 'y'), nullptr, "The molecular distance \"" + std::string(41, 'y') + "\"" + choices},
      {"Pairwise difference", nullptr, "The molecular distance \"Pairwise difference\"" + choices},
      {"pairwise difference (dna)", nullptr, "The molecular distance \"pairwise difference (dna)\"" + choices},
      {"", nullptr, "The molecular distance \"\"" + choices},
      {"Pairwise difference (DNA)", "zor_runfirstAMO_DNA.zrs",
       "The run-settings template \"zor_runfirstAMO_DNA.zrs\" is missing."},
      {"Pairwise difference (DNA)", "zor_runfinalAMO_DNA.zrs",
       "The run-settings template \"zor_runfinalAMO_DNA.zrs\" is missing."},
      {"Sum of squared size difference (microsat)", "zor_runfinalAMO_microsat_Rst.zrs",
       "The run-settings template \"zor_runfinalAMO_microsat_Rst.zrs\" is missing."},
  };
  for (const Case& c : cases) {
    // Stands for a working file that was there before the run. It is written again for each case
    // and must survive the refusal, so the handler may neither copy nor clean up before its checks
    // have passed.
    write_file("zor_runfirstAMO.zrs", "own first");
    std::string kept;
    if (c.remove) {
      kept = read_file(c.remove);
      fs::remove(c.remove);
    }
    TFormSearchFrontier form = make_form();
    form.set_text(form_layout::kMolDist, c.text);
    seen.reset();
    const RunOutcome outcome = form.OnClickRun();
    EXPECT_FALSE(outcome.ok) << c.text;
    EXPECT_EQ(outcome.message, c.message);
    EXPECT_FALSE(seen) << "the search was started";
    EXPECT_EQ(read_file("zor_runfirstAMO.zrs"), "own first");
    EXPECT_FALSE(fs::exists("zor_runfinalAMO.zrs"));
    // Put back so that the next case lacks its own template and no other.
    if (c.remove) write_file(c.remove, kept);
  }
}

TEST_F(FormRun, MissingInputFilesAreRefusedBeforeAnythingIsTouched) {
  struct Case {
    const char* remove;
    const char* message;
  };
  const Case cases[] = {
      {"test_frontgen.geo", "The geographic input file \"test_frontgen.geo\" is missing."},
      {"test_frontgen.zrp", "The genetic project file \"test_frontgen.zrp\" is missing."},
  };
  // One input file is missing at a time, so each message can come just from the check of that
  // file.
  for (const Case& c : cases) {
    const std::string kept = read_file(c.remove);
    fs::remove(c.remove);
    TFormSearchFrontier form = make_form();
    seen.reset();
    const RunOutcome outcome = form.OnClickRun();
    EXPECT_FALSE(outcome.ok);
    EXPECT_FALSE(outcome.close_form);
    EXPECT_EQ(outcome.message, c.message);
    EXPECT_FALSE(seen) << "the search was started";
    EXPECT_FALSE(fs::exists("zor_runfirstAMO.zrs"));
    EXPECT_FALSE(fs::exists("zor_runfinalAMO.zrs"));
    // No log either: the refusal comes before the search could write one.
    EXPECT_FALSE(fs::exists("VELDOR.log"));
    write_file(c.remove, kept);
  }
}

TEST_F(FormRun, InputFileNamesMatchWithoutRegardToCase) {
  // Both the stem and the extension change case, while the form still asks for test_frontgen.geo.
  // On a file system that tells case apart, an exact lookup would not find the file.
  fs::rename("test_frontgen.geo", "Test_FrontGen.GEO");
  TFormSearchFrontier form = make_form();
  EXPECT_TRUE(form.OnClickRun().ok);
  EXPECT_TRUE(seen);
}

TEST_F(FormRun, TooLongNameLeavesTheGenericNameUnchanged) {
  TFormSearchFrontier form = make_form();
  // One character more than the bounded string accepts on assignment, so the assignment is
  // ignored. The name in a new form is still empty, and the file looked for is just ".geo".
  form.set_text(form_layout::kGenericFileName, std::string(10001, 'g'));
  const RunOutcome first = form.OnClickRun();
  EXPECT_EQ(form.generic_file_name(), "");
  EXPECT_EQ(first.message, "The geographic input file \".geo\" is missing.");

  form.set_text(form_layout::kGenericFileName, "test_frontgen");
  EXPECT_TRUE(form.OnClickRun().ok);
  // Now the name kept is the one from the run before, so this run succeeds with test_frontgen
  // although the field holds the long text.
  form.set_text(form_layout::kGenericFileName, std::string(10001, 'g'));
  EXPECT_TRUE(form.OnClickRun().ok);
  EXPECT_EQ(form.generic_file_name(), "test_frontgen");
}

TEST_F(FormRun, FailedSearchKeepsTheFormOpenWithItsMessage) {
  {
    // A result of 0 means failure: the search's own message is passed on and the form stays open
    // for another try.
    TFormSearchFrontier form = make_form(0, "Too many groups");
    const RunOutcome outcome = form.OnClickRun();
    EXPECT_FALSE(outcome.ok);
    EXPECT_FALSE(outcome.close_form);
    EXPECT_EQ(outcome.message, "Too many groups");
  }
  {
    // An exception from the search must not leave OnClickRun. It ends as a failed outcome whose
    // message is the exception's text.
    TFormSearchFrontier form([](const FormInput&, std::string&) -> int { throw std::runtime_error("boom"); });
    const RunOutcome outcome = form.OnClickRun();
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.message, "boom");
  }
}

// The front end's poll reaches the search; a search it stopped leaves neither working
// run-settings file and no message box text, a completed one its summary.
TEST_F(FormRun, StoppedSearchRemovesTheWorkingSettingsCompletedOneGivesItsSummary) {
  int polls = 0;
  // Plays a search that asks the poll once. It never removes the working files itself, so their
  // absence after the run shows that the handler did it.
  const auto search = [&](const FormInput& in, std::string&) {
    std::string copy_message;  // the search puts the pair in place, as the real one does
    EXPECT_EQ(put_settings_in_place(in.settings, copy_message), 1) << copy_message;
    EXPECT_TRUE(fs::exists("zor_runfirstAMO.zrs"));
    SearchProgress progress;
    progress.stage = SearchProgress::annealing;
    // The poll may be unset, as in the second run below, and is therefore tested before the call.
    // A true result asks the search to stop.
    if (in.control->poll && in.control->poll(progress)) {
      // This flag sets a stopped search apart from a failed one, since both return 0; the outcome
      // then has cancelled set and its own message.
      in.control->cancelled = true;
      return 0;
    }
    in.control->best_fct = 0.25;
    // Names within a group are joined by a space in the summary, and the groups are numbered from
    // 0 in the order given here.
    in.control->groups = {{"A", "B(1)"}, {"C"}};
    return 1;
  };
  TFormSearchFrontier form(search);
  form.set_poll([&](const SearchProgress& p) {
    ++polls;
    return p.stage == SearchProgress::annealing;
  });
  const RunOutcome stopped = form.OnClickRun();
  EXPECT_EQ(polls, 1);
  EXPECT_TRUE(stopped.cancelled);
  EXPECT_FALSE(stopped.ok);
  EXPECT_EQ(stopped.message, "The search was cancelled.");
  for (const char* name : {"zor_runfirstAMO.zrs", "zor_runfinalAMO.zrs"}) EXPECT_FALSE(fs::exists(name)) << name;
  EXPECT_EQ(read_file("zor_runfirstAMO_DNA.zrs"), "first DNA");
  EXPECT_EQ(read_file("test_frontgen.geo"), "1\tA\t0\t0\t1\n");

  // The same form runs again without a poll, so the second outcome also shows that nothing of the
  // cancelled run is left over.
  form.set_poll(nullptr);
  const RunOutcome completed = form.OnClickRun();
  EXPECT_TRUE(completed.ok);
  EXPECT_FALSE(completed.cancelled);
  EXPECT_EQ(completed.summary, "Best F_CT: 0.25\nGroup 0: A B(1)\nGroup 1: C\n");
}

TEST(FormLayout, DefaultsAndItemLists) {
  TFormSearchFrontier form([](const FormInput&, std::string&) { return 1; });
  EXPECT_EQ(form.text(form_layout::kGenericFileName), "test_frontgen");
  EXPECT_EQ(form.text(form_layout::kNbGroups), "2");
  EXPECT_EQ(form.text(form_layout::kNbInitCond), "1");
  EXPECT_EQ(form.text(form_layout::kMolDist), "Pairwise difference (DNA)");
  const std::vector<std::string>& groups = form_layout::items(form_layout::kNbGroups);
  ASSERT_EQ(groups.size(), 19u);
  // The list starts at 2 groups, so the entry for k stands at index k - 2, up to 20 at index 18.
  for (int k = 2; k <= 20; ++k) EXPECT_EQ(groups[k - 2], std::to_string(k));
  EXPECT_EQ(form_layout::items(form_layout::kMolDist),
            (std::vector<std::string>{"Pairwise difference (DNA)", "Sum of squared size difference (microsat)"}));
  // An empty list marks a field that offers no choices and takes free text.
  EXPECT_TRUE(form_layout::items(form_layout::kGenericFileName).empty());
  EXPECT_TRUE(form_layout::items(form_layout::kNbInitCond).empty());
}

TEST_F(FormRun, TerminalKeepsValuesOnEmptyLinesAndEndOfInput) {
  struct Case {
    std::string input;
    std::string name;
    int groups, processes;
    SettingsPair pair;
  };
  // The lines answer the prompts in the order name, groups, initial conditions, distance. An empty
  // line, with or without a carriage return, keeps the value, and so does each prompt after the
  // input has ended. A fifth line is ignored, and the distance may be given by its number with
  // blanks around it.
  const Case cases[] = {
      {"", "test_frontgen", 2, 1, SettingsPair::dna},              // end of input at once
      {"\n\n\n\n", "test_frontgen", 2, 1, SettingsPair::dna},      // four empty lines
      {"\r\n\r\n", "test_frontgen", 2, 1, SettingsPair::dna},      // empty CR LF lines
      {"\n4", "test_frontgen", 4, 1, SettingsPair::dna},           // last line without a line end
      {"\n3.9\n\nSum of squared size difference (microsat)\n", "test_frontgen", 3, 1, SettingsPair::microsat},
      {"test_frontgen\n5\n7\nPairwise difference (DNA)\nextra\n", "test_frontgen", 5, 7, SettingsPair::dna},
      {"\n\n\n2\n", "test_frontgen", 2, 1, SettingsPair::microsat},  // the distance by its number
      {"\n\n\n 1 \n", "test_frontgen", 2, 1, SettingsPair::dna},
  };
  for (const Case& c : cases) {
    TFormSearchFrontier form = make_form();
    std::istringstream in(c.input);
    std::ostringstream out;
    seen.reset();
    // The return value is the exit status: 0 after a successful run, 1 when the run was refused,
    // as the next test shows.
    EXPECT_EQ(run_terminal_form(form, in, out), 0) << out.str();
    ASSERT_TRUE(seen) << c.input;
    EXPECT_EQ(seen->generic_file_name, c.name);
    EXPECT_EQ(seen->nb_groups, c.groups) << c.input;
    EXPECT_EQ(seen->nb_init_cond, c.processes) << c.input;
    EXPECT_EQ(seen->settings, c.pair) << c.input;
  }
}

TEST_F(FormRun, TerminalShowsLabelsWithValuesAndTheMessage) {
  // With other.geo present and no other.zrp, the run passes the first file check and is refused at
  // the second, which gives the message expected below.
  fs::copy_file("test_frontgen.geo", "other.geo");
  TFormSearchFrontier form = make_form();
  std::istringstream in("other\n");
  std::ostringstream out;
  EXPECT_EQ(run_terminal_form(form, in, out), 1);
  const std::string text = out.str();
  // Each text is looked for on its own, so the test fixes the wording and the shown defaults but
  // not the order of the output.
  for (const char* expected :
       {"Defining the genetic structure of populations\n",
        "Warning ! Order of samples must be the same in the input files !\n",
        "Warning ! Samples must have different geographical coordinates !\n",
        "Generic name of input files: [test_frontgen] ", "Number of groups: [2] ", "Number of initial conditions: [1] ",
        "Molecular distance: [Pairwise difference (DNA)] ", "2 | 3 | 4", "| 20)",
        "Pairwise difference (DNA) | Sum of squared size difference (microsat)",
        "(or its number: 1 for Pairwise difference (DNA), 2 for Sum of squared size difference (microsat))\n",
        "The genetic project file \"other.zrp\" is missing.\n"}) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n---\n" << text;
  }
  // The form asked all its questions, yet the refusal came before the search was called.
  EXPECT_FALSE(seen);
}

}  // namespace
