/*
 * Runs the results browser on small result files in a temporary directory and compares the HTML
 * pages it writes there with expected text. main_run turns one .zrf file into a main frame page, a
 * run list and, for a complete run, a contents page with linked pages for samples, haplotype
 * sharing and genetic structure; the tests read these back by name. Links are checked as literal
 * text, by a separate Python script and, where it is installed, through Chromium. Further tests
 * cover the file name helpers and the start of a viewer program.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/run/results_browser.h"
#include "platform/process.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;
using testsupport::read_file;

namespace {

fs::path browser_fixture(const std::string& name) { return testsupport::fixture("core/browser/" + name); }

bool holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Runs the independent page checker; its output (one line per link) or its problems.
int check_pages(const fs::path& dir, const std::string& main_page, std::string& report) {
  const fs::path out = dir / "check.out";
  // The paths stand in single quotes for the shell, so neither may contain one. Standard error
  // goes to the same file, so report holds the reasons when the script fails.
  const std::string cmd = "/usr/bin/python3 '" + browser_fixture("check_pages.py").string() + "' '" +
                          dir.string() + "' '" + main_page + "' > '" + out.string() + "' 2>&1";
  const int rc = std::system(cmd.c_str());
  report = read_file(out);
  return rc;
}

// Compared byte for byte, so tabs and blank lines count. ContFrame and ResFrame are the names that
// the links in the other pages use as targets.
const std::string kMainPage =
    "<HTML>\n<HEAD>\n<TITLE>Zorvan Results Explorer ver 1.1b\n</TITLE>\n</HEAD>\n"
    "<!-- File generated from file \"proj_AMO.zrf\"-->\n"
    "<FRAMESET ROWS=60,* FRAMEBORDER=1 FRAMESPACING=1>\n"
    "\t<FRAME SRC=runframe.htm NAME=RunFrame SCROLLING=AUTO>\n"
    "\t<FRAMESET COLS=140,* FRAMEBORDER=1 FRAMESPACING=1>\n"
    "\t<FRAME SRC=open_str.htm NAME=ContFrame SCROLLING=AUTO>\n"
    "\t\t<FRAME SRC=open_res.htm NAME=ResFrame SCROLLING=AUTO>\n"
    "\t</FRAMESET>\n\n"
    "\t<NOFRAMES>\n<BODY BGCOLOR=#F6F6F6>\n"
    "\t\t<H2>Sorry, but you need a frame-enabled browser to use the Beautifier</H2>\n"
    "</BODY>\n\t</NOFRAMES>\n</FRAMESET>\n</HTML>\n";

// A result file with two runs of which one is incomplete, together with what must appear in the
// pages and what must not.
struct TwoRunCase {
  const char* fixture;
  int kept_number;         // the complete run
  const char* kept_time;
  const char* dropped;     // a sample of the incomplete run
};

class ResultsBrowserTwoRuns : public ::testing::TestWithParam<TwoRunCase> {};

TEST_P(ResultsBrowserTwoRuns, PagesOfTheCompleteRunOnlyLinkedWithAnchors) {
  const TwoRunCase& c = GetParam();
  testsupport::TempDir dir;
  fs::copy_file(browser_fixture(c.fixture), dir.path() / "proj_AMO.zrf");
  ASSERT_EQ(run_section::main_run("proj_AMO.zrf", nullptr, nullptr), 1);

  EXPECT_EQ(read_file("proj_AMO.htm"), kMainPage);

  const std::string runs = read_file("runframe.htm");
  EXPECT_TRUE(holds(runs, "<TITLE>Runs\n</TITLE>"));
  // The number in a page name counts the kept runs from 0 and is not the run's own number: for
  // incomplete_first.zrf run 2 is kept, yet its page is run0st.htm.
  EXPECT_TRUE(holds(runs, "<TD ALIGN=LEFT><A HREF=\"run0st.htm\" TARGET=\"ContFrame\">RUN #" +
                              std::to_string(c.kept_number) + "</A><BR>(" + c.kept_time + ")</TD>"))
      << runs;
  EXPECT_EQ(runs.find("RUN #", runs.find("RUN #") + 1), std::string::npos) << "one run only";
  EXPECT_FALSE(fs::exists("run1st.htm"));

  const std::string toc = read_file("run0st.htm");
  const std::string a_name = "pop <i>1</i> & \"A\"";
  // The name b'2 x becomes sample_b%272x in the link: the space is dropped and the quote is
  // percent-encoded. The visible text keeps the space and uses HTML entities instead. The link
  // must lead to the anchor checked in run0rs.htm below.
  EXPECT_TRUE(holds(toc, "<B>Run #" + std::to_string(c.kept_number) + "</B><BR>\n(" + c.kept_time +
                             ")<BR><BR>\n<B>Inter-population level</B><BR>\n"
                             "&nbsp;&nbsp;<A HREF=\"run0hs.htm\" TARGET=\"ResFrame\">Haplotype sharing</A><BR>\n"
                             "&nbsp;&nbsp;<A HREF=\"run0gs.htm\" TARGET=\"ResFrame\">Genetic structure</A><BR>\n"
                             "<B>Intra-population level</B><BR>\n"
                             "&nbsp;&nbsp;<A HREF=\"run0rs.htm#sample_pop%3Ci%3E1%3C%2Fi%3E%26%22A%22\" "
                             "TARGET=\"ResFrame\">pop &lt;i&gt;1&lt;/i&gt; &amp; &quot;A&quot;</A><BR>\n"
                             "&nbsp;&nbsp;<A HREF=\"run0rs.htm#sample_b%272x\" TARGET=\"ResFrame\">"
                             "b&#39;2 x</A><BR>\n"))
      << toc;
  EXPECT_FALSE(holds(toc, c.dropped));

  const std::string samples = read_file("run0rs.htm");
  // The anchor name is escaped as HTML, not percent-encoded like the link. A browser decodes both,
  // so they meet at the same text; changing how spaces are dropped on one side alone would break
  // the jump.
  EXPECT_TRUE(holds(samples, "<B>SAMPLES SECTION</B><BR>\n<PRE>\n"
                             "<A NAME=\"sample_pop&lt;i&gt;1&lt;/i&gt;&amp;&quot;A&quot;\">&nbsp;</A>\n"
                             "== Sample : \tpop &lt;i&gt;1&lt;/i&gt; &amp; &quot;A&quot;\n"))
      << samples;
  EXPECT_TRUE(holds(samples, "<A NAME=\"sample_b&#39;2x\">&nbsp;</A>\n== Sample : \tb&#39;2 x\n"));
  EXPECT_TRUE(holds(samples, "Gene diversity : 0.5 &lt; 1\n"));
  EXPECT_TRUE(holds(samples, "</PRE>\n</HTML>\n"));
  EXPECT_FALSE(holds(samples, "END OF RUN"));
  EXPECT_FALSE(holds(samples, "RUN NUMBER"));
  EXPECT_FALSE(holds(samples, c.dropped));

  const std::string sharing = read_file("run0hs.htm");
  EXPECT_TRUE(holds(sharing, " Population: pop &lt;i&gt;1&lt;/i&gt; &amp; &quot;A&quot;\n"));
  EXPECT_FALSE(holds(sharing, "Table of the Haplotype")) << "the table's title line is not copied";
  EXPECT_TRUE(holds(sharing, "h2               5        3   \n"));
  // Neighbouring sections of the result file must not run into each other: the sharing page stops
  // before the structure text, and the structure page holds no samples.
  EXPECT_FALSE(holds(sharing, "GENETIC STRUCTURE"));
  const std::string structure = read_file("run0gs.htm");
  EXPECT_TRUE(holds(structure, "AMOVA: Fst = 0.25 &lt;significant&gt; &amp; done\n"));
  EXPECT_FALSE(holds(structure, "Sample :"));

  // No text of the result file reaches a page unescaped.
  for (const char* page : {"run0st.htm", "run0rs.htm", "run0hs.htm", "run0gs.htm", "runframe.htm"})
    EXPECT_FALSE(holds(read_file(page), "<i>")) << page;

  std::string report;
  EXPECT_EQ(check_pages(dir.path(), "proj_AMO.htm", report), 0) << report;
  // The script reports the link target in its encoded form and the link text decoded, hence %27 on
  // the left and a plain quote on the right.
  EXPECT_TRUE(holds(report, "run0st.htm -> run0rs.htm#sample_b%272x [ResFrame] b'2 x")) << report;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ResultsBrowserTwoRuns,
    ::testing::Values(TwoRunCase{"incomplete_first.zrf", 2, "05/03/2001 at 14:10:00", "old"},
                      TwoRunCase{"incomplete_last.zrf", 1, "06/03/2001 at 09:00:00", "late"}),
    [](const ::testing::TestParamInfo<TwoRunCase>& info) {
      // A parameterized test's name may not contain a dot, so the extension is cut:
      // incomplete_first.zrf gives incomplete_first.
      std::string name = info.param.fixture;
      return name.substr(0, name.find('.'));
    });

TEST(ResultsBrowser, FixedPagesAndEmptyResultFile) {
  testsupport::TempDir dir;
  testsupport::write_file("empty.zrf", "");
  // An empty file is no failure: main_run returns 1 and writes the fixed pages, and the run list
  // keeps its heading without entries.
  ASSERT_EQ(run_section::main_run("empty.zrf", nullptr, nullptr), 1);
  EXPECT_EQ(read_file("open_res.htm"),
            "<HTML>\n<HEAD>\n<TITLE>Opening result frame\n</TITLE>\n</HEAD>\n<CENTER>\n<FONT SIZE=+2><P>\n"
            "Welcome to Zorvan's Results Browser\n</FONT>\n</CENTER>\n\n\n</HTML>\n");
  EXPECT_TRUE(holds(read_file("open_str.htm"), "Please select a run to view"));
  const std::string runs = read_file("runframe.htm");
  EXPECT_TRUE(holds(runs, "<B>Available runs:&nbsp;</B><BR><B>Date:&nbsp;</B>"));
  EXPECT_FALSE(holds(runs, "RUN #"));
  EXPECT_FALSE(fs::exists("run0st.htm"));
  // A result file that cannot be read gives the same empty browser.
  ASSERT_EQ(run_section::main_run("missing.zrf", nullptr, nullptr), 1);
  EXPECT_TRUE(fs::exists("missing.htm"));
}

TEST(ResultsBrowser, NameFunctions) {
  // Only the last dot starts the extension, so proj.v2.zrf becomes proj.v2. The path keeps its
  // trailing backslash, so path followed by no_path gives the full name back.
  struct Case {
    const char* name;
    const char* no_ext;
    const char* path;
    const char* no_path;
    const char* slashes;
  } cases[] = {
      {"C:\\runs\\proj_AMO.zrf", "C:\\runs\\proj_AMO", "C:\\runs\\", "proj_AMO.zrf", "C:/runs/proj_AMO.zrf"},
      {"proj.v2.zrf", "proj.v2", "", "proj.v2.zrf", "proj.v2.zrf"},
      {"results", "results", "", "results", "results"},
      {"", "", "", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(remove_extension(c.name), c.no_ext) << c.name;
    EXPECT_EQ(extract_path(c.name), c.path) << c.name;
    EXPECT_EQ(remove_path(c.name), c.no_path) << c.name;
    EXPECT_EQ(convert_backslash(c.name), c.slashes) << c.name;
  }
  EXPECT_EQ(html_escape("a<b>&\"c'"), "a&lt;b&gt;&amp;&quot;c&#39;");
}

TEST(ResultsBrowser, ViewerGetsTheMainPageAsOneArgument) {
  testsupport::TempDir dir;
  // A result file whose name a shell would split and act on.
  const std::string result = "my run; touch pwned $(x).zrf";
  fs::copy_file(browser_fixture("incomplete_last.zrf"), dir.path() / result);
  const fs::path viewer = dir.path() / "viewer.sh";
  // The script writes one argument per line to args.tmp and renames it at the end. args.txt
  // therefore appears only when complete, and the polling loop below cannot read half of it.
  testsupport::write_file(viewer,
                          "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > args.tmp\nmv args.tmp args.txt\n");
  fs::permissions(viewer, fs::perms::owner_all);
  char option[] = "--new-window";
  ASSERT_EQ(run_section::main_run(result, viewer.c_str(), option), 1);
  // The viewer may still be running when main_run returns, so wait for its file, at most 100 * 50
  // ms = 5 s.
  for (int i = 0; i < 100 && !fs::exists("args.txt"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // Option and page name arrive as two arguments, with the blanks, the semicolon and $(x) intact.
  // A shell acting on the name would have split it and created the file pwned.
  EXPECT_EQ(read_file("args.txt"), "--new-window\nmy run; touch pwned $(x).htm\n");
  EXPECT_FALSE(fs::exists("pwned"));
  EXPECT_TRUE(fs::exists("my run; touch pwned $(x).htm"));

  char none[] = "";
  // A viewer that cannot be started makes main_run return 0, while an empty viewer name counts as
  // success.
  EXPECT_EQ(run_section::main_run(result, (dir.path() / "no_such_viewer").c_str(), none), 0);
  EXPECT_EQ(run_section::main_run(result, "", none), 1);
}

TEST(ResultsBrowser, DefaultViewerIsFoundOnPath) {
  const std::string v = default_viewer();
  if (v.empty()) GTEST_SKIP() << "no viewer on PATH";
  EXPECT_FALSE(platform::find_program(v).empty());
}

// Chromium dumps the DOM of the pages it rendered.
TEST(ResultsBrowser, PagesRenderInHeadlessChromium) {
  const std::string chromium = platform::find_program("chromium");
  if (chromium.empty()) GTEST_SKIP() << "chromium not on PATH";
  testsupport::TempDir dir;
  fs::copy_file(browser_fixture("incomplete_first.zrf"), dir.path() / "proj_AMO.zrf");
  ASSERT_EQ(run_section::main_run("proj_AMO.zrf", nullptr, nullptr), 1);
  // A profile of its own keeps the run independent of the user's Chromium profile.
  fs::create_directory(dir.path() / "profile");
  auto dump = [&](const std::string& page) {
    const fs::path out = dir.path() / (page + ".dom");
    // Chromium does not start its sandbox as root, hence the extra switch for user id 0. Standard
    // error is dropped so that the file holds only the DOM.
    const std::string cmd = "'" + chromium + "' --headless --disable-gpu --no-first-run " +
                            "--disable-background-networking --disable-component-update --disable-sync " +
                            (geteuid() == 0 ? "--no-sandbox " : "") + "--user-data-dir='" +
                            (dir.path() / "profile").string() + "' --dump-dom 'file://" +
                            (dir.path() / page).string() + "' > '" + out.string() + "' 2>/dev/null";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << page;
    return read_file(out);
  };
  const std::string main_dom = dump("proj_AMO.htm");
  // The dump is the parsed tree and not the source: tags written in capitals come back in lower
  // case, with their attributes quoted.
  EXPECT_TRUE(holds(main_dom, "<frameset")) << main_dom;
  EXPECT_TRUE(holds(main_dom, "name=\"ContFrame\"")) << main_dom;
  const std::string toc = dump("run0st.htm");
  EXPECT_TRUE(holds(toc, "href=\"run0rs.htm#sample_pop%3Ci%3E1%3C%2Fi%3E%26%22A%22\"")) << toc;
  // Quotes need no escaping in serialized text, so the entities written for them come back as
  // plain characters, while the angle brackets and the ampersand stay escaped.
  EXPECT_TRUE(holds(toc, "pop &lt;i&gt;1&lt;/i&gt; &amp; \"A\"</a>")) << toc;
  const std::string samples = dump("run0rs.htm");
  EXPECT_TRUE(holds(samples, "<pre>")) << samples;
  EXPECT_FALSE(holds(samples, "<i>")) << "no element made from a sample name";
  EXPECT_TRUE(holds(samples, "== Sample : \tb'2 x")) << samples;
}

}  // namespace
