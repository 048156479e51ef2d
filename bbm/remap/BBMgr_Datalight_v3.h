// "Datalight FlashFX Pro 3.0" and the engine of its family: the image goes block for block to the
// same device blocks; a reserve of device blocks x 24 / 1024 at the top of the device stands in
// for bad blocks of the main area below it; and each socket gets two copies of its FlashFXBMP
// page, which the engine sees as the two image blocks after the user data (image blocks - reserve
// and the next), programmed into the first two adjacent free reserved blocks from the top, the
// other pages of those blocks erased. The family's variants add spare bytes to the map pages
// (MapPageSpareAdd) and read their own settings; another map rule replaces BlockMapGenerate.
#pragma once
#include "bbm/BBMarkTable.h"
#include "bbm/BadBlockMgr.h"
#include "bbm/SocketBuffers.h"
#include "bbm/remap/FlashFXBMP.h"

class BBMgrDatalight_v3 : public BadBlockMgr {
 public:
  BB_SCHEME_DECLARE();

  BBMgrDatalight_v3(BB_SCHEME_CTOR_PARAMS);

  void Initialize() override;
  void BlockNumTranslate(ULONG blk, ULONG phys[4]) override;
  ULONG NumBlocksProgGet() override;
  ULONG NumBlocksReadGet() override;
  ULONG NumWordsProgPerPageGet(ULONG blk, ULONG page) override;
  ULONG NumWordsReadPerPageGet(ULONG blk, ULONG page) override;
  void PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR* data[4], ImagePageInfo& info) override;
  bool BadBlocksReadNotify() override;
  void NewImageDataNotify() override;
  bool HasSpecialBBmark() override;
  SpecialBBMarkTable* GetSpecialBBmark() override;
  ~BBMgrDatalight_v3() override;
  // Copy 0 or 1 of the map page of DUT index dut; null before Initialize.
  UCHAR* MapPageOf(int dut, int copy) const {
    return m_bmp_page[dut] ? m_bmp_page[dut] + size_t(copy) * m_page_buf_bytes : nullptr;
  }
  // Builds every socket's map pages; true when the host refused to fail a socket.
  virtual bool BMPBufferGenerate();
  // Fills the socket's entry array and the replacements of its bad blocks; answers the upper
  // block of the pair that holds the two copies.
  virtual ULONG BlockMapGenerate(int socket, ULONG* map, bool from_top);

  // The map page's header values: the main area below the reserve, the block's main bytes coded.
  virtual FlashFXBMP::Header MapHeader() const;

  void InsertParityBit(USHORT& value, int mode, int bit) { FlashFXBMP::InsertParityBit(m_flashapi_p, value, mode, bit); }
  void InsertParityBit(ULONG& value, int mode, int bit) { FlashFXBMP::InsertParityBit(m_flashapi_p, value, mode, bit); }
  // The Hamming code of n bytes (n up to 8,192): bits 0-5 NOT CP0..CP5, bit 6 + m NOT LP(m).
  static ULONG DclEccGenerate(const UCHAR* data, ULONG n);
  // Entry v: CP0..CP5 of the byte v in bits 0-5, the byte's parity in bit 6.
  static const UCHAR ECC_CP_TABLE[256];
  // Spare bytes 0-12 FF, 13-15 the EccGen3 code of the 512 data bytes.
  static void SetSpareAreaValues(const UCHAR* data, UCHAR* spare);

  static constexpr ULONG RESERVE_PER_1024 = 24;

  // ---- data, after the base's
  ULONG m_rba_start;     // first block of the reserve
  ULONG m_rba_blks;      // blocks of the reserve
  ULONG m_uba_start;     // device block of image block 0
  ULONG m_bmp_img_blk;   // image block of map copy 0; copy 1 is the next
  ULONG m_page_buf_bytes;
  SocketBuffers<UCHAR> m_bmp_page;  // per socket, copy 0 and then copy 1
  UCHAR* m_blank_page;
  BBMarkTable m_special_bb_mark;  // 16-bit devices only
  ULONG m_bmp_phys_blk[MAX_SOCKET_NUM];  // device block of copy 0; copy 1 is the next

 protected:
  // The core's set-up after the base's, with `reserve` blocks at the top: buffers, the reserved
  // area and its checks, the map positions flagged used. False when it reported an error.
  bool CoreInitialize(ULONG reserve);

  // The variants' spare bytes of map page copy (0 or 1) of DUT index dut, handed out as the engine
  // receives it; called each time the page is handed out.
  virtual void MapPageSpareAdd(int dut, int copy, UCHAR* page);
  // Exchanges the two bytes of each word of a page on a 16-bit device (8-bit byte order and
  // back); nothing on an 8-bit device.
  void PageByteOrderSwap(UCHAR* page) { BBMgr_SwapEndian(page, m_page_buf_bytes, nullptr, 0); }
  // Fails DUT index dut with the line unless this scan has failed it already.
  void SocketFail(int dut, const char* line);
  // Entry index of a device block.
  ULONG EntryOf(ULONG blk) const { return m_dev_blocks - 1 - blk; }

  // The destructor's trace line; a class built on this core that traces as a scheme of its own
  // puts its line here.
  const char* m_dtor_trace = "BBMgrDatalight_v3: dtor\n";

 private:
  void FreeBuffers();

  bool m_failed[MAX_SOCKET_NUM];  // failed by this scan's map building
  bool m_refused;                 // the host refused a failure
};

// The earlier map rule of the 3.0 writers: the pair at the top run of the device (a bad block
// at the top passed, a good block directly above a bad one set aside with it), the replacements
// directly below the pair, each passing the bad candidates it meets. The pair and every
// replacement stay inside the top ReserveLimit() blocks: a socket whose layout needs more fails
// alone with "Reserved block array too small", the top blocks it needs named.
class BBMgrDatalight_v3TopRun : public BBMgrDatalight_v3 {
 public:
  using BBMgrDatalight_v3::BBMgrDatalight_v3;
  ULONG BlockMapGenerate(int socket, ULONG* map, bool from_top) override;

 protected:
  // Bad blocks below this one are only counted: they get no replacement.
  virtual ULONG ReplacedFrom() const { return 0; }
  // The entry of the reserved block that replaces bad block b.
  virtual FlashFXBlockMap ReplacementEntry(ULONG b) const { return b | FlashFXBMP::ENTRY_REPLACES; }
  // Top blocks the pair and the replacements may take.
  virtual ULONG ReserveLimit() const { return m_blk_bad_max; }
};
