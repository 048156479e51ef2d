// The host's description of the loaded image window for one job.
#pragma once
#include "include/AlgorithmTypes.h"

// SourceMode of an image the streaming path can read from the host's mass storage.
const ULONG kSourceModeStream = 4;

struct ImagePageInfo {
  UCHAR* BufStart;        // first byte of the window
  UCHAR* BufEnd;          // last byte of the window
  ULONG ImageOffsetLo;    // image byte offset of BufStart, low 32 bits
  ULONG StartBlk;         // first image block the window covers
  ULONG NumBlks;          // image blocks the window covers
  UCHAR Flag1;
  UCHAR Flag2;
  USHORT Flag3;
  USHORT Flag4;
  UCHAR Flag5;
  ULONG ImageOffsetHi;    // image byte offset of BufStart, high 32 bits
  ULONG SourceMode;       // 4 = a source the streaming path can read
  ULONG Unused;
  ULONG StreamPosHi;      // streaming position, high word first; all ones = not given
  ULONG StreamPosLo;

  uint64_t ImageOffset() const { return (uint64_t(ImageOffsetHi) << 32) | ImageOffsetLo; }
  bool StreamPosGiven() const { return !(StreamPosHi == 0xFFFFFFFFu && StreamPosLo == 0xFFFFFFFFu); }
  uint64_t StreamPos() const { return (uint64_t(StreamPosHi) << 32) | StreamPosLo; }
};
