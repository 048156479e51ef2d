// "File System style": the image goes block for block to the same device blocks; a reserved
// area of as many blocks as the bad-block maximum, at the device end, gives each bad block a
// replacement, and the {bad block, replacement} map is written into page 0 of block 0 of each
// socket after the image page's first 8 bytes. Block 0 must therefore be good.
#pragma once
#include "bbm/BadBlockMgr.h"
#include "bbm/SocketBuffers.h"

class BBMgrFS : public BadBlockMgr {
 public:
  BB_SCHEME_DECLARE();

  BBMgrFS(BB_SCHEME_CTOR_PARAMS);

  void Initialize() override;
  void BlockNumTranslate(ULONG blk, ULONG phys[4]) override;
  ULONG NumBlocksProgGet() override;
  ULONG NumBlocksReadGet() override;
  void PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR* data[4], ImagePageInfo& info) override;
  bool BadBlocksReadNotify() override;
  ~BBMgrFS() override;

  // Replacements and map page of every socket; true when the host refused to fail a socket.
  bool BMPBufferGenerate();

  // The map starts after the image page's own first bytes.
  static const ULONG MAP_OFFSET = 8;
  static const ULONG MAP_ENTRY_BYTES = 4;

  ULONG m_usRBAStartNo;
  ULONG m_usRBABlkAmount;
  ULONG m_page_buf_bytes;
  SocketBuffers<UCHAR> m_fs_map;
  SocketBuffers<UCHAR> m_fs_map_page0;

 private:
  void MapEntryPut(UCHAR* p, ULONG value);
};
