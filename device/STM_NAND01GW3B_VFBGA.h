// Device tables of the NAND01GW3B in its 63-ball VFBGA package, and the algorithm factory.
#pragma once
#include "include/DevRecords.h"
#include "include/TWAlgorithm.h"

// The part's geometry, written here once: the tables below are built from it.
const ULONG kPartBusWidth = 8;         // data lines
const ULONG kPartMainBytes = 2048;     // data bytes of a page
const ULONG kPartSpareBytes = 64;      // spare bytes of a page
const ULONG kPartPagesPerBlock = 64;
const ULONG kPartBlocks = 1024;
const ULONG kPartMaxBadBlocks = 20;

extern const DEVPARMS _parms;
extern const DEVPINS _pins;
const int kNumSectors = int(kPartBlocks);
extern const DEVSECTORS* const _sects;  // kNumSectors entries
extern const StdNandParamsPins alg_params;

// Builds the NAND algorithm object and answers its host view; null when creation fails.
TWAlgorithm* AlgoCreate();
