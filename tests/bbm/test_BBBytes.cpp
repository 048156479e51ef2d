// The field writers and readers every family's pages use: each byte order laid out literally,
// the bits above a field's width dropped, and the SkipToolkit names the same writers.
#include <gtest/gtest.h>

#include <vector>

#include "bbm/BBBytes.h"
#include "bbm/skip/SkipToolkit.h"

namespace {
struct PutCase {
  const char* what;
  void (*put)(UCHAR*, ULONG);
  ULONG value;
  std::vector<UCHAR> bytes;  // then one FF byte left as it was
};

TEST(BBBytes, EachWriterLaysItsBytesOutInItsOrder) {
  const PutCase cases[] = {
      {"LE16", &PutLE16, 0x12345678u, {0x78, 0x56}},       {"LE32", &PutLE32, 0x12345678u, {0x78, 0x56, 0x34, 0x12}},
      {"BE16", &PutBE16, 0x12345678u, {0x56, 0x78}},       {"BE32", &PutBE32, 0x12345678u, {0x12, 0x34, 0x56, 0x78}},
      {"LE16 of all ones", &PutLE16, 0xFFFFFFFFu, {0xFF, 0xFF}}, {"BE32 of 1", &PutBE32, 1u, {0x00, 0x00, 0x00, 0x01}},
  };
  for (const PutCase& c : cases) {
    std::vector<UCHAR> buf(c.bytes.size() + 1, 0xAA);
    c.put(buf.data(), c.value);
    std::vector<UCHAR> want = c.bytes;
    want.push_back(0xAA);
    EXPECT_EQ(buf, want) << c.what;
  }
}

TEST(BBBytes, AWordOfARunTimeOrder) {
  UCHAR buf[2] = {};
  Put16(buf, 0xABCD, false);
  EXPECT_EQ(buf[0], 0xCD);
  EXPECT_EQ(buf[1], 0xAB);
  Put16(buf, 0xABCD, true);
  EXPECT_EQ(buf[0], 0xAB);
  EXPECT_EQ(buf[1], 0xCD);
}

TEST(BBBytes, EachReaderTakesItsOrder) {
  const UCHAR bytes[4] = {0x12, 0x34, 0x56, 0x78};
  EXPECT_EQ(GetLE16(bytes), 0x3412u);
  EXPECT_EQ(GetLE32(bytes), 0x78563412u);
  EXPECT_EQ(GetBE16(bytes), 0x1234u);
  EXPECT_EQ(GetBE32(bytes), 0x12345678u);
}

TEST(BBBytes, TheTableWritersOfTheSkipToolkitAreTheSame) {
  EXPECT_EQ(&PutTableLE16, &PutLE16);
  EXPECT_EQ(&PutTableLE32, &PutLE32);
  EXPECT_EQ(&PutTableBE16, &PutBE16);
}
}  // namespace
