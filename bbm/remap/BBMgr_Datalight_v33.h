// "Datalight FlashFX Pro 3.3": the image block for block in the same device blocks, the top
// m_blk_bad_max blocks (the reserved area) not programmed from the image; the two highest good
// blocks are the header blocks, and each bad block of the main area is replaced by the next good
// block below them, downward. The image block two below the image's end carries the socket's
// FlashFXBBMHeader page, written into its lower header block.
#pragma once
#include "bbm/BadBlockMgr.h"
#include "bbm/remap/FlashFXBMP.h"

class BBMgrDatalight_v33 : public BadBlockMgr {
 public:
  BB_SCHEME_DECLARE();

  BBMgrDatalight_v33(BB_SCHEME_CTOR_PARAMS);

  void Initialize() override;
  void BlockNumTranslate(ULONG blk, ULONG phys[4]) override;
  using BadBlockMgr::BlockNumTranslate;
  ULONG NumBlocksProgGet() override;
  ULONG NumBlocksReadGet() override;
  void PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR* data[4], ImagePageInfo& info) override;
  bool BadBlocksReadNotify() override;
  void NewImageDataNotify() override;
  ~BBMgrDatalight_v33() override;
  // Builds every socket's header; false (the host refused nothing here).
  virtual bool BMPBufferGenerate();
  static BBParamList DeclaredParams();

  static constexpr ULONG RESERVE_PER_1024 = 24;  // the maximum of bad blocks unless "BB: max allowed"

  // ---- data, after the base's
  ULONG m_header_len;                            // L
  UCHAR* m_header_buf[MAX_SOCKET_NUM];           // per socket, L + one page
  UCHAR* m_page_buf[MAX_SOCKET_NUM];             // per socket, one page
  ULONG m_ReservedAreaBlocks;                    // A = maximum bad blocks + 2
  ULONG m_serial_number;
  ULONG m_HeaderPhyBlock[MAX_SOCKET_NUM];        // lower header block, holds the header page
  ULONG m_HeaderPhyBlockNext[MAX_SOCKET_NUM];    // upper header block, only named

 protected:
  // The image block that carries the header page.
  ULONG HeaderImageBlock() const { return m_img_blocks - 2; }
  // Whether the page is one of the header's pages (handed out per socket).
  bool IsHeaderPage(ULONG blk, ULONG page) const {
    return blk == HeaderImageBlock() && page <= m_header_len / m_mainarea_sz_bytes;
  }

 private:
  FlashFXBBMHeader::Fields HeaderFields(int dut) const;
  // The socket's header blocks and replacements; a socket that cannot have them is failed and
  // gets no further steps. True when the host refused the failure.
  bool PlaceSocket(int dut);
  void FreeBuffers();
};
