// nandjob --list-schemes --param-names: each scheme's declared parameters under its line.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {
std::string Output(const std::string& args, int* status) {
  const std::string cmd = std::string(NANDJOB_PATH) + " " + args + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  std::string out;
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  *status = pclose(p);
  return out;
}
}  // namespace

TEST(NandjobParamNames, ListsEachSchemesParametersUnderIt) {
  int status = -1;
  const std::string out = Output("--list-schemes --param-names", &status);
  EXPECT_EQ(status, 0);
  EXPECT_NE(out.find("   60 (0x3C)  Skip with Specail Bad Block Mark\n"
                     "               \"Bad Block Marker Offset\" (mandatory)\n"
                     "               \"Bad Block Mark Masks\"\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("               \"QMP Partition 16 Length\" (mandatory)\n"), std::string::npos);
  // Without the flag the list is as it was: one line a scheme.
  EXPECT_EQ(Output("--list-schemes", &status).find("\"Spare area\""), std::string::npos);
}

TEST(NandjobParamNames, AloneIsABadJob) {
  int status = -1;
  const std::string out = Output("--param-names", &status);
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_NE(out.find("--param-names goes with --list-schemes"), std::string::npos) << out;
}
