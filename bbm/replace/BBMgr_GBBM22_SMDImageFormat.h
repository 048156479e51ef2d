// The GBBM v2.2 schemes: the six-position reserved-area form (two blank blocks, UPCB and
// partner, LPCB and partner) with the partition-information page from "NumOfPartEntry" and the
// "Partition <n> ..." parameters, the EPIA page, four-sector maps, and on packed large pages
// the inverted check bytes of every control sector in its spare piece. The AMAX variant also
// rebuilds every control page at the start of each walk (image block 0, page 0).
#pragma once
#include "bbm/replace/BBMgr_ReservedArea.h"

class BBMgr_GBBM22Core : public BBMgr_ReservedArea {
 public:
  static const ULONG EPIA_TEXT_BYTES = 252;

  static BBParamList DeclaredParams();

  BBMgr_GBBM22Core(BB_SCHEME_CTOR_PARAMS, bool rebuild_each_walk);

  void Initialize() override;
  void PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR* data[4], ImagePageInfo& info) override;
  bool PCBBufferGenerate() override;

  ULONG m_epia_id = 0;
  ULONG m_epia_size = 0;
  UCHAR m_epia_info[512];
  ULONG m_xsr_part_id[XSR_PART_ENTRIES_MAX] = {};
  ULONG m_xsr_part_attr[XSR_PART_ENTRIES_MAX] = {};
  ULONG m_xsr_part_start[XSR_PART_ENTRIES_MAX] = {};
  ULONG m_xsr_part_len[XSR_PART_ENTRIES_MAX] = {};
  ULONG m_partition_num = 0;
  XSRPartEntry m_part_entry[XSR_PART_ENTRIES_MAX] = {};

 protected:
  void SchemeParamsRead() override;
  UCHAR* ControlPagesArea(uint64_t bytes) override;
  void PartInfoBuild(int dut, UCHAR* page) override;
  void EPIABuild(int dut, UCHAR* page) override;
  ULONG MapEntriesMax() const override;

 private:
  void InitializePartInfo();
  void EPIATextRead(const char* name, UCHAR* field);

  bool m_rebuild_each_walk;
};
