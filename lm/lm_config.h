// The two headers that describe the module before any of its code runs, each in a section of
// its own: the load-module configuration header for the kernel's loader and the algorithm
// identification header for the host.
#pragma once
#include "include/AlgorithmTypes.h"

const ULONG LM_CONFIG_MAGIC = 0x2BAD4ADA;
const ULONG LM_CONFIG_TEXT_AREA = 0x1000;

// Section ".lmcon".
struct LmConfiguration {
  ULONG magic;
  ULONG text_area_size;
  ULONG text_length;  // up to and including the last line feed
  ULONG reserved1[2];
  ULONG self;         // the header's own address, low 32 bits
  UCHAR reserved2[12];
  char kind[32];
  char text[LM_CONFIG_TEXT_AREA];
};
static_assert(sizeof(LmConfiguration) == 4164, "load-module configuration header size");

// Section ".algo_sig".
struct AlgoSignature {
  char banner[40];
  char text[1012];  // entries separated by line feeds, the last ended by NUL
};
static_assert(sizeof(AlgoSignature) == 1052, "algorithm identification header size");

extern LmConfiguration lm_configuration;
extern const AlgoSignature algo_signature;
