// The Monahans boot-ROM relocation schemes: the image goes block for block to the same device
// blocks; a pool of reserved blocks (the last of the device by default) stands in for the bad
// blocks below it, each bad block taking the rank-th good pool block counted down from the top;
// and the last page of block 0 carries, per socket, the relocation table that tells the boot ROM
// which block replaces which. The registered schemes differ only in the check bytes of that
// page, which a small style record selects.
#pragma once
#include "bbm/BadBlockMgr.h"

class BBMgr_MonahansCore : public BadBlockMgr {
 public:
  // Check bytes of the table page.
  enum MON_CHECK_BYTES_E {
    MON_CHECK_HAMMING_6BYTE = 0,   // ECC_Monahans_6BYTE per 512 bytes
    MON_CHECK_HAMMING_2_3B = 1,    // ECC_Monahans_2_3BByte per 512 bytes ("ECC Byte Swap Enable")
    MON_CHECK_ONCHIP = 2,          // left FF for the device's on-chip ECC, which is on everywhere
    MON_CHECK_ONCHIP_BY_CNT = 3,   // on-chip ECC from "OMAP ECC Block Cnt" on, Hamming below it
    MON_CHECK_BOOTROM_BCH = 4      // CalBootRomEcc over the page and 32 spare bytes
  };
  struct MonahansStyle {
    const char* m_class_name;  // in traces
    MON_CHECK_BYTES_E m_check;
  };

  BBMgr_MonahansCore(const MonahansStyle& style, BB_SCHEME_CTOR_PARAMS);

  void Initialize() override;
  void BlockNumTranslate(ULONG blk, ULONG phys[4]) override;
  ULONG NumBlocksProgGet() override;
  ULONG NumBlocksReadGet() override;
  void PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR* data[4], ImagePageInfo& info) override;
  bool BadBlocksReadNotify() override;
  int QueryExpOnChipECCState(int blk) override;
  ~BBMgr_MonahansCore() override;
  // The start block is not used: placement is block for block.
  virtual void BlockNumTranslate(ULONG blk, ULONG* phys, ULONG start);

  static const ULONG kTablePageFromEnd = 1;   // the table is in the last page of block 0
  static const ULONG kFillFFPages = 23;       // pages before it that "force filling FF" leaves erased

  // ---- data, after the base's
  ULONG m_rba_blks;            // N, blocks of the pool
  ULONG m_rba_top;             // the block just above the pool
  bool m_ecc_update;           // the table page gets its check bytes
  bool m_ecc_byte_swap;        // pair-swapped style on 16-bit devices: codes in their own order
  bool m_fill_ff;              // pages before the table page are left erased
  ULONG* m_repl_blk[MAX_SOCKET_NUM];  // per socket, N: replacement of bad-block-list entry j
  UCHAR* m_tbl_page[MAX_SOCKET_NUM];  // per socket, one page with spare: the table page
  LONG m_ecc_blk_cnt;          // on-chip style by count: blocks below this keep it off

 protected:
  const MonahansStyle& m_style;

  // First block of the pool (below m_rba_top).
  ULONG PoolStart() const { return m_rba_top - m_rba_blks; }
  // Bytes of the table at the start of the page: the header and N entries.
  uint64_t TableBytes() const { return 4 * uint64_t(m_rba_blks) + 4; }
  // The rank-th good block counted down from m_rba_top - 1 (rank 1: the highest), for the socket's
  // list of n blocks; negative when the count runs below block 0.
  int64_t CountDown(const BadBlkTable* list, ULONG n, ULONG rank) const;
  // The table page of one socket from its list and replacements (all FF beyond the table).
  void BuildTablePage(int dut);
  // Check bytes of a completed table page, as the scheme's style puts them.
  void WriteCheckBytes(UCHAR* page);
  // Exchanges the two bytes of each 16-bit word over a length of bytes.
  void SwapHLBytes_0(UCHAR* buf, ULONG bytes);

 private:
  void FreeBuffers();
};
