#include <gtest/gtest.h>
#include <link.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "lm/lm_config.h"

namespace {

// A section of this test program's own file, as the loader or the host reads it.
// Reads only the headers, the section names and the one section: the test binary is hundreds of
// megabytes, the sanitizer build's twice that.
std::vector<char> SectionOfProgram(const std::string& name) {
  std::ifstream f("/proc/self/exe", std::ios::binary);
  auto read_at = [&](uint64_t offset, void* to, size_t bytes) {
    f.seekg(std::streamoff(offset));
    f.read(static_cast<char*>(to), std::streamsize(bytes));
    return bool(f);
  };
  ElfW(Ehdr) eh;
  if (!read_at(0, &eh, sizeof eh)) return {};
  std::vector<ElfW(Shdr)> sh(eh.e_shnum);
  if (!read_at(eh.e_shoff, sh.data(), sh.size() * sizeof(ElfW(Shdr)))) return {};
  std::vector<char> names(sh[eh.e_shstrndx].sh_size + 1, 0);
  if (!read_at(sh[eh.e_shstrndx].sh_offset, names.data(), names.size() - 1)) return {};
  for (const auto& s : sh)
    if (s.sh_name < names.size() && name == names.data() + s.sh_name) {
      std::vector<char> section(s.sh_size);
      if (!read_at(s.sh_offset, section.data(), section.size())) return {};
      return section;
    }
  return {};
}

std::vector<std::string> Lines(const char* text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

}  // namespace

TEST(LmConfiguration, FixedPart) {
  const auto* raw = reinterpret_cast<const unsigned char*>(&lm_configuration);
  auto word = [&](size_t offset) {
    ULONG w;
    std::memcpy(&w, raw + offset, 4);
    return w;
  };
  EXPECT_EQ(word(0x00), 0x2BAD4ADAu);
  EXPECT_EQ(word(0x04), 0x1000u);
  EXPECT_EQ(word(0x08), 270u);
  EXPECT_EQ(word(0x0C), 0u);
  EXPECT_EQ(word(0x10), 0u);
  EXPECT_EQ(word(0x14), ULONG(uintptr_t(&lm_configuration)));
  for (size_t i = 0x18; i < 0x24; ++i) EXPECT_EQ(raw[i], 0) << i;
  EXPECT_STREQ(reinterpret_cast<const char*>(raw + 0x24), "OSE load module");
  for (size_t i = 0x24 + 15; i < 0x44; ++i) EXPECT_EQ(raw[i], 0) << i;
}

TEST(LmConfiguration, Text) {
  const char* text = lm_configuration.text;
  EXPECT_EQ(std::strlen(text), 270u);
  EXPECT_EQ(text[269], '\n');
  const std::vector<std::string> expected = {
      "OSE_LM_IDENTITY=5852516D",
      "OSE_LM_STACK_SIZES=64,128,256,512,0x400,0x800,0x1000,0x2000",
      "OSE_LM_SIGNAL_SIZES=8,16,32,64,128,0x100,0x400,0x1000",
      "OSE_LM_POOL_SIZE=0x8000",
      "OSE_LM_SUPERVISOR_MODE=YES",
      "OSE_LM_MAIN_NAME=5852516D",
      "OSE_LM_MAIN_STACK_SIZE=0x1000",
      "OSE_LM_MAIN_PRIORITY=20",
  };
  EXPECT_EQ(Lines(text), expected);
  for (size_t i = 270; i < sizeof lm_configuration.text; ++i) ASSERT_EQ(text[i], 0) << i;
}

TEST(AlgoSignature, BannerAndEntries) {
  EXPECT_STREQ(algo_signature.banner, "Quentrix Corporation Algorithm");
  for (size_t i = 30; i < sizeof algo_signature.banner; ++i) EXPECT_EQ(algo_signature.banner[i], 0) << i;

  const std::vector<std::string> e = Lines(algo_signature.text);
  ASSERT_EQ(e.size(), 5u);
  EXPECT_EQ(e[0], "OS=OSE 4.3.1");
  EXPECT_TRUE(std::regex_match(e[1], std::regex("Compiler=(gcc|clang) [0-9]+\\.[0-9].*"))) << e[1];
  EXPECT_TRUE(std::regex_match(e[2], std::regex("Builddate=(January|February|March|April|May|June|July|August|"
                                                "September|October|November|December) [1-9][0-9]? 20[0-9]{2} "
                                                "([01][0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9]")))
      << e[2];
  EXPECT_EQ(e[3], "Encryption=1");
  EXPECT_EQ(e[4], std::string("Signature=") + LM_ALGO_SIGNATURE);
  EXPECT_TRUE(std::regex_match(e[4], std::regex("Signature=[0-9A-F]{58}")));
  // The last entry ends with NUL, not a line feed, and NULs fill the rest.
  const size_t n = std::strlen(algo_signature.text);
  EXPECT_NE(algo_signature.text[n - 1], '\n');
  for (size_t i = n; i < sizeof algo_signature.text; ++i) ASSERT_EQ(algo_signature.text[i], 0) << i;
}

TEST(ModuleHeaders, SectionsOfTheBuiltProgram) {
  const std::vector<char> lmcon = SectionOfProgram(".lmcon");
  ASSERT_EQ(lmcon.size(), 4164u);
  // All but the self address, which the start-up fills in.
  std::vector<char> live(reinterpret_cast<const char*>(&lm_configuration),
                         reinterpret_cast<const char*>(&lm_configuration) + sizeof lm_configuration);
  std::memset(&live[0x14], 0, 4);
  std::memset(const_cast<char*>(&lmcon[0x14]), 0, 4);
  EXPECT_EQ(lmcon, live);

  const std::vector<char> sig = SectionOfProgram(".algo_sig");
  ASSERT_EQ(sig.size(), 1052u);
  EXPECT_EQ(0, std::memcmp(sig.data(), &algo_signature, sizeof algo_signature));
}
