// The XSR schemes with six control-block positions and a partition list that ends at the first
// partition not given: "Samsung GBBM2.2 For PIA File" places the image from the UBA start as
// the reserved-area skeleton does; "XSR with ADI solution" keeps image and device block numbers
// equal with a skip-placed boot area in blocks 0 to 7. Both have one-sector maps (at most 127
// stored bad blocks), the check bytes of GetECC in the spare of large control pages, and a
// header-only map kind of their own on the second page of the UPCB and LPCB.
#pragma once
#include "bbm/replace/BBMgr_ReservedArea.h"

class BBMgr_XsrPartitionCore : public BBMgr_ReservedArea {
 public:
  // What differs between the two schemes, as data.
  struct Style {
    ULONG m_version;          // of the partition-information page
    bool m_count_nonzero;     // the count: 1 + the partitions read whose Start is not 0 (else: those read)
    bool m_lpcb_names_itself; // the LPCB header's block field: its own block (else its partner)
    ULONG m_check_bytes;      // of GetECC in large spares: 4 (GetECC4) or 3 (GetECC3)
  };

  BBMgr_XsrPartitionCore(BB_SCHEME_CTOR_PARAMS, const Style& style);

  void Initialize() override;
  ULONG NumBlocksReadGet() override { return NumBlocksProgGet(); }
  void PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR* data[4], ImagePageInfo& info) override;
  bool PCBBufferGenerate() override;

  UCHAR m_partition_num = 0;
  ULONG m_xsr_part_id[XSR_PART_ENTRIES_MAX] = {};
  ULONG m_xsr_part_attr[XSR_PART_ENTRIES_MAX] = {};
  ULONG m_xsr_part_start[XSR_PART_ENTRIES_MAX] = {};
  ULONG m_xsr_part_len[XSR_PART_ENTRIES_MAX] = {};
  XSRPartEntry m_part_entry[XSR_PART_ENTRIES_MAX] = {};

 protected:
  void PartInfoBuild(int dut, UCHAR* page) override;
  void PageBuild(int kind, int dut, UCHAR* page) override;
  void SpareWrite(int kind, UCHAR* page) override;
  ULONG MapEntriesMax() const override { return XSR_MAP_SECTOR_ENTRIES; }

 private:
  void InitializePartInfo();

  Style m_style;
};
