// The socket failures a scheme reported to the host, as comparable records.
#pragma once
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "sim/SimHost.h"

namespace failures {

struct Failure {
  UCHAR dut_mask;
  ULONG address;
  ULONG data;
  bool operator==(const Failure& o) const { return dut_mask == o.dut_mask && address == o.address && data == o.data; }
};
inline std::ostream& operator<<(std::ostream& os, const Failure& f) {
  return os << "{mask " << int(f.dut_mask) << ", address " << f.address << ", data " << f.data << "}";
}

// The host's failure records in order; each must name operation op.
inline std::vector<Failure> Recorded(const sim::SimHost& host, AlgorithmTypes::DEV_OP_E op) {
  std::vector<Failure> out;
  for (const sim::FailRecord& f : host.Failures()) {
    EXPECT_EQ(f.op, op);
    out.push_back({f.dut_mask, f.address, f.data});
  }
  return out;
}

}  // namespace failures
