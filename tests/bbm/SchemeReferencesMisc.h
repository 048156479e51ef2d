// The devices whole jobs of more scheme table rows must leave (RowJobPlan, one socket's factory
// bad blocks), worked out from the schemes' layouts by the end-to-end tests' references.
#pragma once
#include <cstdint>
#include <set>

#include "sim/SimJob.h"
#include "tools/E2EKit.h"

namespace rowref {

// "None": every image block holding data on the device block of its number.
e2e::Device BlockForBlock(const sim::JobPlan& plan, const std::set<uint32_t>& bad, int socket);
// The ICERA header copies with their header and bitmap pages, the boot copies and the file-system
// partitions skipping inside themselves (the 4-bit form's own header field and check bytes).
e2e::Device IceraLayout(const sim::JobPlan& plan, const std::set<uint32_t>& bad, int socket);
// The Pantech drives from blocks 0, 384 and 1024, the system block's pages in block 0.
e2e::Device PantechDrives(const sim::JobPlan& plan, const std::set<uint32_t>& bad, int socket);
// The PocketMory bank (one plane, one bank): its partitions and the VFL context page.
e2e::Device PocketmoryBank(const sim::JobPlan& plan, const std::set<uint32_t>& bad, int socket);
// The multi-bad-block zones: in place, by pairs, skipped.
e2e::Device MbbsZones(const sim::JobPlan& plan, const std::set<uint32_t>& bad, int socket);
// The same with groups in place and the bad-block table and its mirror at the top.
e2e::Device MbbsTables(const sim::JobPlan& plan, const std::set<uint32_t>& bad, int socket);
// Skip_iMX51_2Kpage: the image blocks the partitions keep on the good blocks in order, the
// table pages on the two highest good blocks.
e2e::Device Imx51Tables(const sim::JobPlan& plan, const std::set<uint32_t>& bad, int socket);


// The rows whose image comes from their set-up, read through the plan's image source.
// Skip_MX31: the image below the data area's end on the good blocks in order, the boot blocks on
// the four highest good blocks with the socket's copy of the boot table.
e2e::Device Mx31BootTable(const sim::JobPlan& plan, const std::set<uint32_t>& bad, int socket);
// Samsung Windows CE: the data one page down, the replacements below the table block.
e2e::Device SamMsTable(const sim::JobPlan& plan, const std::set<uint32_t>& bad, int socket);
// The UBI-style partitions of the image's table, the empty blocks' erase-counter header pages.
e2e::Device HumaxUbiTable(const sim::JobPlan& plan, const std::set<uint32_t>& bad, int socket);
// MTK V310 with the IM file without records.
e2e::Device MtkV310EmptyFile(const sim::JobPlan& plan, const std::set<uint32_t>& bad, int socket);
// The OMAP boot form of the skip partitions: partition 0's blocks but its last copies of image
// block 0, each image block on the next good block of its own partition.
e2e::Device SkipPartitionsOmap(const sim::JobPlan& plan, const std::set<uint32_t>& bad, int socket);

}  // namespace rowref
