// Device description records of a part, as the host and the algorithm read them.
#pragma once
#include "include/AlgorithmTypes.h"

// Device parameters (84 bytes, field offsets as the host expects them).
struct DEVPARMS {
  ULONG Reserved0;          // 0x00
  ULONG AdapterId;          // 0x04 socket adapter id
  USHORT Reserved8;         // 0x08
  USHORT MakerId;           // 0x0A expected maker ID
  USHORT DeviceId;          // 0x0C expected device ID
  UCHAR DataWidth;          // 0x0E bus width in bits
  UCHAR Pad0F;              // 0x0F
  ULONG DeviceSize;         // 0x10 bytes including spare areas
  ULONG NumSectors;         // 0x14
  USHORT NumPins;           // 0x18 number of DEVPINS pairs
  USHORT Vcc1;              // 0x1A supply 1 level, 10 mV
  USHORT Vcc2;              // 0x1C supply 2 level, 10 mV
  USHORT Vcc3;              // 0x1E supply 3 level, 10 mV
  ULONG Reserved20;         // 0x20
  ULONG EraseBusyLimit;     // 0x24
  ULONG ProgBusyLimit;      // 0x28
  ULONG Reserved2C;         // 0x2C
  ULONG BadBlockMark;       // 0x30 bit 15: low 15 bits are the mark offset
  ULONG BusOptions;         // 0x34
  ULONG ResetOptions;       // 0x38
  ULONG DieOptions;         // 0x3C die, walk and supply options
  UCHAR Reserved40[20];     // 0x40
};
static_assert(sizeof(DEVPARMS) == 84, "DEVPARMS is 84 bytes");
static_assert(offsetof(DEVPARMS, MakerId) == 0x0A, "DEVPARMS layout");
static_assert(offsetof(DEVPARMS, NumSectors) == 0x14, "DEVPARMS layout");
static_assert(offsetof(DEVPARMS, Vcc1) == 0x1A, "DEVPARMS layout");
static_assert(offsetof(DEVPARMS, BadBlockMark) == 0x30, "DEVPARMS layout");
static_assert(offsetof(DEVPARMS, DieOptions) == 0x3C, "DEVPARMS layout");

// One package ball: programmer pin id and pin kind.
struct DEVPIN {
  ULONG PinId;
  ULONG PinKind;
};
const int DEV_NUM_PINS = 63;
struct DEVPINS {
  DEVPIN Pins[DEV_NUM_PINS];
};
static_assert(sizeof(DEVPINS) == 504, "DEVPINS is 504 bytes");

// One sector: first and last byte (a sector is one block on this part).
struct DEVSECTOR {
  ULONG FirstByte;
  ULONG LastByte;
};
typedef DEVSECTOR DEVSECTORS;

// Sector groups and 64-bit parameters: not used by this part.
struct DEVSECTORGROUPS;
struct DEVPARMS_64;

// The algorithm's own parameter record of a part (older form without pins).
struct StdNandParams {
  ULONG DevBlocks;
  ULONG ImgBlocks;
  ULONG PagesPerBlock;
  ULONG MaxBadBlocks;
  ULONG MainWords;
  ULONG SpareWords;
  ULONG AddrCycleCode;
  ULONG ReadTimeout;
  ULONG ResetTimeout;
};

// The algorithm's parameter record with the adapter's pins.
struct StdNandParamsPins {
  ULONG DevBlocks;
  ULONG ImgBlocks;
  ULONG PagesPerBlock;
  ULONG MaxBadBlocks;
  ULONG MainWords;
  ULONG SpareWords;
  ULONG AddrCycleCode;
  ULONG ReadTimeout;
  ULONG ResetTimeout;
  ULONG PinWE;
  ULONG PinOE;
  ULONG PinALE;
  ULONG PinCLE;
  ULONG PinCE;
  ULONG PinSE;
  const char* BBTypeParamName;  // null: "Bad block handling type"
  ULONG ImageSectorOffset;
  UCHAR Reserved;
  UCHAR WaitStates;
};

// Per die of a multi-die part.
struct NandDieInfo {
  ULONG DieDevId;     // device ID the die reports
  ULONG DieCePin;     // its chip-enable pin
  ULONG DieFirstBlk;  // first device block, inclusive
  ULONG DieLastBlk;   // last device block, inclusive
  ULONG Reserved[4];
};
static_assert(sizeof(NandDieInfo) == 32, "NandDieInfo is 32 bytes");

// One sector of a part's one-time-programmable area.
struct NAND_OTP_Sector {
  ULONG SectorIndex;  // its image sector (index into the part's sector table)
  ULONG Block;        // device block and page it is reached at in OTP mode
  ULONG Page;
  ULONG Column;       // byte offset in the page
};

// The OTP area of a part that has one.
const int NAND_OTP_MAX_ENTRY_CMDS = 8;
const ULONG NAND_OTP_READ_CONFIRM = 0x1;  // the read confirm command follows the address
const ULONG NAND_OTP_PROG_CONFIRM = 0x2;  // the program confirm command follows the data
struct NAND_OTP_Info {
  ULONG NumSectors;
  ULONG NumEntryCmds;                        // the command sequence that enters the OTP area
  UCHAR EntryCmds[NAND_OTP_MAX_ENTRY_CMDS];
  ULONG Options;
  UCHAR ReadConfirmCmd;
  UCHAR ProgConfirmCmd;
  const NAND_OTP_Sector* Sectors;            // NumSectors entries
};
