#include "demo/capture_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace demo {
namespace {

namespace fs = std::filesystem;

/// A folder of its own for each test, gone afterwards.
class CaptureFolder : public testing::Test {
 protected:
  CaptureFolder()
      : folder_(fs::temp_directory_path() /
                ("capture_folder_" +
                 std::string(testing::UnitTest::GetInstance()->current_test_info()->name()))) {
    fs::remove_all(folder_);
  }
  ~CaptureFolder() override { fs::remove_all(folder_); }

  void Touch(const std::string& name) {
    fs::create_directories((folder_ / name).parent_path());
    std::ofstream(folder_ / name).put('\n');
  }

  fs::path folder_;
};

// The shots that enrol a palm are its first ones: 10.pgm must not come before 2.pgm.
TEST_F(CaptureFolder, TakesShotsWithNumbersByValue) {
  const std::vector<std::string> expected = {
      "p/1.pgm",       "p/02.pgm",     "p/2.pgm",
      "p/10.pgm",      "p/0100.pgm",   "p/123456789012345678901234567890.pgm",
      "p/shot9.pgm",   "p/shot10.pgm", "p/shot10a.pgm",
      "p/shot10b.pgm", "p/x.pgm"};
  for (auto name = expected.rbegin(); name != expected.rend(); ++name) Touch(*name);
  Touch("p/notes.txt");

  const std::vector<PalmFiles> palms = ListPalms(folder_);
  ASSERT_EQ(palms.size(), 1U);
  EXPECT_EQ(palms.front().shots, expected);
}

}  // namespace
}  // namespace demo
