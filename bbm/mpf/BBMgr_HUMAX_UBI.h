// "HUMAX UBI Style": the image carries its own partition table in image block 0 (never
// programmed): up to 15 partitions, each with its data's place in the image (from image block 1,
// back to back in table order) and its device range, and which of them hold UBI. Each
// partition's data skip bad blocks from its first device block on. A UBI partition's device
// blocks after its data become empty UBI blocks: image blocks after all the data stand for them,
// and page 0 of each gets the partition's erase-counter header page (its image sequence number,
// a CRC-32 and a 4-bit BCH code over GF(2^14) in the spare area), the other pages staying
// erased; a data block of a UBI partition whose first image page is blank is written the same way.
#pragma once
#include "bbm/mpf/BBMgr_Qualcomm.h"
#include "bbm/mpf/PartitionMap.h"

class BBMgr_HUMAXUBI : public BBSchemeTraced<BBMgr_HUMAXUBI, BBMgr_Qualcomm> {
 public:
  BB_SCHEME_DECLARE();
  static const ULONG kMaxParts = 15;
  static const ULONG kNone = kMaxParts;

  // One entry of the image's partition table, in blocks: its data are image blocks LStart + 1 to
  // LStart + LSize, its device range PStart to PStart + PSize - 1.
  struct UbiPartition {
    ULONG LStart, LSize, PStart, PSize;
  };

  // Where the header's fields lie in image block 0.
  static const ULONG kCountOffset = 4;
  static const ULONG kTableOffset = 512;
  static const ULONG kFlagsOffset = 752;
  static const ULONG kHeaderBytes = kFlagsOffset + kMaxParts;
  // The image sequence bytes in the first page of a UBI partition's first data block.
  static const ULONG kSeqOffset = 24;
  // The erase-counter header: its bytes before the CRC, and the CRC's place.
  static const ULONG kEcCrcOffset = 60;
  static const ULONG kEcBytes = 64;
  // The spare code: per 512-byte sector i, 7 check bytes at spare byte 16i + 9.
  static const ULONG kSector = 512;
  static const ULONG kCheckBytes = 7;
  static const ULONG kSpareStride = 16;
  static const ULONG kCheckAt = 9;
  static const ULONG kSectorPad = 9;  // 0xFF bytes after each sector in the code's message

  explicit BBMgr_HUMAXUBI(BB_SCHEME_CTOR_PARAMS);
  ~BBMgr_HUMAXUBI() override;

  using BBMgr_Qualcomm::BlockNumTranslate;
  void Initialize() override;
  void BlockNumTranslate(ULONG blk, ULONG phys[4]) override;
  ULONG NumBlocksProgGet() override;
  void PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR* data[4], ImagePageInfo& info) override;
  bool BadBlocksReadNotify() override;
  bool BBMDisturbBlankCheck() override { return true; }
  bool PlacementOnBadBlockIntended(ULONG blk, ULONG dut, ULONG phys) override;

  // Rebuilds the four maps from the current bad lists; true when no socket is left.
  bool MapBlocks();
  // The UBI partition whose data, or whose empty area, holds image block blk; kNone when none.
  ULONG DataPartitionOf(ULONG blk) const;
  ULONG EmptyAreaOf(ULONG blk) const;
  // The device block of an empty block that socket s leaves out: the partition's k-th bad block
  // there for the area's k-th left-out block, so that no two share one; all ones when none.
  ULONG LeftOutBlock(int s, ULONG p, ULONG blk) const;

  // The 7 check bytes of one sector (512 bytes, then 9 bytes of 0xFF), highest power first.
  static void CalculateECC(const UCHAR* sector, UCHAR* parity);
  // The check bytes of a page's four sectors into its spare area.
  static void CalculateSpareData(const UCHAR* page, UCHAR* spare);
  // The erase-counter header page of a partition with these image sequence bytes: page_bytes
  // long, its spare area from byte main_bytes on (at least 2,048 main bytes and 64 spare bytes).
  static void BuildEcPage(const UCHAR seq[4], UCHAR* page, ULONG main_bytes, ULONG page_bytes);

  PartitionBlockMap* m_dwBlockMap[MAX_SOCKET_NUM];
  UCHAR* m_ec_page[kMaxParts];
  UCHAR* m_blank_page;
  UbiPartition m_ubi_part[kMaxParts];
  ULONG m_Blank_info[kMaxParts][2];  // the empty area's image blocks: start, end (exclusive)
  ULONG m_num_partitions;
  ULONG m_data_partitions;  // the entries before the first without data
  ULONG m_tot_img_blks;
  ULONG m_tot_real_img_blks;
  UCHAR IsUBIFS[kMaxParts];
  ULONG blankdatacheck;
  ULONG currentblocknum;
  ULONG m_hdr_blocks;

 private:
  bool ReadHeader();
  bool CheckHeader();
  bool IsUbi(ULONG p) const { return p < m_data_partitions && IsUBIFS[p] == 1; }
};
