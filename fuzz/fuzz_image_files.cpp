// The image files schemes parse in set-up (file-system images, boot tables, partition
// placeholders): fuzzed bytes in the image's first blocks.
#include "SchemeHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  fuzz::Case c = fuzz::PickScheme(in);
  fuzz::FuzzImagePages(in, c, 16);
  c.plan.ops = {"program"};  // the devices start erased
  fuzz::Run(c);
  return 0;
}
