// "FlashFX Pro 3.0 with MarvelECC": the FlashFX Pro 3.0 layout with the family's earlier map rule
// (the pair at the top run, replacements directly below it), whose map pages carry the Marvell
// controller's 6-byte code of each 512-byte piece of their main area from spare byte 40 on.
#include "bbm/remap/BBMgr_Datalight_v3.h"
#include "bbm/remap/EccMonahans.h"

namespace {
const ULONG kPieceBytes = 512;
const ULONG kCodeBytes = 6;
const ULONG kFirstCodeByte = 40;
}  // namespace

class BBMgrDatalight_v3MVECC final : public BBMgrDatalight_v3TopRun {
 public:
  BB_SCHEME_DECLARE();

  BBMgrDatalight_v3MVECC(BB_SCHEME_CTOR_PARAMS) : BBMgrDatalight_v3TopRun(BB_SCHEME_CTOR_ARGS) {
    m_dtor_trace = "BBMgrDatalight_v3MVECC: dtor\n";
  }

 protected:
  // The code covers the main area only, so handing the page out again rewrites the same bytes.
  void MapPageSpareAdd(int, int, UCHAR* page) override {
    const bool wide = m_dev_word_size == 2;
    UCHAR* spare = page + m_mainarea_sz_bytes;
    for (ULONG j = 0; j < m_mainarea_sz_bytes / kPieceBytes; ++j) {
      const ULONG at = kFirstCodeByte + kCodeBytes * j;
      if (at + kCodeBytes > m_spare_sz_bytes) break;
      UCHAR out[kCodeBytes];
      ECC_Monahans_6BYTE(page + kPieceBytes * j, out, UCHAR(m_dev_word_size));
      // A 16-bit device's page is in its exchanged form: the bytes of each word go in swapped.
      for (ULONG k = 0; k < kCodeBytes; ++k) spare[at + k] = out[wide ? k ^ 1 : k];
    }
  }
};

BB_SCHEME_REGISTER(BBMgrDatalight_v3MVECC, 0x8e, "FlashFX Pro 3.0 with MarvelECC", "BBMgr_Datalight_v3_MVECC", 0);
