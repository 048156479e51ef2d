// Basic types and enumerations shared by the algorithm, its host and the bad-block schemes.
#pragma once
#include <cstdint>
#include <cstddef>

typedef uint32_t ULONG;
typedef int32_t LONG;
typedef uint16_t USHORT;
typedef int16_t SHORT;
typedef uint8_t UCHAR;

// A bus address handed out by the host (registers, socket windows, block RAMs).
typedef uintptr_t BusAddr;

namespace AlgorithmTypes {

// Device operation of a result or a socket failure.
enum DEV_OP_E {
  DEV_OP_IDCHECK = 0,
  DEV_OP_BLANKCHECK = 1,
  DEV_OP_ERASE = 2,
  DEV_OP_PROGRAM = 3,
  DEV_OP_VERIFY = 5,
  READ = 6,
  DEV_OP_BBSCAN_INCOMPLETE = 7,
  DEV_OP_NONE = 22
};

// Kind of algorithm object.
enum ALGO_TYPE_E {
  ALGO_TYPE_DEFAULT = 1,
  ALGO_TYPE_FLASH = 2,
  ALGO_TYPE_3 = 3,
  ALGO_TYPE_4 = 4,
  ALGO_TYPE_NAND = 5,
  ALGO_TYPE_6 = 6,
  ALGO_TYPE_8 = 8,
  ALGO_TYPE_9 = 9
};

// Question put to IsSupported.
enum ALG_SUPPORT_QUERY_E {
  ALG_SUPPORT_IMAGE_PAGING = 0,
  ALG_SUPPORT_RD_STREAMING = 2
};

// Oscillator frequency code of the binding's A31 oscillator output.
enum OSC_FREQ_E {
  OSC_FREQ_OFF = 0,
  OSC_FREQ_1MHZ = 1,
  OSC_FREQ_2MHZ = 2,
  OSC_FREQ_4MHZ = 3,
  OSC_FREQ_8MHZ = 4,
  OSC_FREQ_16MHZ = 5,
  OSC_FREQ_32MHZ = 6
};

}  // namespace AlgorithmTypes

// Kind of host interface; only the flash programming interface registers with the binding.
enum PROG_API_TYPE_E {
  PROG_API_TYPE_DEFAULT = 1,
  PROG_API_TYPE_FLASH = 2
};

// Programmer pin ids used by this part's adapter.
enum PIN_NAME_E {
  PIN_NONE = 0,
  PIN_CE = 8,
  PIN_CLE = 0xA4,
  PIN_ALE = 0xA5,
  PIN_WE = 0xA6,
  PIN_OE = 0xA7,
  PIN_A8 = 0xA8,
  PIN_SE = 0xA9
};

enum PIN_LEVEL_E { PIN_LOW = 0, PIN_HIGH = 1 };

const int MAX_SOCKET_NUM = 4;
