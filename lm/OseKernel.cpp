/*
 * Holds the installed kernel pointer without owning it; the default delay uses Platform().
 */
#include "lm/OseKernel.h"

#include "lm/Platform.h"

void OseKernel::Delay(OSTIME ms) { Platform().DelayMs(ms); }

namespace {
OseKernel* g_kernel = nullptr;
}  // namespace

void OseKernelSet(OseKernel* kernel) { g_kernel = kernel; }
OseKernel* OseKernelGet() { return g_kernel; }
