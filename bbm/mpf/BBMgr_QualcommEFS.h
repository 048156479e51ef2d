// The code-and-file-system schemes: a boot/code partition from block 0 and an embedded file
// system moved from its image start block to a device start block. The code partition is
// skip-mapped from device block 0, the file-system image from its device start; the image blocks
// between them carry no data. Bad blocks before the device file-system start must fit into the
// padding between the code partition's end and that start. The forms differ in which socket
// tests they make and in what the gap blocks map to (a style record).
#pragma once
#include "bbm/mpf/BBMgr_Qualcomm.h"
#include "bbm/mpf/PartitionMap.h"

class BBMgr_EFSCore : public BBMgr_Qualcomm {
 public:
  struct EfsStyle {
    bool m_fs_start_good = true;    // a bad device file-system start block fails the socket
    bool m_whole_count = false;     // every stored bad block must fit into the padding and the maximum
    bool m_gap_skip_mapped = false;  // the gap blocks are skip-mapped on after the code partition
    const char* m_source = nullptr;  // source name in errors
  };

  BBMgr_EFSCore(const EfsStyle& style, BB_SCHEME_CTOR_PARAMS);
  static BBParamList StyleParams(const EfsStyle& style);
  static BBParamList DeclaredParams() { return StyleParams(EfsStyle{}); }

  using BBMgr_Skip::BlockNumTranslate;
  void Initialize() override;
  void BlockNumTranslate(ULONG blk, ULONG phys[4]) override;
  // The socket tests, then the maps; true when a failed socket was the job's last.
  bool BadBlocksReadNotify() override;
  ~BBMgr_EFSCore() override;

  void MapBlocks();

  ULONG m_img_fs_start;  // "EFS: Image Start block"
  ULONG m_dev_fs_start;  // "EFS: Device Start block"
  ULONG m_fs_padding;    // blocks between the code partition and the device file-system start
  ULONG m_code_size;     // "EFS: Boot/Code Partition Size"
  PartitionBlockMap* m_blk_map[MAX_SOCKET_NUM];

 protected:
  const EfsStyle& m_style;
};

// "Qualcomm MSM6100 EFS style": the reference form.
class BBMgr_QualcommEFS : public BBSchemeTraced<BBMgr_QualcommEFS, BBMgr_EFSCore> {
 public:
  BB_SCHEME_DECLARE();
  explicit BBMgr_QualcommEFS(BB_SCHEME_CTOR_PARAMS);

 protected:
  BBMgr_QualcommEFS(const EfsStyle& style, BB_SCHEME_CTOR_PARAMS);
};
