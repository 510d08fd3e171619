/*
 * Reads sample names out of project files and compares two name lists, the reader through its
 * return value (1 when read, 0 when the file is absent) and its output list, the comparison
 * through the exact text it returns.
 */
#include "gui/project_samples.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

using Names = std::vector<std::string>;

TEST(ProjectSamples, NamesInTheProjectsOrder) {
  Names names;
  ASSERT_EQ(read_project_sample_names(testsupport::fixture("gui/standin/test_frontgen.zrp").string(), names), 1);
  EXPECT_EQ(names, (Names{"pop1", "pop2", "pop3", "pop4", "pop5", "pop6", "pop7", "pop8", "pop9"}));

  testsupport::TempDir dir;
  testsupport::write_file("blanks.zrp",
                          "[Profile]\n NbSamples=2\n DataType=STANDARD\n GenotypicData=0\n[Data]\n[[Samples]]\n"
                          " SampleName=\"North shore\"\n SampleSize=1\n SampleData={\n a 1 A\n }\n"
                          " SampleName=\"b\"\n SampleSize=1\n SampleData={\n b 1 B\n }\n");
  // The file was written in lower case and is asked for in capitals, so on a case-sensitive file
  // system the reader itself has to ignore case.
  ASSERT_EQ(read_project_sample_names("BLANKS.zrp", names), 1);
  // The list still held nine names from the first read, so equality with two shows that it is
  // replaced, not extended. The quotes are gone and the inner blank is kept.
  EXPECT_EQ(names, (Names{"North shore", "b"}));
  EXPECT_EQ(read_project_sample_names("absent.zrp", names), 0);
}

TEST(ProjectSamples, FirstDisagreementIsNamed) {
  const std::string head = "The .geo file must list the project's samples, each once and in the project's order: ";
  struct Case {
    const char* what;
    // Positions count from 1. The bracketed note appears when a name is absent from the other
    // list, so "swapped" has none. In "case" both "A" and "a" lack a partner, and the .geo name is
    // the one reported.
    Names geo, project;
    std::string message;
  } cases[] = {
      {"same", {"a", "b", "c"}, {"a", "b", "c"}, ""},
      {"swapped", {"a", "c", "b"}, {"a", "b", "c"},
       head + "at position 2, \"g.geo\" has \"c\" and \"g.zrp\" has \"b\"."},
      {"left out", {"a", "c"}, {"a", "b", "c"},
       head + "at position 2, \"g.geo\" has \"c\" and \"g.zrp\" has \"b\" (\"b\" is missing from the .geo file)."},
      {"last left out", {"a", "b"}, {"a", "b", "c"},
       head + "at position 3, \"g.geo\" has no population and \"g.zrp\" has \"c\" (\"c\" is missing from the .geo file)."},
      {"one more", {"a", "b", "c", "d"}, {"a", "b", "c"},
       head + "at position 4, \"g.geo\" has \"d\" and \"g.zrp\" has no sample (\"d\" is no sample of the project)."},
      {"twice", {"a", "b", "b"}, {"a", "b", "c"},
       head + "at position 3, \"g.geo\" has \"b\" and \"g.zrp\" has \"c\" (\"c\" is missing from the .geo file)."},
      {"case", {"A", "b"}, {"a", "b"},
       head + "at position 1, \"g.geo\" has \"A\" and \"g.zrp\" has \"a\" (\"A\" is no sample of the project)."},
  };
  for (const Case& c : cases) EXPECT_EQ(sample_order_mismatch(c.geo, c.project, "g.geo", "g.zrp"), c.message) << c.what;
}

}  // namespace
