// The devices whole jobs of some scheme table rows must leave (RowJobPlan, one socket's factory
// bad blocks), worked out from the schemes' layouts by the end-to-end tests' references.
#pragma once
#include <cstdint>
#include <set>

#include "sim/SimJob.h"
#include "tools/E2EKit.h"

namespace rowref {

// Image block i on the i-th good block, the factory marks at spare byte 0 kept.
e2e::Device SkipPlaced(const sim::JobPlan& plan, const std::set<uint32_t>& bad, int socket);
// The same, each bad block also marked at spare byte 5 on pages 0 and 1, the scheme's own mark.
e2e::Device SkipPlacedOwnMark(const sim::JobPlan& plan, const std::set<uint32_t>& bad, int socket);
// The zoned skip schemes: zones of 1,024 device blocks holding 1,000 image blocks, zone 0 one more
// for the first class.
e2e::Device SkipZoned(const sim::JobPlan& plan, const std::set<uint32_t>& bad, int socket);
// Only image block 0, and the last block when it holds data, placed by the skip rule.
e2e::Device SkipBlock0Only(const sim::JobPlan& plan, const std::set<uint32_t>& bad, int socket);
// The skip placement with the fixed pages of image block 0 the MLC schemes leave out erased.
e2e::Device SkipMlcFixedPages(const sim::JobPlan& plan, const std::set<uint32_t>& bad, int socket);
// The "QMP Partition" partitions of the plan, each skipping the bad blocks inside itself.
e2e::Device QmpPartitions(const sim::JobPlan& plan, const std::set<uint32_t>& bad, int socket);
// The counted partitions from "QMP Partition 0" on after "QMP Data Offset", each skipping its
// bad blocks (the NComputing form's first one one to one, with holes).
e2e::Device CountedPartitions(const sim::JobPlan& plan, const std::set<uint32_t>& bad, int socket);
// The Palm boot code, tokens and OS image partitions, each skipping its bad blocks.
e2e::Device PalmPartitions(const sim::JobPlan& plan, const std::set<uint32_t>& bad, int socket);
// The Motorola reserved area and its five table blocks at the top.
e2e::Device MotorolaTables(const sim::JobPlan& plan, const std::set<uint32_t>& bad, int socket);
// The SG tables on the two highest good blocks, the data skipped (inside each "QMP Partition"
// where the row gives them).
e2e::Device SgTables(const sim::JobPlan& plan, const std::set<uint32_t>& bad, int socket);
// "File System style": bad blocks replaced from a reserved area of 20 blocks at the top, the map
// in page 0 of block 0.
e2e::Device FileSystemMap(const sim::JobPlan& plan, const std::set<uint32_t>& bad, int socket);
// The Monahans pool of "MON: Number of Reserved blocks" at the top, the relocation table in the
// last page of block 0 without check bytes (the rows set no "Spare area").
e2e::Device MonahansPool(const sim::JobPlan& plan, const std::set<uint32_t>& bad, int socket);
// The same table for the boot ROM: "RBA area: Number of blocks" at the top counted down, the boot
// ROM's BCH check bytes in the table page's spare.
e2e::Device BootRomArea(const sim::JobPlan& plan, const std::set<uint32_t>& bad, int socket);
// The Lexmark pool below the top, replacements by rank, the two table pages of block 0.
e2e::Device LexmarkPool(const sim::JobPlan& plan, const std::set<uint32_t>& bad, int socket);
// The FlashFX map pair of the scheme's version (3.0, 4.1, 4.1 with OMAP, the top-run classes and
// 3.3 with and without the BCM5892 bytes), each with its own spare layout.
e2e::Device FlashFXMap(const sim::JobPlan& plan, const std::set<uint32_t>& bad, int socket);

// The boot-area schemes without a map: the boot area of 512 blocks, its top 32 spare; "PAN No Map
// style" counts every bad block against them, the Config style those of the boot area against its
// "# of Allowable Bad Blocks in Boot Area".
e2e::Device PanBootArea(const sim::JobPlan& plan, const std::set<uint32_t>& bad, int socket);
// The HIFFS map area of the top 22 blocks, its map sectors in its two lowest good blocks.
e2e::Device HiffsMapArea(const sim::JobPlan& plan, const std::set<uint32_t>& bad, int socket);
// The Hyundai reserved area below the two map blocks at the top, the map page in both.
e2e::Device HyundaiArea(const sim::JobPlan& plan, const std::set<uint32_t>& bad, int socket);

}  // namespace rowref
