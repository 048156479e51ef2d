// "NFC MPF": the generic multiple-partition scheme for devices whose pages an i.MX NAND flash
// controller writes in its units. The scan and the image's mark check also look at the mark
// position the controller uses, and bad blocks are filled with zeros, so that the controller's
// position reads as a mark on the target too. Placement, partitions and failures are the
// generic scheme's.
#include "bbm/bbt/NfcControllerMark.h"
#include "bbm/mpf/BBMgr_GenericMPF.h"

namespace {
const char kSrc[] = "bbm\\bbt\\BBMgr_NFC_ECC_Multiple_Partition";
}

class BBMgr_NFC_ECC_Multiple_Parition final
    : public BBSchemeTraced<BBMgr_NFC_ECC_Multiple_Parition, BBMgr_GenericMPF> {
 public:
  BB_SCHEME_DECLARE();
  using BBSchemeTraced::BBSchemeTraced;

  void Initialize() override {
    BBMgr_GenericMPF::Initialize();
    BuildNfcControllerMark(*this, m_nfc_mark, kSrc);
  }
  bool FillBadBlocksWithZeros() override { return true; }
  bool HasSpecialBBmark() override { return true; }
  // The generic scheme's own table is built but not handed out.
  SpecialBBMarkTable* GetSpecialBBmark() override { return m_nfc_mark.Table(); }

 private:
  BBMarkTable m_nfc_mark;
};

BB_SCHEME_REGISTER(BBMgr_NFC_ECC_Multiple_Parition, 0x81, "NFC MPF", "BBMgr_NFC_ECC_Multiple_Partition", 0);
