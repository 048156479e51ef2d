#include "ecc/Monahans_BCH.h"

namespace {
unsigned g_build_count = 0;
}

const EccBchParams BCH::kParams = {15, 16, 0x8003, BCH_LSB_FIRST};
const int BCH::pp[16] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1};

BCH::BCH() : EccBch<15, 16>(kParams) { ++g_build_count; }

BCH& BCH::Instance() {
  // About 270 KiB of tables: far more than the module heap, so static storage.
  static BCH bch;
  return bch;
}

unsigned BCH::BuildCount() { return g_build_count; }

void CalBootRomEcc(const unsigned char* page, unsigned char* ecc) {
  const BCH& bch = BCH::Instance();
  EccBchRemainder rem;
  bch.Remainder(page, BCH::kPageBytes, rem);
  bch.PackRemainder(rem, ecc, true, BCH_MSB_FIRST);
}
