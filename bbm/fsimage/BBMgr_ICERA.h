// The NAND layout of the ICERA modem platform. Header-copy blocks 0 to H - 1 stay in place;
// C copies of a B-block boot code follow from block H, skipped past bad blocks into the spare
// blocks below the file-system start F; up to five file-system partitions follow, each skipped
// from its own start within its data blocks and the allowance up to the next partition. Page 0
// of every header block is the image's header page with this socket's boot-copy blocks and a
// checksum, page 1 the socket's bad-block bitmap; both carry check bytes in four 528-byte runs.
// A re-programming job reads the bitmaps back as its bad-block table.
#pragma once
#include "bbm/BadBlockMgr.h"
#include "bbm/SocketBuffers.h"

// Page 0 of header block k: the image's page with these fields (little-endian) set per socket;
// the rest of the page, spare included, stays the image's but for the check bytes.
struct ICERAHeaderPage {
  static const ULONG CHECKSUM = 0;            // CalculateChecksumI4 of the 56 bytes from CHECKSUMMED
  static const ULONG CHECKSUMMED = 4;
  static const ULONG CHECKSUMMED_BYTES = 56;
  static const ULONG DEV_BLOCKS = 16;         // blocks of the device
  static const ULONG COPY_INDEX = 20;         // k, then three bytes 0
  static const ULONG BOOT_COPY_BLOCKS = 24;   // device blocks of the first block of boot copies 1 to 4
  static const ULONG BOOT_COPIES_NAMED = 4;
  static const ULONG LAST_BOOT_BLOCK = 56;    // 4-bit form: device block of the last boot-code block
};

// Page 1 of header block k: bit (b mod 8) of main byte b / 8 set for each bad block b of the
// socket, the rest of the main area 0, the spare area 0xFF but for the check bytes.
struct ICERABBBitmapPage {
  static const UCHAR MAIN_FILL = 0x00;
  static const UCHAR SPARE_FILL = 0xFF;
};

class BBMgr_ICERA : public BadBlockMgr {
 public:
  BB_SCHEME_DECLARE();

  static const int FS_PARTITIONS = 5;
  static constexpr const char* SPNAMEs_FILESYSTEMPRTs_START_BLK[FS_PARTITIONS] = {
      "ICERA: Filesystem Start Block", "ICERA: Filesystem 2nd Partition Start Block",
      "ICERA: Filesystem 3rd Partition Start Block", "ICERA: Filesystem 4th Partition Start Block",
      "ICERA: Filesystem 5th Partition Start Block"};
  static constexpr const char* SPNAMEs_FILESYSTEMPRTs_DATABLKs[FS_PARTITIONS] = {
      "ICERA: Filesystem 1st Partition Blocks", "ICERA: Filesystem 2nd Partition Blocks",
      "ICERA: Filesystem 3rd Partition Blocks", "ICERA: Filesystem 4th Partition Blocks",
      "ICERA: Filesystem 5th Partition Blocks"};
  static constexpr const char* m_spec_func_header_copies = "ICERA: Header Copies";
  static constexpr const char* m_spec_func_header_max_bb = "ICERA: Max BB in Header Area";
  static constexpr const char* m_spec_func_boot_blocks = "ICERA: Boot Code Blocks";
  static constexpr const char* m_spec_func_boot_copies = "ICERA: Boot Code Copies";

  struct FSPartition {
    ULONG start;        // N when absent
    ULONG data_blocks;  // 0 when absent
    long long bb_max;   // bad blocks it may absorb: up to the next partition, else the device maximum
    bool present;
  };

  BBMgr_ICERA(BB_SCHEME_CTOR_PARAMS);
  // All optional: the header and boot settings, the file-system start, then the starts of
  // partitions 2 to 5 and the sizes of partitions 1 to 5.
  static BBParamList DeclaredParams();

  void Initialize() override;
  void BlockNumTranslate(ULONG blk, ULONG phys[4]) override;
  ULONG NumBlocksProgGet() override;
  ULONG NumBlocksReadGet() override;
  void PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR* data[4], ImagePageInfo& info) override;
  bool BadBlocksReadNotify() override;
  bool BBMDisturbBlankCheck() override;
  int BB_QueryStyle() override;
  bool BB_InitialHandleBBMark(int arg) override;
  int BB_TableQueryPage(int index, int& blk, int& page) override;
  bool BB_TableAnalyzeResult(int index, USHORT** data) override;
  int BB_TableGetNumPages() override;
  bool BB_GetBadBlockInfo(UCHAR* table) override;
  bool PlacementOnBadBlockIntended(ULONG blk, ULONG dut, ULONG phys) override;
  ~BBMgr_ICERA() override;

  // The pages of header block k for DUT index dut, check bytes included, as the device gets them.
  void HeaderPageBuild(ULONG k, int dut, const UCHAR* image_page, UCHAR* page);
  void BitmapPageBuild(int dut, UCHAR* page);

  ULONG m_dwNumHeaderCpy;                  // H
  ULONG m_dwMaxBBallowedWithinHeaderArea;  // bad header blocks a socket may have
  ULONG m_dwBootCodeBlocks;                // B
  ULONG m_dwBootCodeCopies;                // C
  ULONG m_dwImageFSStartBlock;             // F
  ULONG m_dwBootSpareBlocks;               // S = F - (H + B x C)
  FSPartition m_fs[FS_PARTITIONS];
  UCHAR* m_BadBlockInfo_p;  // one byte per device block, bit u = bad on DUT u + 1
  int m_last_good_copy;     // the last header copy read back without error, -1 none
  ULONG m_page_buf_bytes;
  SocketBuffers<UCHAR> m_header_page;
  SocketBuffers<UCHAR> m_bitmap_page;
  SocketBuffers<UCHAR> m_read_page;
  UCHAR* m_read_words_p;  // a read page as big-endian words, then a copy to recompute codes on

 protected:
  // What the 4-bit form changes, on pages in the target's byte view: the check bytes, their
  // check on read-back, and header field LAST_BOOT_BLOCK (kept from the image here).
  virtual void CheckBytesWrite(UCHAR* page);
  virtual bool CheckBytesVerify(int index, int dut, const UCHAR* page);
  virtual void HeaderTailPut(UCHAR* page, int dut) { (void)page, (void)dut; }
  const char* ClassName() const { return m_scheme_class ? m_scheme_class : "BBMgr_ICERA"; }

  // Partition p's data holds image block blk.
  bool InPartitionData(int p, ULONG blk) const;

 private:
  struct FSGiven {
    bool start_given, blocks_given;
    ULONG start, blocks;
  };
  FSGiven m_fs_given[FS_PARTITIONS];  // the partition parameters as the job gives them

  bool ParamsRead();
  bool PartitionsDerive();  // false: the partitions overlap (reported)
  void BuffersTake();
  void BuffersFree();
  // The page of a read-back scan in the target's byte view, into m_read_page[dut].
  void ReadPageBytes(int dut, const USHORT* words);
  // Between the page's target view and the bytes the device takes: a swap of each 16-bit pair
  // on a 16-bit device, nothing on an 8-bit one.
  void TargetViewSwap(UCHAR* page);
};
