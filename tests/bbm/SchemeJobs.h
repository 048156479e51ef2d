// Whole jobs of a scheme table row on this part: what the fault sweep and the fuzz targets play.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "bbm/SchemeTable.h"
#include "sim/SimJob.h"

// Why the row's scheme plays no whole job on this part ("" when it does).
std::string RowOffPart(const SchemeRow& row);

// The row's scheme with its parameters and job values, and the image it reads in set-up when it
// names one, else two blocks of data whose bad-block mark bytes (spare bytes 0 to 15) stay
// erased; erase, blank check, program and verify.
sim::JobPlan RowJobPlan(const SchemeRow& row);

// Page `page` (2,112 bytes) of image block `block` (64 pages) of the plan's image, held whole or
// read through its source; erased past the image's end.
void PlanImagePage(const sim::JobPlan& plan, uint32_t block, uint32_t page, uint8_t* out);
