// What the built runner says about every socket: the failure each one had, or what stopped the
// job for it, on its line and in the report.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "JobImage.h"
#include "tools/Nandjob.h"

namespace fs = std::filesystem;

namespace {

// Runs nandjob on a small image and checks that its exit code, its printed line for a socket and
// its JSON report agree. The fixture keeps image, devices and report under one folder, and
// Nandjob() puts those paths before the arguments a test gives. The parameterized cases make one
// socket fail while the other three pass; the plain tests cover a stop that leaves all four
// unfinished, and factory marks read back from the device files. Report() reads what the run
// wrote, so it has to be called after Nandjob().
class NandjobOutcome : public nandjob::FolderTest {
 protected:
  // The base SetUp runs first because the paths are built on its folder. A fatal failure here
  // keeps the test body from running.
  void SetUp() override {
    nandjob::FolderTest::SetUp();
    image = dir + "/image.raw";
    report = dir + "/report.json";
    ASSERT_TRUE(jobimage::WriteFile(image, jobimage::Image(2)));
  }
  // The common flags go in front, so a single-valued flag repeated by a test comes later and wins.
  // No --sockets is given, so the job takes all four.
  nandjob::Outcome Nandjob(std::vector<std::string> args) {
    args.insert(args.begin(), {"--quiet", "--devices", dir + "/devices", "--image", image, "--report", report});
    return nandjob::Run(args);
  }
  // The stream is a temporary that closes at the end of its statement, so the text is on disk
  // before the path is returned.
  std::string Write(const std::string& name, const std::string& text) {
    std::ofstream(dir + "/" + name) << text;
    return dir + "/" + name;
  }
  // A report that cannot be opened gives null JSON instead of a parse error.
  nlohmann::json Report() {
    std::ifstream in(report);
    return in ? nlohmann::json::parse(in) : nlohmann::json();
  }

  std::string image, report;
};

// One injected fault and its expected trace: socket counts from 1, op is the operation number in
// the report, and line is the whole summary line without its newline.
struct FailCase {
  const char* name;
  std::vector<std::string> args;
  int socket;
  int op;
  const char* line;
};

class NandjobFailure : public NandjobOutcome, public ::testing::WithParamInterface<FailCase> {};

}  // namespace

TEST_P(NandjobFailure, LineAndReportNameTheFailure) {
  const FailCase& c = GetParam();
  const nandjob::Outcome o = Nandjob(c.args);
  EXPECT_EQ(o.exit_code, 1) << o.err;
  // The added newline pins the end of the line, so an expected "page 3" cannot match "page 30".
  EXPECT_NE(o.out.find(std::string(c.line) + "\n"), std::string::npos) << o.out;
  const nlohmann::json j = Report();
  ASSERT_EQ(j["sockets"].size(), 4u);
  for (int s = 1; s <= 4; ++s) {
    const nlohmann::json& k = j["sockets"][size_t(s - 1)];
    if (s == c.socket) {
      EXPECT_EQ(k["passed"], false);
      EXPECT_EQ(k["failed_op"], c.op);
      // A socket with a failure of its own has no stopped_by; the report fills that in only for an
      // enabled socket that neither passed nor failed.
      EXPECT_TRUE(k["stopped_by"].is_null());
    } else {
      EXPECT_EQ(k["passed"], true) << "Skt" << s;
      EXPECT_TRUE(k["failed_op"].is_null()) << "Skt" << s;
    }
  }
}

// The same flip serves two cases. With the default operations the blank check meets it first, as
// operation 1, so the verify case leaves blankcheck out of --ops to let the fault reach operation
// 5.
INSTANTIATE_TEST_SUITE_P(
    Cases, NandjobFailure,
    ::testing::Values(
        FailCase{"id_check", {"--id", "2:20DA"}, 2, 0, "Skt2: FAIL in ID check (operation 0) at block 0 page 0"},
        FailCase{"id_check_0x", {"--id", "2:0x20DA"}, 2, 0, "Skt2: FAIL in ID check (operation 0) at block 0 page 0"},
        FailCase{"erase", {"--fail-erase", "1:5"}, 1, 2, "Skt1: FAIL in erase (operation 2) at block 5 page 0"},
        FailCase{"program", {"--fail-program", "3:1:4"}, 3, 3, "Skt3: FAIL in program (operation 3) at block 1 page 4"},
        // A flipped bit reads as programmed to the blank check, as an error to verify.
        FailCase{"blank_check", {"--flip", "4:1:3:100:0x01"}, 4, 1, "Skt4: FAIL in blank check (operation 1) at block 1 page 3"},
        FailCase{"verify", {"--flip", "4:1:3:100:0x01", "--ops", "erase,program,verify"}, 4, 5,
                 "Skt4: FAIL in verify (operation 5) at block 1 page 3"},
        FailCase{"bad_block_check",
                 {"--scheme", "0xf8", "--param", "MON: Number of Reserved blocks=2", "--param", "Spare area=1", "--bad",
                  "3:1,2,3"},
                 3, 6, "Skt3: FAIL in read or bad-block check (operation 6) at block 0 page 0"}),
    [](const ::testing::TestParamInfo<FailCase>& i) { return std::string(i.param.name); });

TEST_F(NandjobOutcome, AJobStoppedByAnErrorSaysWhyOnEverySocket) {
  // Spare bytes that read as a factory mark: the engine refuses the page while programming.
  ASSERT_TRUE(jobimage::WriteFile(image, std::vector<uint8_t>(jobimage::kBlockBytes, 0x5A)));
  const nandjob::Outcome o = Nandjob({});
  EXPECT_EQ(o.exit_code, 1) << o.err;
  const nlohmann::json j = Report();
  // Points into j, so j has to outlive it; it stays null when no program operation was reported,
  // which the assertion below catches before it is followed.
  const nlohmann::json* program = nullptr;
  for (const auto& op : j["operations"])
    if (op["op"] == "program") program = &op;
  ASSERT_NE(program, nullptr);
  ASSERT_FALSE((*program)["error"].is_null());
  EXPECT_EQ((*program)["error"]["log_before"], "Datafile has invalid bad block mark: blk=0, page=0");
  std::string message = (*program)["error"]["message"];
  while (!message.empty() && message.back() == '\n') message.pop_back();  // the line as posted
  ASSERT_FALSE(message.empty());
  // The bare text is explained by the line the engine posted just before it.
  const std::string before = "Datafile has invalid bad block mark: blk=0, page=0";
  // Built once because the same wording must appear on standard error and inside each socket's
  // FAIL line.
  const std::string reason = "program: error 553: " + message + "; the event log before it: \"" + before + "\"";
  EXPECT_NE(o.err.find(reason + "\n"), std::string::npos) << "quiet: the error goes to standard error\n" << o.err;
  for (int s = 1; s <= 4; ++s) {
    EXPECT_NE(o.out.find("Skt" + std::to_string(s) + ": FAIL (the job stopped in " + reason + ")\n"), std::string::npos)
        << o.out;
    const nlohmann::json& k = j["sockets"][size_t(s - 1)];
    // The job stopped, but no socket failed by itself, so failed_op is null and stopped_by carries
    // the cause.
    EXPECT_TRUE(k["failed_op"].is_null());
    EXPECT_EQ(k["stopped_by"]["op"], "program");
    EXPECT_EQ(k["stopped_by"]["code"], 553);
    EXPECT_EQ(k["stopped_by"]["message"], (*program)["error"]["message"]);
    EXPECT_EQ(k["stopped_by"]["log_before"], before);
  }
}

// A scheme whose mark table reads only spare byte 5 ignores the part's own marks: a target's mark
// written where it looks makes the block bad, on that socket alone, and survives the erase.
TEST_F(NandjobOutcome, TargetMarksGiveBadBlocksWhereTheSchemeLooks) {
  const std::string devices = dir + "/devices";
  // One mark comes by flag and one by job file, and both must land on socket 2, since marks add
  // up. 2:1:0:2053:00 is socket 2, block 1, page 0, byte 2053, which is spare byte 5 because 2048
  // data bytes come first.
  const nandjob::Outcome o =
      Nandjob({"--scheme", "0x96", "--param", "Check BB Marker In DataFile=0", "--mark", "2:1:0:2053:00", "--job",
               Write("marks.json", R"({"mark": ["2:1:1:2053:00"]})")});
  EXPECT_EQ(o.exit_code, 0) << o.err << o.out;
  const nlohmann::json j = Report();
  // Index 1 is socket 2; index 2, socket 3, had no mark and must list no bad block.
  EXPECT_EQ(j["sockets"][1]["bad_blocks"], nlohmann::json::array({1})) << j["sockets"][1];
  EXPECT_EQ(j["sockets"][2]["bad_blocks"], nlohmann::json::array());
  std::ifstream dev(devices + "/socket2.nand", std::ios::binary);
  std::vector<char> page(2112);
  for (int p = 0; p < 2; ++p) {
    // Block 1 starts at page 64, so its page 0 lies at byte 64 * 2112 = 135168.
    dev.seekg(std::streamoff((64 + p) * 2112));
    ASSERT_TRUE(dev.read(page.data(), 2112));
    EXPECT_EQ(uint8_t(page[2053]), 0x00) << "page " << p;
    EXPECT_EQ(uint8_t(page[2048]), 0xFF) << "page " << p;
  }
  // Image block 1 went to device block 2 on socket 2.
  std::ifstream img(image, std::ios::binary);
  std::vector<char> want(2112), got(2112);
  // Page 64 of the image is compared with page 128 of the device, the first pages of blocks 1 and
  // 2: the bad block 1 was skipped.
  img.seekg(64 * 2112);
  ASSERT_TRUE(img.read(want.data(), 2112));
  dev.seekg(128 * 2112);
  ASSERT_TRUE(dev.read(got.data(), 2112));
  EXPECT_EQ(want, got);
}

TEST_F(NandjobOutcome, VersionNamesTheProgram) {
  const nandjob::Outcome o = nandjob::Run({"--version"});
  EXPECT_EQ(o.exit_code, 0);
  EXPECT_EQ(o.out.rfind("nandjob ", 0), 0u) << o.out;
  // The bare text is 9 characters, so a longer output shows that a version follows the name.
  EXPECT_GT(o.out.size(), std::string("nandjob \n").size());
}
