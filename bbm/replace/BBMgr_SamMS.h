// "Samsung Windows CE style": each socket gets a table block near the device end whose page 0
// holds the image's first page and whose further pages hold the BBFI table, one 16-bit entry a
// device block naming the replacement of each bad block (taken downward from just below the
// table block). The rest of the image goes one page down: device page p of block b holds image
// page p + 1 of block b, and its last page image page 0 of block b + 1.
#pragma once
#include "bbm/BadBlockMgr.h"
#include "bbm/SocketBuffers.h"

class BBMgr_SamMS : public BBSchemeTraced<BBMgr_SamMS, BadBlockMgr> {
 public:
  BB_SCHEME_DECLARE();
  BBMgr_SamMS(BB_SCHEME_CTOR_PARAMS);

  void Initialize() override;
  void BlockNumTranslate(ULONG blk, ULONG phys[4]) override;
  using BadBlockMgr::BlockNumTranslate;
  ULONG NumBlocksProgGet() override;
  ULONG NumBlocksReadGet() override { return NumBlocksProgGet(); }
  void PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR* data[4], ImagePageInfo& info) override;
  bool BadBlocksReadNotify() override;
  ~BBMgr_SamMS() override;

  // The entry of a device block in a table: slot 1 + block + skip, two bytes a slot, the slots
  // running through main and spare areas of the table pages. Null for a slot past the table.
  USHORT* GetPointerToBlockInBBFI(USHORT* table, ULONG block) const;
  // The image block that stands for the table block.
  ULONG TablePosition() const { return m_dev_blocks - m_blk_bad_max - 1; }

  ULONG m_bbfi_blk[MAX_SOCKET_NUM] = {};
  ULONG m_bbfi_cnt[MAX_SOCKET_NUM] = {};
  ULONG m_next_repl[MAX_SOCKET_NUM] = {};
  SocketBuffers<UCHAR> m_bbfi;
  UCHAR* m_first_page = nullptr;
  UCHAR* m_tail_page = nullptr;
  UCHAR* m_first_spare = nullptr;
  ULONG m_bbfi_bytes = 0;
  ULONG m_spare_bytes;

 private:
  // Slots of a table page's main area and of its spare area.
  ULONG MainSlots() const { return m_page_size * m_dev_word_size / 2; }
  ULONG SpareSlots() const { return m_spare_sz * m_dev_word_size / 2; }
  ULONG SlotOf(ULONG block) const;
  // Image page `page` of block `blk` into `buf` from the image file; error 40 when short.
  void ImagePageFetch(ULONG blk, ULONG page, UCHAR* buf);
  void TableBuild(int dut);
  void TablePageSpare(UCHAR* page);
};
