// The devices whole jobs of the Harman, BTSS, Monahans/FlashFX mix, MTK, mixed-style, MTK MTD and
// XOR-remapped partition rows must leave (RowJobPlan, one socket's factory bad blocks), worked out
// from the schemes' layouts by the end-to-end tests' references.
#pragma once
#include <cstdint>
#include <set>

#include "sim/SimJob.h"
#include "tools/E2EKit.h"

namespace rowref {

// The "QMP Partition" placement; from partition 5 on (of the consecutive used ones) the pages of
// a partition's last data block past its "QMP Partition n validpagecnt" stay erased.
e2e::Device HarmanValidPages(const sim::JobPlan& plan, const std::set<uint32_t>& bad, int socket);
// The "QMP Partition" placement with device block 0 carrying image block 0, its pages 0 to 2 the
// socket's bad-block list page and page 3 its status page.
e2e::Device BtssListPages(const sim::JobPlan& plan, const std::set<uint32_t>& bad, int socket);
// The Monahans area of "MONFX41_MIX: Monahans blocks" at the front with its table, the pool of
// "MON: Number of Reserved blocks" at the end, the FlashFX 4.1 map area between them.
e2e::Device MonahansFx41Mix(const sim::JobPlan& plan, const std::set<uint32_t>& bad, int socket);
// The MTK FDM 4.5 (feature bit 0 set) and File Trans code partitions without a file system: every
// programmed image block by skip placement, the boot header in page 0 of image block 0 and the
// ListPage in the last page of partition 2's first block.
e2e::Device MtkFdmCode(const sim::JobPlan& plan, const std::set<uint32_t>& bad, int socket);
// The MTK WCT schemes' feature mode 3 without a file system: the header blocks before partition 0
// left out, the code area by skip placement from partition 0, the boot header in partition 0's
// first page and the ListPage in the last page of partition 1's first block.
e2e::Device MtkWctCode(const sim::JobPlan& plan, const std::set<uint32_t>& bad, int socket);
// The mixed-style partitions: style 1 skipping forward from Start, style 2 packed backward from
// End with a map page in each block.
e2e::Device MixedStylePartitions(const sim::JobPlan& plan, const std::set<uint32_t>& bad, int socket);
// The MTK MTD partitions: data by "Partition n Physical Start" on the device's good blocks.
e2e::Device MtdPartitions(const sim::JobPlan& plan, const std::set<uint32_t>& bad, int socket);
// The "QMP Partition" placement in logical blocks, the device's 32-block groups in reverse order.
e2e::Device XorPartitions(const sim::JobPlan& plan, const std::set<uint32_t>& bad, int socket);

}  // namespace rowref
