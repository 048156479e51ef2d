// The skeleton of the XSR/GBBM schemes. The device is cut into the blocks below the UBA start
// (untouched), the user data area from the UBA start up to the RBA start (a locked part below
// the unlocked start, an unlocked part from it) and the RBA up to the last block. Image block 0
// goes to the UBA start and the image follows block for block; a bad block of the data area is
// replaced, per socket, by a good RBA block; the RBA also holds the control blocks, which the
// engine sees as extra image blocks after the image data (control positions). Three positions
// (UPCB, its partner, LPCB) or six (two blank blocks, UPCB and partner, LPCB and partner).
// A base for the schemes: they add their page layouts (PageDataGet) and settings.
#pragma once
#include <cstdint>

#include "bbm/BadBlockMgr.h"
#include "bbm/replace/XSRControlPages.h"

class BBMgr_ReservedArea : public BadBlockMgr {
 public:
  static const ULONG THREE_POSITIONS = 3;
  static const ULONG SIX_POSITIONS = 6;
  static const int PAGE_KINDS_MAX = 8;

  static constexpr const char* m_spec_func_unlocked_start = "Unlocked area: Start block";
  static constexpr const char* m_spec_func_OS_start = "OS: Start block";
  static constexpr const char* m_spec_func_OS_size = "OS: Number of blocks";

  BBMgr_ReservedArea(BB_SCHEME_CTOR_PARAMS, ULONG positions);
  // The area parameters; a three-position scheme names ThreePositionParams as its base list.
  static BBParamList DeclaredParams();
  static BBParamList ThreePositionParams();

  void Initialize() override;
  void BlockNumTranslate(ULONG blk, ULONG phys[4]) override;
  ULONG NumBlocksProgGet() override;
  ULONG NumBlocksReadGet() override;
  ULONG NumWordsProgPerPageGet(ULONG blk, ULONG page) override;
  ULONG NumWordsReadPerPageGet(ULONG blk, ULONG page) override;
  bool BadBlocksReadNotify() override;
  ~BBMgr_ReservedArea() override;
  // Builds every socket's control pages; true when the host refused to fail a socket.
  virtual bool PCBBufferGenerate();
  // Control blocks and the replacement of every stored bad block, per socket.
  virtual bool CalculateReplacementBlks();

  // The device block of control position k (0 .. positions - 1) on DUT index dut.
  ULONG ControlBlock(ULONG k, int dut) const;
  // The page buffer of a page kind for DUT index dut; null for a kind this form lacks.
  UCHAR* PageBuffer(int kind, int dut) const;
  ULONG Positions() const { return m_positions; }

  // Where a sector or spare piece of a packed large control page comes from: a page kind's
  // buffer (its sector `sector`), or one of these.
  static const int XSR_SRC_BLANK = -1;      // FF
  static const int XSR_SRC_KEEP = -2;       // the page it is laid over (an image page)
  static const int XSR_SRC_SIGNATURE = -3;  // a map sector holding the signature alone (sectors only)
  struct SectorSource {
    int kind;
    ULONG sector = 0;
  };
  struct PackedLayout {
    SectorSource sectors[4];
    int pieces[4];
  };

  UCHAR m_bus_width;
  ULONG m_usRBAStartNo;
  ULONG m_usRBABlkAmount;
  ULONG m_usUBAStartNo;
  ULONG m_img_data_blks;
  ULONG m_UnlockedAreaStartBlk;
  ULONG m_pre_UPCB_blk[2][MAX_SOCKET_NUM];  // six positions only
  ULONG m_first_LPCB_blk[MAX_SOCKET_NUM];
  ULONG m_next_LPCB_blk[MAX_SOCKET_NUM];    // six positions only
  ULONG m_first_UPCB_blk[MAX_SOCKET_NUM];
  ULONG m_next_UPCB_blk[MAX_SOCKET_NUM];
  ULONG m_page_buf_bytes;
  UCHAR* m_upcb_hdr_page[MAX_SOCKET_NUM];
  UCHAR* m_partinfo_page[MAX_SOCKET_NUM];
  UCHAR* m_lpcb_hdr_page[MAX_SOCKET_NUM];
  UCHAR* m_umap_page[MAX_SOCKET_NUM];
  UCHAR* m_lmap_page[MAX_SOCKET_NUM];
  UCHAR* m_upcb2_hdr_page[MAX_SOCKET_NUM];  // six positions only
  UCHAR* m_epia_page[MAX_SOCKET_NUM];       // six positions only
  UCHAR* m_empty_map_page[MAX_SOCKET_NUM];  // the schemes that have the kind
  UCHAR* m_blank_page;
  UCHAR* m_compose_page[MAX_SOCKET_NUM];

 protected:
  // The scheme's own settings, read after the area settings and before the checks.
  virtual void SchemeParamsRead() {}
  // The area settings after the RBA size (with their event-log lines and the scheme's own),
  // and the first area check that fails (null: none).
  virtual void AreaParamsRead();
  virtual const char* AreaFault();
  // The page kinds the scheme builds, one bit a kind: 0 to 4, and 5, 6 of the six-position form.
  // Set in the constructor.
  unsigned m_kinds;
  // Stored bad blocks below this block keep their ReplBlk and are in no map.
  ULONG m_replaced_from = 0;
  // Where the page kinds' buffers lie, `bytes` in all; null: each its own piece of the module
  // heap. Asked once the base set-up has run.
  virtual UCHAR* ControlPagesArea(uint64_t) { return nullptr; }
  // The main area of one page kind (before its spare and the byte exchange).
  virtual void PageBuild(int kind, int dut, UCHAR* page);
  // Flags the control positions used in both host block maps.
  virtual void ControlPositionsFlag();
  // Main areas of kinds 1 and 6 (partition information, EPIA): the schemes that have them.
  virtual void PartInfoBuild(int dut, UCHAR* page);
  virtual void EPIABuild(int dut, UCHAR* page);
  // The spare of a finished page kind, by the page geometry.
  virtual void SpareWrite(int kind, UCHAR* page);
  void SetSpareAreaValues(int kind, UCHAR* page);
  void SetSpareAreaValuesLargeDW(int kind, UCHAR* page);

  bool IsControlPosition(ULONG blk) { return blk >= m_img_data_blks && blk < NumBlocksProgGet(); }

  // The most stored bad blocks whose map reaches the device; a socket with more fails with the
  // map-table line. Default: one sector (three positions) or two (six).
  virtual ULONG MapEntriesMax() const;

  // ---- control pages handed to the engine (PageDataGet of a control position)
  // Error 40 for a block at or above NumBlocksProgGet or a page at or above the pages per block.
  bool ControlPageInRange(ULONG blk, ULONG page);
  // m_blank_page for every socket, per socket.
  void ServeBlank(DATA_MODE_E& mode, UCHAR* data[4]);
  // Each socket its own buffer of the kind.
  void ServeKind(int kind, DATA_MODE_E& mode, UCHAR* data[4]);
  // Each socket its buffer of the kind with main bytes 512-1023 a copy of bytes 0-511 (the
  // 1,024-byte pages of 16-bit parts), assembled in m_compose_page.
  void ServeDoubled(int kind, DATA_MODE_E& mode, UCHAR* data[4]);
  // Each socket a packed large page assembled in m_compose_page over base (null: FF), with the
  // inverted check bytes of every placed sector in its piece when ecc. Pages whose main area is
  // not 2,048 bytes have no packed layout: error 552 "Not defined spare area.".
  void ServePacked(const PackedLayout& layout, bool ecc, const UCHAR* base, DATA_MODE_E& mode, UCHAR* data[4]);
  // Error 552 for a page size without control page layout at a control position.
  void PageSizeRefused();
  // The 512-word pages of the six-position form at control position k (2 UPCB, 4 LPCB; the other
  // positions blank): one buffer a page (8-bit), or its first sector twice (16-bit).
  void SixPositionSmallPage(ULONG k, ULONG page, DATA_MODE_E& mode, UCHAR* data[4]);
  // The 512-word pages of the three-position form at control position k: the headers on pages
  // 0 and 1, the maps from page 4; pages 2 and 3 blank (UPCB) or the image's own (LPCB).
  void ThreePositionSmallPage(ULONG k, ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR* data[4], ImagePageInfo& info);
  // A packed map page of one-sector maps: sectors 0 and 1 the map's sector, 2 and 3 its signature
  // alone, every piece the map's spare.
  static PackedLayout OneSectorMapPage(int kind);

 private:
  void PageBuffersTake();
  void PageBuffersFree();
  void PagesBuild(int dut);
  ULONG GoodAtOrAbove(int dut, ULONG from);
  ULONG GoodAtOrBelow(int dut, ULONG from);
  UCHAR** KindBuffers(int kind);

  ULONG m_positions;
  bool m_pages_in_area = false;
};
