/*
 * Exercises file lookup, copying, deletion and whole-file writing on real files in a temporary
 * folder. Names are mostly given in another case than the one on disk, so each operation is also a
 * test of name resolution. The failure cases then look at the disk again, to see that old content
 * survived and that nothing new was left behind.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/files.h"
#include "tests/support/test_support.h"

namespace {

using testsupport::read_file;
using testsupport::write_file;
namespace fs = std::filesystem;

// The tests use relative names, so they rely on dir making its folder the current one before the
// test body runs.
class Files : public ::testing::Test {
protected:
  testsupport::TempDir dir;
};

TEST_F(Files, NamesResolveWithoutRegardToCase) {
  write_file("DM_Out.mat", "m");
  fs::create_directory("sub");
  write_file("sub/Data.TXT", "d");
  const std::pair<const char*, const char*> cases[] = {
      {"DM_Out.mat", "DM_Out.mat"}, {"DM_out.mat", "DM_Out.mat"}, {"dm_out.MAT", "DM_Out.mat"},
      {"sub/data.txt", "sub/Data.TXT"}, {"other.mat", "other.mat"}, {"DM_Out.ma", "DM_Out.ma"}, {"", ""},
  };
  for (const auto& [name, resolved] : cases) EXPECT_EQ(platform::resolve_name(name), resolved) << name;
  EXPECT_TRUE(platform::file_exists("dm_out.mat"));
  EXPECT_FALSE(platform::file_exists("nothing"));
  std::ifstream in;
  // Either spelling may open: the folder part need not resolve in another case, but the file part
  // must. A failed first try must leave the stream fit for the second.
  ASSERT_TRUE(platform::open_for_reading(in, "SUB/DATA.txt") || platform::open_for_reading(in, "sub/DATA.txt"));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "d");
}

TEST_F(Files, CopyOverwrites) {
  write_file("template.zrs", "new");
  write_file("Zor_Run.zrs", "old content");
  EXPECT_TRUE(platform::copy_file_overwrite("TEMPLATE.zrs", "zor_run.zrs"));
  EXPECT_EQ(read_file("Zor_Run.zrs"), "new");
  // Where the file system itself ignores case both names exist, so only a second, separate file
  // counts as a failure.
  EXPECT_FALSE(fs::exists("zor_run.zrs") && !fs::equivalent("zor_run.zrs", "Zor_Run.zrs"));
  EXPECT_TRUE(platform::copy_file_overwrite("template.zrs", "fresh.zrs"));
  EXPECT_EQ(read_file("fresh.zrs"), "new");
  // one file under two names is no copy
  EXPECT_FALSE(platform::copy_file_overwrite("template.zrs", "template.zrs"));
  EXPECT_FALSE(platform::copy_file_overwrite("Template.ZRS", "template.zrs"));
  EXPECT_FALSE(platform::copy_file_overwrite("template.zrs", "TEMPLATE.zrs"));
  // Opening the target for writing would have emptied the source if the two names had not been
  // recognised as one file.
  EXPECT_EQ(read_file("template.zrs"), "new");
  EXPECT_FALSE(platform::copy_file_overwrite("absent.zrs", "x.zrs"));
  EXPECT_FALSE(fs::exists("x.zrs"));
}

TEST_F(Files, DeleteOfAMissingFileIsNoError) {
  write_file("com_finish2.txt", "");
  EXPECT_TRUE(platform::delete_file("COM_finish2.txt"));
  EXPECT_FALSE(fs::exists("com_finish2.txt"));
  EXPECT_TRUE(platform::delete_file("com_finish2.txt"));
  EXPECT_TRUE(platform::delete_file("no/such/dir/file"));
}

TEST_F(Files, AFileWrittenWholeIsCompleteOrAbsent) {
  EXPECT_TRUE(platform::write_file_whole("SSDWP.txt", "1\n2\n"));
  EXPECT_EQ(read_file("SSDWP.txt"), "1\n2\n");
  EXPECT_FALSE(fs::exists("SSDWP.txt.tmp"));

  // A failed write (a full disk) keeps what was there and leaves nothing beside it.
  if (fs::exists("/dev/full")) {
    // Writes to /dev/full fail for lack of space, so a link under the temporary name brings about
    // a full disk.
    fs::create_symlink("/dev/full", "SSDWP.txt.tmp");
    EXPECT_FALSE(platform::write_file_whole("SSDWP.txt", "3\n"));
    EXPECT_EQ(read_file("SSDWP.txt"), "1\n2\n");
    EXPECT_FALSE(fs::exists(fs::symlink_status("SSDWP.txt.tmp")));
  }

  // A temporary name that cannot be created is a failure and is not removed.
  fs::create_directory("taken.txt.tmp");
  // The directory made above occupies the temporary name, so no file can be opened there.
  EXPECT_FALSE(platform::write_file_whole("taken.txt", "x"));
  EXPECT_FALSE(fs::exists("taken.txt"));
  EXPECT_TRUE(fs::is_directory("taken.txt.tmp"));
}

}  // namespace
