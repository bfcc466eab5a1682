// The whole tree on the sample machine, as a user runs it: the velnaro
// program with no prefix named loads the core module, which hosts VELNARO,
// which hosts QZSAMPLE; the machine comes out as the sample describes it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "tests/sample/sample_files.h"
#include "tests/support/temp_prefix.h"

namespace velnaro {
namespace {

namespace fs = std::filesystem;

using test::FilesBelow;
using test::kSample;
const fs::path kProgram = fs::path(VELNARO_BIN_DIR) / "velnaro";

std::string ReadFile(const fs::path& path) {
  return test::ReadHostFile(path.string());
}

std::string Quoted(const std::string& text) {
  return "'" + text + "'";
}

class SampleTree : public ::testing::Test {
 protected:
  // Runs the program on the default prefix (whatever the environment names)
  // with its log in the scratch folder; its exit status and output.
  int Velnaro(const std::string& arguments, std::string* out) {
    fs::path capture = fs::path(scratch_.root()) / "output.txt";
    std::string command = "env -u VELNARO_PREFIX " + Quoted(kProgram.string()) + " --log " +
                          Quoted(log_.string()) + " " + arguments + " >" +
                          Quoted(capture.string()) + " 2>&1";
    int status = std::system(command.c_str());
    *out = ReadFile(capture);
    return status;
  }

  test::TempPrefix scratch_;
  fs::path log_ = fs::path(scratch_.root()) / "velnaro.log";
};

TEST_F(SampleTree, IdentifiesTheSampleMachineAndLeavesItsFilesAlone) {
  const std::map<std::string, std::string> before = FilesBelow(kSample);
  std::string out;
  ASSERT_EQ(Velnaro("identify --json", &out), 0) << out;
  for (const char* expected : {
           "\"prefix\":\"" VELNARO_SOURCE_DIR "/machines/sample\"",
           // "オルヴァンタ ノートパソコン QZ-7K41", from code page 932
           "\"name\":\"\xE3\x82\xAA\xE3\x83\xAB\xE3\x83\xB4\xE3\x82\xA1\xE3\x83\xB3\xE3\x82\xBF "
           "\xE3\x83\x8E\xE3\x83\xBC\xE3\x83\x88\xE3\x83\x91\xE3\x82\xBD\xE3\x82\xB3\xE3\x83\xB3 "
           "QZ-7K41\"",
           "\"id\":\"QZ-7K41\"",
           "\"serial\":\"7K41JA0061523\"",
           // firmware record, OEM structure, machine-ID flag
           "\"capability\":{\"value\":7,",
           "\"qbe\":{\"byte\":3,\"word\":261,\"dword\":537265173,\"text\":\"QZ41R105\"}",
       }) {
    EXPECT_NE(out.find(expected), std::string::npos) << "missing " << expected << " in " << out;
  }
  // The embedded default is read-only: no log, no registry write-back.
  EXPECT_TRUE(FilesBelow(kSample) == before) << "running the tree changed machines/sample/";
}

TEST_F(SampleTree, HostsTheChildModuleBelowVelnaro) {
  std::string out;
  ASSERT_EQ(Velnaro("tree", &out), 0) << out;
  EXPECT_NE(
      out.find("\"\" > \"QKCMCORE\" > \"VELNARO\" > \"QZSAMPLE\" > \"VELNARO\" > \"QKCMCORE\""),
      std::string::npos)
      << out;
  // The child's own line, sent up through VELNARO and written by the core.
  const std::string log = ReadFile(log_);
  EXPECT_NE(log.find("[QZSAMPLE],"), std::string::npos) << log;
  EXPECT_NE(log.find(",QZSAMPLE:Sample child module initialised (no children of its own)\r\n"),
            std::string::npos);
  EXPECT_NE(log.find("CT:Set Success"), std::string::npos);
}

}  // namespace
}  // namespace velnaro
