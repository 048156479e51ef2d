// Debian's libfec, an independent Reed-Solomon codec used as an oracle (C linkage).
#pragma once
#ifdef HAVE_LIBFEC
extern "C" {
#include <fec.h>
}
#endif
