// The bad-block mark of devices whose pages an i.MX NAND flash controller writes in its units:
// besides spare word 0, the controller's own mark position, spare word 53 on an 8-bit part
// (spare byte 5 of the last unit of a 2048 + 64-byte page), word 5 on a 16-bit one. The two
// words are alternatives, as the mark rule reads odd codes.
#pragma once
#include "bbm/BBMarkTable.h"

// The mark layout for a bus of word_bytes (1 or 2) bytes per word.
BBMarkTable::Layout NfcControllerMarkLayout(ULONG word_bytes);
// Builds the table into table when it has none; null after an error: 553 for a bus neither 8
// nor 16 bits wide ("device data width specified niether 16 nor 8!?") or no memory.
SpecialBBMarkTable* BuildNfcControllerMark(BadBlockMgr& mgr, BBMarkTable& table, const char* source);
