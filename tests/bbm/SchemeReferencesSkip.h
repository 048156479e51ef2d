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
}  // namespace rowref
