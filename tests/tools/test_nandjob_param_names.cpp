// nandjob --list-schemes --param-names: each scheme's declared parameters under its line.
#include <gtest/gtest.h>

#include <string>

#include "Nandjob.h"

TEST(NandjobParamNames, ListsEachSchemesParametersUnderIt) {
  const nandjob::Outcome r = nandjob::Run({"--list-schemes", "--param-names"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.out.find("   60 (0x3C)  Skip with Specail Bad Block Mark\n"
                       "               \"Bad Block Marker Offset\" (mandatory)\n"
                       "               \"Bad Block Mark Masks\"\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("               \"QMP Partition 16 Length\" (mandatory)\n"), std::string::npos);
  // Without the flag the list is as it was: one line a scheme.
  EXPECT_EQ(nandjob::Run({"--list-schemes"}).out.find("\"Spare area\""), std::string::npos);
}

TEST(NandjobParamNames, AloneIsABadJob) {
  const nandjob::Outcome r = nandjob::Run({"--param-names"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("--param-names goes with --list-schemes"), std::string::npos) << r.err;
}
