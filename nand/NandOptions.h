// The bits of the part record's three option words (`DEVPARMS` BusOptions, ResetOptions and
// DieOptions) that the engine reads, each with the rule it sets. Every test of an option bit in
// nand/ goes through these names.
#pragma once
#include "include/DevRecords.h"

namespace NandOpt {

// ---- bus options (BusOptions)
// The read needs its second command byte 0x30 (the controller set-up's TwoByteReadCmd).
constexpr ULONG kBusReadConfirm = 0x01;
// One bit, three rules: the read needs its second command byte 0x30 (as kBusReadConfirm); a
// read repeats 0x30 after its status reads, to go back to data output; and the processor's
// external interrupts are masked while an 8-bit page goes to the gang.
constexpr ULONG kBusReadConfirmAgain = 0x10;
constexpr ULONG kBusTwoByteRead = kBusReadConfirm | kBusReadConfirmAgain;
// The address cycles go through the controller's per-socket data registers, issued in place.
constexpr ULONG kBusPerSocketAddress = 0x100;
// A page's program status is collected right after its confirm (no overlap with the next page).
constexpr ULONG kBusStatusAfterConfirm = 0x1000;
// Chip enable high then low after each command cycle of a page access.
constexpr ULONG kBusCePulseAfterCmd = 0x10000;
// Chip enable high then low before the page-check scan's ID read.
constexpr ULONG kBusCePulseBeforeId = 0x20000;
// The status byte's ready bit is bit kBusReadyBitShift..+2 of the word (else 0x40).
constexpr ULONG kBusReadyBitGiven = 0x800000;
constexpr unsigned kBusReadyBitShift = 20;
constexpr ULONG kBusReadyBitMask = 0x7;

// ---- reset options (ResetOptions)
constexpr ULONG kResetBeforeProgram = 0x01;      // a reset before each page-program command
constexpr ULONG kResetDieInIdLoop = 0x02;        // a die reset after each ID read of the safety ID loop
constexpr ULONG kResetBeforeRead = 0x04;         // a reset before each read command
constexpr ULONG kResetOnceAfterErase = 0x08;     // one device reset at the end of an erase, no die reset per block
constexpr ULONG kResetDieAfterVerifyBlock = 0x10;  // a die reset after each block of the standard verify
constexpr ULONG kResetGangFFBeforeSelect = 0x20;   // 0x00FF to the gang window before a socket selection changes
constexpr ULONG kResetBeforeMarkRead = 0x40;     // a reset before each mark-page read of the bad-block scan
// Busy-poll delay code n: a delay of 50 x (2^n - 1) microseconds before each ready poll.
constexpr unsigned kResetPollDelayShift = 8;
constexpr ULONG kResetPollDelayMask = 0xF;

// ---- die, walk and supply options (DieOptions)
constexpr ULONG kDieSchemeErase = 0x01;  // the erase is guided by the scheme (only the blocks it maps)
// One bit, three rules: the ID command is issued twice; the status command is issued again
// before every ready poll; and the scan's ID check is skipped for the block after one in which
// a mark mismatch was found.
constexpr ULONG kDieRepeatCommands = 0x02;
constexpr ULONG kDieForceStandardWalk = 0x04;  // software bus cycles even with the page state machine
// Bad-block mark pages; none set: pages 0 and 1.
constexpr ULONG kDieMarkFirstPage = 0x40, kDieMarkSecondLast = 0x20, kDieMarkLastPage = 0x10;
constexpr ULONG kDieMarkPageBits = kDieMarkFirstPage | kDieMarkSecondLast | kDieMarkLastPage;
// Dies less one.
constexpr unsigned kDieCountShift = 8;
constexpr ULONG kDieCountMask = 0xF;
constexpr ULONG kDieSubtractStartBlk = 0x1000;  // block numbers relative to the die's first block
// External interrupts masked from a read's address cycles to its confirm.
constexpr ULONG kDieMaskIrqOnRead = 0x40000000u;
constexpr ULONG kDieSupply3First = 0x80000000u;  // supply 3 before supply 1

// The option words of a part record, zero without one.
inline ULONG Bus(const DEVPARMS* p) { return p ? p->BusOptions : 0; }
inline ULONG Reset(const DEVPARMS* p) { return p ? p->ResetOptions : 0; }
inline ULONG Die(const DEVPARMS* p) { return p ? p->DieOptions : 0; }

}  // namespace NandOpt
