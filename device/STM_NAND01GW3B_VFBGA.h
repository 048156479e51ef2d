// Device tables of the NAND01GW3B in its 63-ball VFBGA package, and the algorithm factory.
#pragma once
#include "include/DevRecords.h"
#include "include/TWAlgorithm.h"

extern DEVPARMS _parms;
extern DEVPINS _pins;
const int kNumSectors = 1024;
extern DEVSECTORS* const _sects;  // kNumSectors entries
extern StdNandParamsPins alg_params;

// Builds the NAND algorithm object and answers its host view; null when creation fails.
TWAlgorithm* AlgoCreate();
