// A scheme's set-up and layout with fuzzed parameters: numbers at and around every declared
// bound, negative words, missing names, on a small image.
#include "SchemeHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  fuzz::Case c = fuzz::PickScheme(in);
  fuzz::FuzzParams(in, c);
  c.plan.ops = {"program"};  // the devices start erased
  fuzz::Run(c);
  return 0;
}
