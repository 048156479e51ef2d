// "WSP NAND Training": the image spans the whole device. Data blocks keep their numbers; a bad
// data block is replaced by the next good block of a reserved area (RBA) just below the last
// two device blocks; image blocks dev - 2 and dev - 1 go, per socket, to the two highest good
// device blocks, whose image pages carry the next free RBA block, a bit mask of the bad data
// blocks and their table. Pages of 2,048 main bytes get check words over each 256 bytes.
#pragma once
#include "bbm/BadBlockMgr.h"
#include "bbm/SocketBuffers.h"

class BBMgr_MTK_WSP : public BBSchemeTraced<BBMgr_MTK_WSP, BadBlockMgr> {
 public:
  BB_SCHEME_DECLARE();
  static BBParamList DeclaredParams();
  using BBSchemeTraced::BBSchemeTraced;

  void Initialize() override;
  void BlockNumTranslate(ULONG blk, ULONG phys[4]) override;
  using BadBlockMgr::BlockNumTranslate;
  ULONG NumBlocksProgGet() override { return m_dev_blocks; }
  ULONG NumBlocksReadGet() override { return m_dev_blocks; }
  ULONG NumWordsProgPerPageGet(ULONG blk, ULONG page) override;
  ULONG NumWordsReadPerPageGet(ULONG blk, ULONG page) override;
  void PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR* data[4], ImagePageInfo& info) override;
  bool BadBlocksReadNotify() override;
  void NewImageDataNotify() override {}
  // Table blocks, replacements, bit mask and bad-block table of every socket; true when the
  // host refused to fail a socket.
  virtual bool CalculateReplacementBlks();

  // The bad-block table pages start after the bit-mask page.
  static const ULONG BITMASK_PAGE = 3;
  static const ULONG BBT_FIRST_PAGE = 4;
  // Where page 0 carries the next free block.
  static const ULONG NEXT_FREE_AT = 12;

  ULONG m_usRBAStartNo = 0;
  ULONG m_usRBABlkAmount = 0;
  ULONG m_usUBAStartNo = 0;
  ULONG m_usBitMaskSize = 0;
  ULONG m_usBBTSize = 0;
  ULONG m_page_buf_bytes = 0;
  ULONG m_next_free_blk[MAX_SOCKET_NUM] = {};
  ULONG m_img_data_blks = 0;
  SocketBuffers<UCHAR> m_bbt;
  SocketBuffers<UCHAR> m_bitmask;
  SocketBuffers<UCHAR> m_page_buf;
  ULONG m_table_blk[MAX_SOCKET_NUM][2] = {};

 private:
  // Bytes of the bad-block table on each of its pages: half the main area.
  ULONG TableBytesPerPage() const { return m_page_size * m_dev_word_size / 2; }
  // Builds page `page` of a table block for every socket; false for a page that is the image's.
  bool TablePageBuild(ULONG blk, ULONG page, const UCHAR* image);
  const char* ParamFault();
};
