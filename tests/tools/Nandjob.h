// Runs the built runner with an argument vector (no shell between): its exit code and what it
// wrote on standard output and standard error.
#pragma once
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

extern char** environ;

namespace nandjob {

struct Outcome {
  int exit_code = -1;  // -1: did not start or did not exit
  std::string out, err;
};

inline std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline Outcome Run(const std::vector<std::string>& args) {
  Outcome o;
  char out_path[] = "/tmp/nandjob-out-XXXXXX", err_path[] = "/tmp/nandjob-err-XXXXXX";
  const int out_fd = mkstemp(out_path), err_fd = mkstemp(err_path);
  std::vector<std::string> argv_s = {NANDJOB_PATH};
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_s) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
  posix_spawn_file_actions_adddup2(&actions, err_fd, 2);
  pid_t pid = 0;
  int status = 0;
  if (out_fd >= 0 && err_fd >= 0 && posix_spawn(&pid, NANDJOB_PATH, &actions, nullptr, argv.data(), environ) == 0 &&
      waitpid(pid, &status, 0) == pid && WIFEXITED(status))
    o.exit_code = WEXITSTATUS(status);
  posix_spawn_file_actions_destroy(&actions);
  if (out_fd >= 0) close(out_fd);
  if (err_fd >= 0) close(err_fd);
  o.out = Slurp(out_path);
  o.err = Slurp(err_path);
  std::remove(out_path);
  std::remove(err_path);
  return o;
}

// "--bad S:B,B,..." for each socket (1-4) whose set is not empty.
inline void AddBad(std::vector<std::string>& args, const std::set<uint32_t> bad[4]) {
  for (int s = 0; s < 4; ++s) {
    if (bad[s].empty()) continue;
    std::string list;
    for (uint32_t b : bad[s]) list += (list.empty() ? "" : ",") + std::to_string(b);
    args.insert(args.end(), {"--bad", std::to_string(s + 1) + ":" + list});
  }
}

// A test with a folder of its own under /tmp, removed after it.
class FolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/nandjob-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::string dir;
};

}  // namespace nandjob
