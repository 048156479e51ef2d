// "Motorola NAND": the image stays in place, each bad block of the data area replaced by the next
// good block of a reserved area at the device's top (from D - M - 5 upward), and five table
// blocks per socket on its five highest good blocks, served as image blocks T - 5 to T - 1
// (T = image blocks - M): the NFI copy and two copies of the bad-block table (two bits per
// block), two copies of the block map (a 16-bit replacement entry per block). Page 0 of each
// carries the block's four-character marker; every table page 3-byte Hamming check bytes per
// 512 main bytes.
#pragma once
#include "bbm/BBMarkTable.h"
#include "bbm/BadBlockMgr.h"
#include "bbm/SocketBuffers.h"

class BBMgr_Motorola_NAND final : public BBSchemeTraced<BBMgr_Motorola_NAND, BadBlockMgr> {
 public:
  BB_SCHEME_DECLARE();
  static BBParamList DeclaredParams();

  static const char NFI_MARKER[5], BBT0_MARKER[5], BBT1_MARKER[5], BBM0_MARKER[5], BBM1_MARKER[5];
  static const ULONG kTableBlocks = 5;
  static const ULONG kMarkEntries = 64;
  static const ULONG kMaxMapBlocks = 8192;  // the map must fit one block
  static const USHORT kNoReplacement = 0xFFFF;

  BBMgr_Motorola_NAND(BB_SCHEME_CTOR_PARAMS);

  void Initialize() override;
  using BadBlockMgr::BlockNumTranslate;
  void BlockNumTranslate(ULONG blk, ULONG phys[4]) override;
  ULONG NumBlocksProgGet() override { return m_img_blocks < m_dev_blocks - m_blk_bad_max ? m_img_blocks : m_dev_blocks - m_blk_bad_max; }
  ULONG NumBlocksReadGet() override { return NumBlocksProgGet(); }
  void PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR* data[4], ImagePageInfo& info) override;
  bool BadBlocksReadNotify() override;
  bool HasSpecialBBmark() override { return true; }
  SpecialBBMarkTable* GetSpecialBBmark() override { return m_mark_table.Table(); }

  // Builds both tables of every socket and stores each data-area bad block's replacement.
  virtual void MapTableGenerate();
  // The (n + 1)-th good block of the socket counted upward from the reserved area's start.
  virtual ULONG FindReplacement(ULONG blk, USHORT n, int dut);
  // Clears the block's two bits in a socket's table pages; false (553) past the table.
  virtual bool UPDATE_BBT(ULONG blk, UCHAR* table);
  // Writes the block's map entry (replacement - reserved start) and answers it.
  virtual USHORT UPDATE_BBM(ULONG blk, UCHAR* map, ULONG replacement);
  // Spare byte 1 = 00 and the image block's marker in the page's last four bytes.
  virtual void InsertTableMarker(ULONG blk, UCHAR* page);

  // First table image block (T - 5) and first reserved device block (D - M - 5).
  int64_t TableStart() const { return int64_t(m_img_blocks) - int64_t(m_blk_bad_max) - int64_t(kTableBlocks); }
  ULONG ReservedStart() const { return m_dev_blocks - m_blk_bad_max - kTableBlocks; }
  ULONG BbtPages() const { return m_bbt_pages; }
  ULONG BbmPages() const { return m_bbm_pages; }

  // ---- data, after the base's
  SocketBuffers<UCHAR> m_blank;  // one page of FF (held in slot 0)
  ULONG m_bbt_pages, m_bbm_pages;
  SocketBuffers<UCHAR> m_bbt, m_bbm;  // per socket, pages of main + spare bytes
  SocketBuffers<UCHAR> m_served;      // per socket, the page handed out with its check bytes
  BBMarkTable m_mark_table;

 private:
  // Check bytes of the page's main area in its spare area.
  void PutCheckBytes(UCHAR* page) const;
  const char* Marker(ULONG blk) const;
};
