// Block numbers for test tables: n of them from `first`, `step` apart.
#pragma once
#include <vector>

#include "include/AlgorithmTypes.h"

inline std::vector<ULONG> Range(ULONG first, ULONG n, ULONG step = 1) {
  std::vector<ULONG> v;
  for (ULONG i = 0; i < n; ++i) v.push_back(first + i * step);
  return v;
}
