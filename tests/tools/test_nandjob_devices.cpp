// The device files the built runner leaves: byte for byte the devices' raw dumps, taken up again
// by a later job, and whole or untouched however a job ends.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "JobImage.h"
#include "tools/Nandjob.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;
const size_t kBlockBytes = jobimage::kBlockBytes;
const uint32_t kPage = jobimage::kPage, kData = jobimage::kData;

Bytes ReadFile(const std::string& path) {
  std::error_code ec;
  Bytes bytes(size_t(fs::file_size(path, ec)));
  std::ifstream in(path, std::ios::binary);
  if (ec || !in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()))) return {};
  return bytes;
}

// A device file as the layout gives it: image blocks in order from block 0 on, skipping the
// factory bad blocks, which are erased but for 0x00 at spare byte 0 of pages 0 and 1; the rest
// erased.
Bytes DeviceFile(const Bytes& img, const std::set<uint32_t>& bad = {}) {
  Bytes dev(size_t(sim::SimNand::kDeviceBytes), 0xFF);
  size_t next = 0;
  for (uint32_t b = 0; next < img.size(); ++b) {
    if (bad.count(b)) continue;
    std::copy(img.begin() + long(next), img.begin() + long(next + kBlockBytes), dev.begin() + long(b * kBlockBytes));
    next += kBlockBytes;
  }
  for (uint32_t b : bad)
    for (uint32_t p = 0; p < 2; ++p) dev[b * kBlockBytes + p * kPage + kData] = 0x00;
  return dev;
}

std::string FirstDifference(const Bytes& got, const Bytes& want) {
  if (got.size() != want.size()) return "size " + std::to_string(got.size()) + ", not " + std::to_string(want.size());
  for (size_t i = 0; i < got.size(); ++i)
    if (got[i] != want[i])
      return "block " + std::to_string(i / kBlockBytes) + " page " + std::to_string(i % kBlockBytes / kPage) + " byte " +
             std::to_string(i % kPage);
  return "";
}

class NandjobDevices : public nandjob::FolderTest {
 protected:
  void SetUp() override {
    nandjob::FolderTest::SetUp();
    devices = dir + "/devices";
  }
  std::string Image(const std::string& name, const Bytes& img) {
    const std::string path = dir + "/" + name;
    EXPECT_TRUE(jobimage::WriteFile(path, img));
    return path;
  }
  nandjob::Outcome Nandjob(std::vector<std::string> args) {
    args.insert(args.begin(), {"--quiet", "--devices", devices});
    return nandjob::Run(args);
  }
  std::string Device(int s) const { return devices + "/socket" + std::to_string(s) + ".nand"; }
  std::set<std::string> Files() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(devices)) names.insert(e.path().filename().string());
    return names;
  }
  const std::set<std::string> kFour = {"socket1.nand", "socket2.nand", "socket3.nand", "socket4.nand"};
  std::string devices;
};

}  // namespace

TEST_F(NandjobDevices, NewDeviceFilesAreTheDevicesRawDumps) {
  const Bytes img = jobimage::Image(3);
  const nandjob::Outcome o = Nandjob({"--image", Image("a.raw", img), "--bad", "2:1", "--bad", "4:2,3"});
  ASSERT_EQ(o.exit_code, 0) << o.err;
  EXPECT_EQ(Files(), kFour);
  const std::set<uint32_t> bad[4] = {{}, {1}, {}, {2, 3}};
  for (int s = 1; s <= 4; ++s)
    EXPECT_EQ(FirstDifference(ReadFile(Device(s)), DeviceFile(img, bad[s - 1])), "") << "socket " << s;
}

TEST_F(NandjobDevices, ExistingDeviceFilesAreTakenUpAndWrittenAnew) {
  const Bytes a = jobimage::Image(3), four = jobimage::Image(4);
  const Bytes b(four.begin() + long(2 * kBlockBytes), four.end());  // two blocks unlike a's
  ASSERT_EQ(Nandjob({"--image", Image("a.raw", a), "--bad", "1:1"}).exit_code, 0);
  // A verify alone changes nothing; a socket left out of the job keeps its device.
  nandjob::Outcome o = Nandjob({"--image", Image("a.raw", a), "--ops", "verify", "--sockets", "1,2,3"});
  ASSERT_EQ(o.exit_code, 0) << o.err;
  const std::set<uint32_t> none, one = {1};
  EXPECT_EQ(FirstDifference(ReadFile(Device(1)), DeviceFile(a, one)), "");
  EXPECT_EQ(FirstDifference(ReadFile(Device(2)), DeviceFile(a)), "");
  // A shorter image over them: the old pages erased (a's last block too), the factory marks
  // kept through the erase.
  o = Nandjob({"--image", Image("b.raw", b), "--sockets", "1,2,3"});
  ASSERT_EQ(o.exit_code, 0) << o.err;
  EXPECT_EQ(Files(), kFour);
  const Bytes want1 = DeviceFile(b, one), want2 = DeviceFile(b);
  EXPECT_EQ(FirstDifference(ReadFile(Device(1)), want1), "");
  EXPECT_EQ(FirstDifference(ReadFile(Device(2)), want2), "");
  EXPECT_EQ(FirstDifference(ReadFile(Device(3)), want2), "");
  EXPECT_EQ(FirstDifference(ReadFile(Device(4)), DeviceFile(a)), "");
}

TEST_F(NandjobDevices, AJobThatEndsBadlyLeavesNoDeviceFileAndNoFolder) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"refused at set-up", {"--scheme", "0xf8", "--param", "MON: Number of Reserved blocks=100000"}},
      {"text for a number", {"--param", "Error bits allowed in one page=abc"}},
  };
  for (const Case& c : cases) {
    // Two folders deep, neither there before.
    std::vector<std::string> args = {"--quiet", "--devices", dir + "/new/devices"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const nandjob::Outcome o = nandjob::Run(args);
    EXPECT_EQ(o.exit_code, 2) << c.name << ": " << o.err;
    EXPECT_FALSE(fs::exists(dir + "/new")) << c.name;
  }
}

TEST_F(NandjobDevices, AJobKilledMidwayLeavesTheDeviceFilesAsTheyWere) {
  const Bytes a = jobimage::Image(2);
  ASSERT_EQ(Nandjob({"--image", Image("a.raw", a), "--sockets", "1"}).exit_code, 0);
  const Bytes before = ReadFile(Device(1));
  fs::remove(Device(2));
  fs::remove(Device(3));
  fs::remove(Device(4));

  // The job is stopped once its devices have their storage in the folder.
  const std::string img = Image("b.raw", jobimage::Image(8));
  std::vector<std::string> argv_s = {NANDJOB_PATH, "--quiet", "--devices", devices, "--image", img};
  std::vector<char*> argv;
  for (auto& s : argv_s) argv.push_back(&s[0]);
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, NANDJOB_PATH, &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  const std::string maps = "/proc/" + std::to_string(pid) + "/maps";
  int status = 0;
  bool ended = false, mapped = false;
  while (!ended && !mapped) {
    ended = waitpid(pid, &status, WNOHANG) == pid;
    mapped = nandjob::Slurp(maps).find(fs::canonical(devices).string() + "/") != std::string::npos;
  }
  if (!ended) {
    kill(pid, SIGKILL);
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
  }
  if (WIFSIGNALED(status)) {
    EXPECT_EQ(Files(), std::set<std::string>{"socket1.nand"});
    EXPECT_TRUE(ReadFile(Device(1)) == before);
  } else {  // ended before it could be stopped: then every file is whole
    EXPECT_EQ(Files(), kFour);
    EXPECT_EQ(FirstDifference(ReadFile(Device(1)), DeviceFile(jobimage::Image(8))), "");
  }
}
