// The scans and read-backs that parse what a device already holds (tables, marks, headers written
// elsewhere): fuzzed bytes in the device's first and last blocks, then a job that reads them.
#include "SchemeHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  fuzz::Case c = fuzz::PickScheme(in);
  fuzz::FuzzOps(in, c);
  fuzz::FuzzDevicePages(in, c, 8);
  fuzz::Run(c);
  return 0;
}
