// The command bytes the engine issues on the NAND bus and the status bits it checks, named once.
#pragma once
#include "include/AlgorithmTypes.h"

namespace NandCmd {

constexpr UCHAR kRead = 0x00;             // page read set-up; also back to data output after status reads
constexpr UCHAR kReadConfirm = 0x30;      // starts the array read of a two-byte read
constexpr UCHAR kReadSpare = 0x50;        // small-page read of the spare area (the bad-block scan)
constexpr UCHAR kProgram = 0x80;          // page program set-up
constexpr UCHAR kProgramConfirm = 0x10;   // starts the array program
constexpr UCHAR kErase = 0x60;            // block erase set-up
constexpr UCHAR kEraseConfirm = 0xD0;     // starts the block erase
constexpr UCHAR kStatus = 0x70;           // status read
constexpr UCHAR kReadId = 0x90;           // ID read
constexpr UCHAR kReset = 0xFF;            // device reset
constexpr UCHAR kIdAddress = 0x00;        // the address cycle of the ID read

// Status byte bits (the ready bit is the part's own, m_ReadyMask).
constexpr USHORT kStatusFail = 0x01;
constexpr USHORT kStatusNotProtected = 0x80;

}  // namespace NandCmd
