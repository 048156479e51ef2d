// Fields of the pages and tables the schemes build, in a byte order of their own whatever the
// host's: little- and big-endian words, byte by byte. The one set every family writes and reads
// its fields with.
#pragma once
#include "include/AlgorithmTypes.h"

inline void PutLE16(UCHAR* at, ULONG v) {
  at[0] = UCHAR(v);
  at[1] = UCHAR(v >> 8);
}
inline void PutLE32(UCHAR* at, ULONG v) {
  PutLE16(at, v);
  PutLE16(at + 2, v >> 16);
}
inline void PutBE16(UCHAR* at, ULONG v) {
  at[0] = UCHAR(v >> 8);
  at[1] = UCHAR(v);
}
inline void PutBE32(UCHAR* at, ULONG v) {
  PutBE16(at, v >> 16);
  PutBE16(at + 2, v);
}
// A 16-bit field whose byte order the scheme decides at run time.
inline void Put16(UCHAR* at, ULONG v, bool big_endian) { (big_endian ? PutBE16 : PutLE16)(at, v); }
inline ULONG GetLE16(const UCHAR* at) { return ULONG(at[0]) | ULONG(at[1]) << 8; }
inline ULONG GetLE32(const UCHAR* at) { return GetLE16(at) | GetLE16(at + 2) << 16; }
inline ULONG GetBE16(const UCHAR* at) { return ULONG(at[0]) << 8 | ULONG(at[1]); }
inline ULONG GetBE32(const UCHAR* at) { return GetBE16(at) << 16 | GetBE16(at + 2); }
