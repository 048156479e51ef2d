// The devices whole jobs (RowJobPlan, one socket's factory bad blocks) of the skip scheme rows
// with table pages, boot blocks or partitions of their own must leave, worked out from their
// layouts by the end-to-end tests' references.
#pragma once
#include <cstdint>
#include <set>

#include "sim/SimJob.h"
#include "tools/E2EKit.h"

namespace rowref {

// MODE4 and MODE5: the table block on the first good block, the data from the next good block on.
e2e::Device SkipModeTable(const sim::JobPlan& plan, const std::set<uint32_t>& bad, int socket);
// PalmOne, HCC EFFS and Skip BBT: the skip placement with the scheme's table pages in image block
// 0 (PalmOne's page 15, the EFFS page in the last page, the Skip BBT map in every page).
e2e::Device SkipTablePages(const sim::JobPlan& plan, const std::set<uint32_t>& bad, int socket);
// MTK 6516: the skip placement, the table block in the last device block.
e2e::Device SkipMtk6516Table(const sim::JobPlan& plan, const std::set<uint32_t>& bad, int socket);
// Skip_Inventec: the skip placement, every page of each bad block marked in spare bytes 5, 21, 37
// and 53 beside the factory mark.
e2e::Device SkipInventecMarks(const sim::JobPlan& plan, const std::set<uint32_t>& bad, int socket);
// Skip with DPS: the bad blocks those marked in spare bytes 0 and 53, the four boot blocks on the
// four highest good blocks with their tables patched; a mark the rule does not count stays.
e2e::Device SkipDpsBoot(const sim::JobPlan& plan, const std::set<uint32_t>& bad, int socket);
// Skip with mixed ECC: the three partitions from their starts, each skipping its bad blocks.
e2e::Device SkipMixedEcc(const sim::JobPlan& plan, const std::set<uint32_t>& bad, int socket);
// The skip-partition forms (plain, without the OMAP boot copies, V21, mixed style): partitions in
// pages, each skipping the bad blocks inside itself.
e2e::Device SkipPartitions(const sim::JobPlan& plan, const std::set<uint32_t>& bad, int socket);
// The Infinion copy of the Qualcomm partition scheme: the "IMP Partition" partitions, a block bad
// only where spare bytes 0, 52 and 53 all are marked on page 0 or 1.
e2e::Device ImpPartitions(const sim::JobPlan& plan, const std::set<uint32_t>& bad, int socket);

}  // namespace rowref
