// The SG bad-block-table schemes on 2048-byte pages: the image placed by skipping bad blocks, or
// partition by partition, and two table copies (a header page and a page of two bits per block)
// in the two highest good blocks of each socket, served as the image's last two blocks. Every
// table page carries a 16-bit Hamming code per 256 main bytes in spare bytes 0 to 15.
#pragma once
#include "bbm/bbt/BBMgr_SkipMapped.h"
#include "bbm/mpf/PartitionSet.h"

class BBMgr_SGBBTCore : public BBMgr_SkipMapped {
 public:
  struct SgStyle {
    bool m_partitions = false;      // placed partition by partition ("QMP Partition ...")
    const char* m_source = nullptr;  // source name in errors
  };
  static const ULONG kPagesPerSocket = 4;  // BBT0 header, BBT0 table, BBT1 header, BBT1 table
  static const ULONG kHeaderBytes = 31;    // bytes 0 to 30 of a header page are fields (00 but for them)
  static const ULONG kCodeChunk = 256;

  BBMgr_SGBBTCore(const SgStyle& style, BB_SCHEME_CTOR_PARAMS);
  static BBParamList StyleParams(const SgStyle& style);

  void Initialize() override;
  void NewDevicesNotify() override;
  bool BadBlocksReadNotify() override;
  void PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR* data[4], ImagePageInfo& info) override;

  // Socket s's page n (0 to 3) in the work space.
  UCHAR* AreaPage(int s, ULONG n) const { return m_workspace_p + (kPagesPerSocket * ULONG(s) + n) * m_page_bytes_b; }

  // ---- data, after the base's
  UCHAR* m_workspace_p = nullptr;
  PartitionSet m_parts;

 private:
  const SgStyle m_style;
  bool m_geometry_ok;
  void FlagPartitions();
  bool MapPartitions();
  void WriteTables(int s);
};

#define BB_SG_BBT_VARIANT(CLASS, ID, NAME, ...) \
  BB_STYLED_VARIANT(CLASS, BBMgr_SGBBTCore, BBMgr_SGBBTCore::SgStyle, ID, NAME, "", __VA_ARGS__)
