// The devices whole jobs of the XSR/GBBM and the code-and-file-system scheme table rows must
// leave (RowJobPlan, one socket's factory bad blocks), worked out from the layouts by the
// end-to-end tests' references.
#pragma once
#include <cstdint>
#include <set>

#include "sim/SimJob.h"
#include "tools/E2EKit.h"

namespace rowref {

// The XSR placement from the row's "RBA area", "UBA area" and "Unlocked area" starts (the RBA
// ending the device), with the control blocks of the scheme's form: the UPCB form's three
// positions over the image pages "LPCB location in image file" names, GBBM v2.2's six with the
// EPIA sector and the "NumOfPartEntry" partitions, PIA's and ADI's six with the partition list
// and their check bytes (ADI's boot area of "BootCode SizeBlock" blocks skipped).
e2e::Device XsrControlBlocks(const sim::JobPlan& plan, const std::set<uint32_t>& bad, int socket);

// The boot/code partition from block 0 and the file-system image from its device start, each on
// the good blocks (the three forms' socket tests: a bad file-system start, every bad block or
// those before it over the padding).
e2e::Device EfsPartitions(const sim::JobPlan& plan, const std::set<uint32_t>& bad, int socket);

}  // namespace rowref
