// The devices whole jobs of the NFC partition rows and of the WSP training row must leave
// (RowJobPlan, one socket's factory bad blocks), worked out from their layouts by the end-to-end
// tests' references.
#pragma once
#include <cstdint>
#include <set>

#include "sim/SimJob.h"
#include "tools/E2EKit.h"

namespace rowref {

// The i.MX NFC partition schemes: the data partitions skip their bad blocks, the last one holds
// the tables of the scheme's layout (IMX_ECC's over the image's own top block, IMX35's and MECC's
// main and mirror from its End down, IMX25's last four from the top), IECC none.
e2e::Device NfcPartitionTables(const sim::JobPlan& plan, const std::set<uint32_t>& bad, int socket);
// "NFC MPF" and "Multi-Partition w NFC an BBT": bad by the controller's mark at spare bytes 0
// and 53, skipped inside their partitions and filled with zeros; the second with its single-page
// table in the last partition's blocks.
e2e::Device NfcControllerMarked(const sim::JobPlan& plan, const std::set<uint32_t>& bad, int socket);
// "Multiple Partition Uboot": the partitions skip, the mirror and main tables in page 0 of the
// last two blocks.
e2e::Device UbootTables(const sim::JobPlan& plan, const std::set<uint32_t>& bad, int socket);
// "WSP NAND Training": data blocks in place or replaced from the reserve, the two table blocks on
// the highest good blocks.
e2e::Device WspTables(const sim::JobPlan& plan, const std::set<uint32_t>& bad, int socket);

}  // namespace rowref
