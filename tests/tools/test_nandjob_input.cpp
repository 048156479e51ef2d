// The job runner refuses a job it cannot run: exit code 2, a message naming what is wrong, and
// no device file touched.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tools/Nandjob.h"

namespace fs = std::filesystem;

namespace {

using nandjob::Outcome;

class NandjobInputTest : public nandjob::FolderTest {
 protected:
  // The base SetUp must run first, as dir is used right after it. The folder is made in advance
  // because fs::is_empty throws on a path that does not exist.
  void SetUp() override {
    nandjob::FolderTest::SetUp();
    devices = dir + "/devices";
    fs::create_directories(devices);
  }
  // The common options go in front, so a case's own arguments stay last. The missing_value case
  // depends on this: its --scheme must be the final word, with nothing after it to be taken as the
  // value.
  Outcome Nandjob(std::vector<std::string> args) {
    args.insert(args.begin(), {"--quiet", "--devices", devices});
    return nandjob::Run(args);
  }
  // The stream is a temporary and closes at the end of its statement, so the bytes are in the file
  // before the runner starts. The name may include a folder below dir, but that folder must exist.
  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = dir + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  std::string devices;
};

// One refused command line. The message is matched in part, so says should hold the words that
// tell this refusal from the others; "%d" is filled in there too.
struct BadCase {
  const char* name;
  std::vector<std::string> args;  // "%d" stands for the test's folder
  const char* says;               // part of the message
};

// Replaces each "%d", searching from the start again after every replacement. The folder's own
// path must not contain "%d", or the loop would not end.
std::string Fill(std::string arg, const std::string& dir) {
  for (size_t p; (p = arg.find("%d")) != std::string::npos;) arg.replace(p, 2, dir);
  return arg;
}

// Works on a copy, so the shared test parameter keeps its "%d".
std::vector<std::string> Fill(std::vector<std::string> args, const std::string& dir) {
  for (auto& a : args) a = Fill(a, dir);
  return args;
}

}  // namespace

class NandjobBadInput : public NandjobInputTest, public ::testing::WithParamInterface<BadCase> {};

TEST_P(NandjobBadInput, ExitsTwoWithMessageAndWritesNoDevice) {
  // The array and the object are both left open.
  Write("malformed.json", "{\"scheme\": 1, \"ops\": [\"program\"");
  Write("unknown-key.json", "{\"scheme\": 1, \"colour\": \"blue\"}");
  // Well-formed as text, but the exponent is far beyond what a double can hold, so the parser
  // refuses the number.
  Write("huge-number.json", "{\"scheme\": 101E3199999}");
  // 4096 bytes are two data pages of 2048 but not a whole number of 2112-byte raw pages, so the
  // message can suggest the other format.
  Write("small.img", std::string(4096, '\x11'));
  // 1000 bytes fit neither page size, so there is no other format to suggest.
  Write("odd.img", std::string(1000, '\x11'));
  // The reverse of small.img: one raw page, which is no whole number of 2048-byte pages.
  Write("onepage.img", std::string(2112, '\x11'));
  const Outcome o = Nandjob(Fill(GetParam().args, dir));
  EXPECT_EQ(o.exit_code, 2) << o.err;
  EXPECT_NE(o.err.find(Fill(GetParam().says, dir)), std::string::npos) << o.err;
  // Holds because the input files are written to dir itself, not to the devices folder.
  EXPECT_TRUE(fs::is_empty(devices));
}

// Many cases sit just past a limit: block 1024 follows the last block 1023, page 64 follows 63,
// offset 2112 follows 2111, and two bytes at 2111 would end at 2113. -2147483649 is one below the
// smallest signed 32-bit number. -1 is accepted as a number, but its word 0xFFFFFFFF is above the
// largest mask, 0xFF. 0x7777 comes back in the message in decimal, as 30583.
INSTANTIATE_TEST_SUITE_P(
    Cases, NandjobBadInput,
    ::testing::Values(
        BadCase{"unknown_flag", {"--colour", "blue"}, "unknown option --colour"},
        BadCase{"missing_value", {"--scheme"}, "--scheme needs a value"},
        BadCase{"missing_image", {"--image", "%d/nothing.img"}, "cannot read %d/nothing.img"},
        BadCase{"malformed_json", {"--job", "%d/malformed.json"}, "is not valid JSON"},
        BadCase{"json_number_overflow", {"--job", "%d/huge-number.json"}, "huge-number.json is not valid JSON"},
        BadCase{"missing_job_file", {"--job", "%d/nothing.json"}, "--job: cannot read"},
        BadCase{"unknown_job_key", {"--job", "%d/unknown-key.json"}, "unknown key \"colour\""},
        BadCase{"unknown_scheme", {"--scheme", "0x7777"}, "no scheme has the number 30583"},
        BadCase{"scheme_not_a_number", {"--scheme", "skip"}, "\"skip\" is not a number"},
        BadCase{"bad_socket", {"--sockets", "1,5"}, "socket 5 is not 1 to 4"},
        BadCase{"block_beyond_device", {"--bad", "2:1024"}, "block 1024 is beyond the device"},
        BadCase{"unknown_op", {"--ops", "erase,polish"}, "unknown operation \"polish\""},
        BadCase{"unknown_controller", {"--controller", "turbo"}, "unknown variant \"turbo\""},
        BadCase{"flip_mask_zero", {"--flip", "1:2:3:4:0"}, "mask 0 is not 1 to 0xFF"},
        BadCase{"param_without_value", {"--param", "Verify"}, "is not NAME=VALUE"},
        // A negative decimal is a number (its 32-bit word), within the 32-bit range.
        BadCase{"negative_is_a_number", {"--flip", "1:2:3:4:-1"}, "mask -1 is not 1 to 0xFF"},
        BadCase{"negative_zero", {"--scheme", "-0"}, "\"-0\" is not a number"},
        BadCase{"negative_too_big", {"--scheme", "-2147483649"}, "\"-2147483649\" is out of range"},
        BadCase{"image_format", {"--image", "%d/small.img", "--image-format", "cooked"}, "neither raw nor data"},
        BadCase{"mark_not_hex", {"--mark", "2:5:0:2096:0G"}, "--mark: \"0G\" is not 1 to 2112 bytes in hex"},
        BadCase{"mark_odd_digits", {"--mark", "2:5:0:2096:000"}, "--mark: \"000\" is not 1 to 2112 bytes in hex"},
        BadCase{"mark_offset_past_page", {"--mark", "2:5:0:2112:00"}, "--mark: offset 2112 is beyond the page"},
        BadCase{"mark_bytes_past_page", {"--mark", "2:5:0:2111:0000"}, "2 bytes at offset 2111 run past the page"},
        BadCase{"mark_page_past_block", {"--mark", "2:5:64:0:00"}, "--mark: page 64 is beyond the block"},
        BadCase{"mark_malformed", {"--mark", "2:5:0:00"}, "--mark: \"2:5:0:00\" is malformed"},
        BadCase{"id_not_hex", {"--id", "2:0xZZ"}, "--id: \"0xZZ\" is not an ID in hex bytes"},
        BadCase{"id_prefix_only", {"--id", "2:0x"}, "--id: \"0x\" is not an ID in hex bytes"},
        // An image is whole pages of its format; the message says which format would fit.
        BadCase{"image_part_page", {"--image", "%d/odd.img"},
                "%d/odd.img holds 1000 bytes, not a whole number of 2112-byte pages (--image-format raw)"},
        BadCase{"image_data_pages_as_raw", {"--image", "%d/small.img"},
                "holds 4096 bytes, not a whole number of 2112-byte pages (--image-format raw); --image-format data "
                "would fit (2048-byte pages)"},
        BadCase{"image_raw_page_as_data", {"--image", "%d/onepage.img", "--image-format", "data"},
                "holds 2112 bytes, not a whole number of 2048-byte pages (--image-format data); --image-format raw "
                "would fit (2112-byte pages)"},
        // Refused by the system itself: words for a number, a set-up error.
        BadCase{"text_for_a_number", {"--param", "Error bits allowed in one page=abc"},
                "--param \"Error bits allowed in one page\": the job asks a number, not \"abc\""},
        BadCase{"setup_refused", {"--scheme", "0xf8", "--param", "MON: Number of Reserved blocks=100000"},
                "the system refused the job at set-up: initialize: error 553: the value of 'MON: Number of Reserved "
                "blocks' is over range!"}),
    [](const ::testing::TestParamInfo<BadCase>& i) { return std::string(i.param.name); });

TEST_F(NandjobInputTest, ImageLargerThanDeviceIsRefused) {
  // One page more than the device holds, as a sparse file.
  const std::string path = dir + "/big.img";
  { std::ofstream(path, std::ios::binary); }
  // 65537 pages of 2112 bytes are 138414144, one page above the device's 65536 pages. The size is
  // still a whole number of pages, so the refusal must come from the size limit and not from the
  // page check.
  fs::resize_file(path, 65537ull * 2112);
  const Outcome o = Nandjob({"--image", path});
  EXPECT_EQ(o.exit_code, 2);
  EXPECT_NE(o.err.find("more than the device's 138412032"), std::string::npos) << o.err;
  EXPECT_TRUE(fs::is_empty(devices));
}

TEST_F(NandjobInputTest, ExistingDeviceFilesAreLeftAloneOnABadJob) {
  // A device of the right size (sparse zeros) and one of the wrong size.
  const std::string good = devices + "/socket1.nand", bad = devices + "/socket2.nand";
  { std::ofstream(good, std::ios::binary); }
  // 65536 pages of 2112 bytes, exactly one device, so this file gets past the size check.
  fs::resize_file(good, 138412032ull);
  Write("devices/socket2.nand", "short");
  const auto before = fs::last_write_time(good);

  // Refused while reading the command line, although the devices folder also holds a file of the
  // wrong size.
  Outcome o = Nandjob({"--colour", "blue"});
  EXPECT_EQ(o.exit_code, 2);
  o = Nandjob({});  // the short device file makes the job bad before anything runs
  EXPECT_EQ(o.exit_code, 2);
  EXPECT_NE(o.err.find(bad + " holds 5 bytes, a device file holds 138412032"), std::string::npos) << o.err;
  // With the short file gone, the jobs below get past the size check and are refused for their own
  // reasons.
  fs::remove(bad);
  o = Nandjob({"--bad", "1:5"});  // factory marks cannot go into a device that exists
  EXPECT_EQ(o.exit_code, 2);
  EXPECT_NE(o.err.find("factory bad blocks go only into a device file being created"), std::string::npos) << o.err;
  // Offset 2048 is the first spare byte. Marks given byte by byte are refused on an existing
  // device just as whole bad blocks are, with a message of their own.
  o = Nandjob({"--mark", "1:5:0:2048:00"});
  EXPECT_EQ(o.exit_code, 2);
  EXPECT_NE(o.err.find("factory marks go only into a device file being created"), std::string::npos) << o.err;
  // Jobs the system refuses run but write no device.
  o = Nandjob({"--param", "Error bits allowed in one page=abc"});
  EXPECT_EQ(o.exit_code, 2) << o.err;
  // Stopped later than the cases above: the arguments are in order, and it is the set-up that
  // fails.
  o = Nandjob({"--scheme", "0xf8", "--param", "MON: Number of Reserved blocks=100000"});
  EXPECT_EQ(o.exit_code, 2) << o.err;

  // The time shows that the file was not rewritten, which equal size or even equal contents would
  // not.
  EXPECT_EQ(fs::last_write_time(good), before);
  EXPECT_EQ(fs::file_size(good), 138412032ull);
  // Socket 3 had no file at the start, so one here would have been created by a refused job.
  EXPECT_FALSE(fs::exists(devices + "/socket3.nand"));
  // Catches working files left in the folder under another extension.
  for (const auto& e : fs::directory_iterator(devices)) EXPECT_EQ(e.path().extension(), ".nand") << e.path();
}

TEST_F(NandjobInputTest, RefusedJobStillWritesItsReportAndCreatesNoFolder) {
  const std::string report = dir + "/report.json", fresh = dir + "/fresh";
  // Calls the runner directly, because the helper would pass the devices folder that SetUp has
  // already made. This job must name a folder that does not exist yet, and the report lies outside
  // it.
  const Outcome o = nandjob::Run({"--quiet", "--devices", fresh, "--report", report, "--scheme", "0xf8", "--param",
                                  "MON: Number of Reserved blocks=100000"});
  EXPECT_EQ(o.exit_code, 2) << o.err;
  EXPECT_FALSE(fs::exists(fresh));
  std::ifstream in(report);
  // Stops here if there is no report; parsing an unopened stream would throw instead of giving a
  // plain test failure.
  ASSERT_TRUE(in);
  const nlohmann::json j = nlohmann::json::parse(in);
  // The set-up counts as an operation and comes first in the list. As j is const, looking up a key
  // does not add it, so the key has to be there.
  const nlohmann::json& init = j["operations"][0];
  EXPECT_EQ(init["op"], "initialize");
  EXPECT_EQ(init["error"]["code"], 553);
  EXPECT_EQ(init["error"]["message"], "the value of 'MON: Number of Reserved blocks' is over range!");
  // A set-up error belongs to no single socket, so each one listed is reported as not passed and
  // names the same cause.
  for (const auto& s : j["sockets"]) {
    EXPECT_EQ(s["passed"], false);
    EXPECT_EQ(s["stopped_by"]["op"], "initialize");
    EXPECT_EQ(s["stopped_by"]["code"], 553);
  }
}

TEST_F(NandjobInputTest, TextForANumberIsInTheReport) {
  const std::string report = dir + "/report.json";
  // The report goes to dir, beside the devices folder, so the folder can still be checked for
  // being empty.
  const Outcome o = Nandjob({"--report", report, "--param", "Error bits allowed in one page=abc"});
  EXPECT_EQ(o.exit_code, 2) << o.err;
  EXPECT_TRUE(fs::is_empty(devices));
  std::ifstream in(report);
  ASSERT_TRUE(in);
  const nlohmann::json j = nlohmann::json::parse(in);
  // Exactly one entry, for the one wrong value; asserted first because the lines below index it.
  ASSERT_EQ(j["text_for_number"].size(), 1u);
  EXPECT_EQ(j["text_for_number"][0]["name"], "Error bits allowed in one page");
  // The text is reported as it was typed, so the user can find it in the command.
  EXPECT_EQ(j["text_for_number"][0]["text"], "abc");
}
