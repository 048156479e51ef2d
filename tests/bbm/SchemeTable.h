// Every registered scheme with what the tests know of it: a new scheme is one row here. The rows
// drive the registration, destructor and missing-parameter tests of all schemes and the
// translation and block-count tests of the skip family.
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "include/AlgorithmTypes.h"

namespace sim {
class SimHost;
struct NandGeometry;
struct JobPlan;
}  // namespace sim
namespace e2e {
struct Device;
}  // namespace e2e

// By the family's base: in bbm/remap, FAMILY_REMAP are the Monahans schemes and FAMILY_FLASHFX the
// FlashFX Pro schemes; FAMILY_FSIMAGE are the file-system image schemes of bbm/fsimage; FAMILY_BBT
// the boot-table and bad-block-table schemes of bbm/bbt, of which FAMILY_NFC are the i.MX NFC
// partition schemes.
enum SchemeFamily { FAMILY_NONE, FAMILY_SKIP, FAMILY_MPF, FAMILY_REMAP, FAMILY_REPLACE, FAMILY_FLASHFX, FAMILY_FSIMAGE,
                    FAMILY_BBT, FAMILY_NFC };

// How a skip scheme counts the image blocks it walks.
enum SkipCount {
  COUNT_RESERVE,       // the image, less the room kept for the bad-block maximum
  COUNT_RESERVE_PLUS,  // as COUNT_RESERVE, and one block more
  COUNT_WHOLE_IMAGE,   // the whole image (up to the device size)
  COUNT_ZONES,         // 1,000 image blocks a zone of 1,024 device blocks, placed zone by zone
  COUNT_ZONES_PLUS,    // as COUNT_ZONES, zone 0 holding one block more
  COUNT_PRIVATE_AREA   // the image up to its private area (33 blocks until the job sets it)
};

struct SchemeRow {
  ULONG id;
  const char* name;
  const char* file;
  const char* cls;   // the class the registry builds
  SchemeFamily family;
  // Its destruction's console lines follow from the class chain: its own line, those of the
  // sub-schemes it destroys, then those of the class it derives from ("BadBlockMgr", or the class
  // of another row).
  const char* base;
  // A job's parameters with which the scheme sets up.
  std::vector<std::pair<std::string, ULONG>> params;
  // What else it needs to set up: the host's image it reads in Initialize (null: any), and the
  // page geometry it takes (null: this part's).
  void (*host_setup)(sim::SimHost& host) = nullptr;
  sim::NandGeometry (*geometry)() = nullptr;
  // ---- rules of the skip family
  bool skip_child = false;   // built on "Skip Bad Blocks" rather than directly on the toolkit
  bool start_block = false;  // translation from a start block is an operation of its own
  bool names_block = false;  // a translation past the device names the image block
  SkipCount count = COUNT_RESERVE;  // the zone counts also place the blocks zone by zone
  bool block0_pinned = false;       // image block 0 goes to device block 0 even when it is bad
  bool bbm_erase = false;           // the erase goes through the scheme's translation
  // Device blocks 0 to guarded_blocks - 1 must be good: a bad one there fails its socket instead
  // of being skipped (the guarded-range tests cover those cases).
  ULONG guarded_blocks = 0;
  // ---- where its destructor is not the plain traced one
  const char* own_line = nullptr;  // its own destructor's line (null: "<cls>: dtor")
  std::vector<ULONG> subs = {};    // the rows of the sub-schemes it destroys, in order
  std::string dtor = {};           // the lines, from the chain
  // A scheme set up on its own geometry that this part refuses once its settings are checked:
  // the text (and code) with which it does (its mandatory parameters are still checked on this part).
  const char* refused_on_part = nullptr;
  ULONG refused_code = 552;  // the error code of that refusal
  // ---- what a whole job of the scheme on this part needs beyond the parameters
  std::map<std::string, std::string> (*strings)() = nullptr;  // text parameters
  std::vector<std::string> job_ops = {};  // its operations (empty: erase, blank check, program, verify)
  std::map<std::string, ULONG> job_values = {};  // numeric job parameters beyond the set-up's
  // ---- what the fault sweep adds for the scheme's own rules
  // Device blocks the scheme keeps for itself on this part with the row's parameters (its
  // tables, reserved area or boot blocks): each is made factory bad on one socket in turn.
  std::vector<ULONG> own_blocks = {};
  // The bad blocks it takes at most where that is its own limit, not the part's (0: the part's):
  // one more than that is made factory bad, from device block `over_limit_from` up.
  ULONG bad_limit = 0;
  ULONG over_limit_from = 1;
  // The spare bytes that, 00 on pages 0 and 1 beside the part's factory mark, make a block bad for
  // a scheme that reads a target's own marks (empty: the part's mark is the scheme's).
  std::vector<ULONG> own_mark_spare = {};
  // What a socket (user number) of a passed whole job (RowJobPlan) holds, with these factory bad
  // blocks, worked out from the scheme's layout as its end-to-end tests do (null: none here).
  e2e::Device (*reference)(const sim::JobPlan& plan, const std::set<uint32_t>& bad, int socket) = nullptr;
  // Why a row has no reference where its tests have none ("" where none was looked for).
  const char* no_reference = "";
};

const std::vector<SchemeRow>& SchemeTable();
const SchemeRow& SchemeRowOf(ULONG id);  // fails the test for an ID without a row
std::vector<ULONG> FamilyIds(SchemeFamily family);
// The parameters of "QMP Partition 1" to 16 with only partition 1 present, from block 0 to `end`
// (the whole device by default).
std::vector<std::pair<std::string, ULONG>> OnePartitionParams(ULONG length, ULONG end = 1023);
// Partition parameters renamed from "QMP Partition ..." to "IMP Partition ...".
std::vector<std::pair<std::string, ULONG>> ImpPartitionParams(std::vector<std::pair<std::string, ULONG>> qmp);
// "SMP Partition Number" = count and partitions 1 to count, in units of which a block holds
// block_units (pages, or bytes of data): partition n (from 0) is blocks 2n and 2n + 1, its data the first.
std::vector<std::pair<std::string, ULONG>> SmpPartitionParams(ULONG count, ULONG block_units);
std::vector<std::pair<std::string, ULONG>> MtkFdmParams(bool fdm45);
// "QMP Max Partitions" = count, no data offset, and partitions 0 to count - 1: partition j is
// blocks 2j and 2j + 1, its data the first.
std::vector<std::pair<std::string, ULONG>> CountedPartitionParams(ULONG count);
