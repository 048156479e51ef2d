// Base class of every bad-block handling scheme: the geometry of device and image, the host,
// the four per-socket bad-block lists, the virtual interface through which the NAND engine asks
// a scheme where each image block goes and what each page holds, and the registry by which a
// job's scheme number selects a scheme. The defaults describe a scheme that changes nothing.
// One class, defined by role: bbm/BadBlockMgr.cpp (the base, its reports and bookkeeping),
// bbm/BBParams.cpp (the parameter reader), bbm/BBRegistry.cpp (the registry), bbm/BBBytes.cpp
// (the byte helpers) and bbm/skip/SkipTranslate.cpp (the skip translation).
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "include/AlgorithmTypes.h"
#include "include/ErrorCodes.h"
#include "include/FlashProgAPI.h"
#include "include/ImagePageInfo.h"

// One 16-bit code per spare-area word: 0 not checked, 1-2 / 3-4 / 5-6 a mark word compared
// under mask 0x0000 / 0xFF00 / 0x00FF (odd = alternative, even = requirement), 15 end of table.
typedef USHORT SpecialBBMarkTable;

class BadBlockMgr;

static const ULONG BB_PARAM_ANY = 0xFFFFFFFFu;
// One job parameter a scheme reads, as data; BadBlockMgr::ReadParams reads a list of them.
// Spelled with BB_MANDATORY / BB_OPTIONAL and the fields that differ from the defaults.
struct BBParamDecl {
  const char* m_name;
  bool m_mandatory;                        // absent: ERR_PARAM (m_missing_text, or "Missing parameter: NAME")
  ULONG BadBlockMgr::*m_target = nullptr;  // where the value goes (BB_PARAM_AT); null: the caller's slot only
  ULONG m_max = BB_PARAM_ANY;              // largest value taken; BB_PARAM_ANY: no bound
  bool m_max_dev_blocks = false;           // the device's block count is the largest value
  const char* m_missing_text = nullptr;
  const char* m_range_text = nullptr;      // ERR_PARAM of a value above the bound
};
// A parameter record by name and the fields that differ, for example
//     BB_MANDATORY("MON: N", .m_max = 1023, .m_range_text = "MON: N is above 1023.")
#define BB_MANDATORY(NAME, ...) BBParamDecl{.m_name = (NAME), .m_mandatory = true, __VA_ARGS__}
#define BB_OPTIONAL(NAME, ...) BBParamDecl{.m_name = (NAME), .m_mandatory = false, __VA_ARGS__}
// The parameters a scheme class declares, then those of the class it derives from.
struct BBParamList {
  const BBParamDecl* m_decls;
  size_t m_count;
  BBParamList (*m_base)();  // null: no more
};
// A member of a scheme class as the place a parameter goes.
#define BB_PARAM_AT(CLASS, MEMBER) static_cast<ULONG BadBlockMgr::*>(&CLASS::MEMBER)

class BadBlockMgr {
 public:
  struct BadBlkTable {
    ULONG BlkNum;   // device block, in report order
    ULONG ReplBlk;  // replacement block, 0 unless the scheme keeps one
  };

  enum DATA_MODE_E {
    DATA_MODE_COMMON = 0,   // entry 0 serves every socket; null skips the page everywhere
    DATA_MODE_PER_DUT = 1   // one buffer per socket; a null entry drops that socket
  };

  enum BB_SUPPORT_QUERY_E {
    BB_QUERY_NAME = 0,
    BB_QUERY_UNIQUE_ID = 1,
    BB_QUERY_FILE_NAME = 2,
    BB_QUERY_CONSTRUCT = 3
  };

  enum ALIGNED_BUF_E { ALIGNED_BUF = 1 };

  enum BB_MARK_STYLE_E {
    BBMARK_DEFAULT = 0,    // factory marks at the mark offset
    BBMARK_PAGECHECK = 1,  // the scheme names the pages and judges them
    BBMARK_TABLE = 2       // the scheme's own table pages
  };

  // The values with which the algorithm asks the registry for a scheme, in constructor order.
  struct BB_SCHEME_PARAMS {
    ULONG dev_blocks;
    ULONG img_blocks;
    ULONG pages_per_blk;
    ULONG blk_bad_max;
    ULONG page_size;   // main-area words per page
    ULONG spare_size;  // spare words per page
    FlashProgAPI* flash_api_p;
    UCHAR data_width;  // bus width in bits
    ULONG die_avail_start;
    ULONG die_img_start;
    ULONG die_avail_end;
    ULONG die_img_end;
    ULONG dev_avail_size;
  };

  typedef bool (*BB_QUERY_FUNC)(BB_SUPPORT_QUERY_E code, void** out);
  typedef BadBlockMgr* (*BB_CONSTRUCT_FUNC)(BB_SCHEME_PARAMS* params);

  static const int MAX_BB_SCHEMES = 256;

  static constexpr const char* m_spec_func_BB_type = "Bad block handling type";
  static constexpr const char* m_spec_func_spare_area_type = "Spare area";
  static constexpr const char* m_spec_func_needed_good_blk_start = "Required good block area: Start block";
  static constexpr const char* m_spec_func_needed_good_blk_size = "Required good block area: Number of blocks";
  static constexpr const char* m_spec_func_RBA_start = "RBA area: Start block";
  static constexpr const char* m_spec_func_RBA_size = "RBA area: Number of blocks";
  static constexpr const char* m_spec_func_UBA_start = "UBA area: Start block";

  BadBlockMgr(ULONG dev_blocks, ULONG img_blocks, ULONG pages_per_blk, ULONG blk_bad_max, ULONG page_size,
              ULONG spare_size, FlashProgAPI* flash_api_p, UCHAR data_width, ULONG die_avail_start,
              ULONG die_img_start, ULONG die_avail_end, ULONG die_img_end, ULONG dev_avail_size,
              ULONG bb_mark_offset);
  BadBlockMgr(const BadBlockMgr&) = delete;
  BadBlockMgr& operator=(const BadBlockMgr&) = delete;

  // Scheme objects live in the binding's arena; released newest first by DeleteObj.
  static void* operator new(size_t size, ALIGNED_BUF_E kind);
  static void operator delete(void* p, ALIGNED_BUF_E kind);  // a constructor that unwinds
  static void operator delete(void* p);
  void DeleteObj();

  // ---- virtual interface, in table order
  virtual void Initialize();
  virtual void BlockNumTranslate(ULONG blk, ULONG phys[4]) = 0;
  virtual ULONG NumBlocksProgGet() = 0;
  virtual ULONG NumBlocksReadGet() = 0;
  virtual ULONG NumWordsProgPerPageGet(ULONG blk, ULONG page);
  virtual ULONG NumWordsReadPerPageGet(ULONG blk, ULONG page);
  virtual void PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR* data[4], ImagePageInfo& info);
  virtual void PageDataGetRead(ULONG blk, ULONG page, UCHAR*& data, ImagePageInfo& info);
  virtual int ReportBadBlock(USHORT dut_mask, ULONG blk);
  virtual int ReportBackBadBlock(UCHAR* table);
  virtual void NewDevicesNotify();
  virtual bool BadBlocksReadNotify();
  virtual void NewImageDataNotify();
  virtual ULONG GetBadBlockMarkOffset();
  virtual void PostBadBlockInfo();
  virtual int GetBlocksToMarkBad(int* count, ULONG** list, UCHAR* page_buf, int* page_count);
  virtual void CleanUpGetBlocksToMarkBad(int* count, ULONG** list);
  virtual bool FillBadBlocksWithZeros();
  virtual bool EraseBadBlockBeforeFillWithZeros();
  virtual bool HasSpecialBBmark();
  virtual SpecialBBMarkTable* GetSpecialBBmark();
  virtual int GetNumBlocksPreProg();
  virtual ULONG GetPreProgBlock(ULONG index, ULONG phys[4]);
  // Skip translation from start; past the device is ERR_OUT_OF_RANGE for active sockets only.
  virtual void BlockNumTranslate_Skip(ULONG blk, ULONG phys[4], ULONG start);
  // dst null: in place; count 0: one page of bytes; width 0: the bus width (8, 16 or 32).
  virtual void BBMgr_SwapEndian(UCHAR* src, ULONG count, UCHAR* dst, UCHAR width);
  virtual bool BBMDisturbBlankCheck();
  // src holds 16-bit words as the engine delivers them; width 8 keeps the low byte of each value,
  // width 16 copies the words. n 0: one page of words.
  virtual void BBTable_Flexmemcpy(UCHAR* dst, UCHAR* src, ULONG n, UCHAR width);
  virtual int BB_QueryStyle();
  virtual bool BB_InitialHandleBBMark(int arg);
  virtual int BB_MarkQueryPage(int index, int blk, int& page, USHORT* expected, USHORT* mask);
  virtual USHORT BB_MarkAnalyzePageResult(int index, int blk, USHORT* result);
  virtual int BB_MarkGetNumPages(int blk);
  virtual int BB_TableQueryPage(int index, int& blk, int& page);
  virtual bool BB_TableAnalyzeResult(int index, USHORT** data);
  virtual int BB_TableGetNumPages();
  virtual bool BB_GetBadBlockInfo(UCHAR* table);
  virtual int GetPIValue(ULONG* value, ULONG index);
  virtual int QueryExpOnChipECCState(int blk);
  virtual bool NeedBBMStyleErase();
  virtual int ErrorBitsAllowedPerSector(int blk);
  virtual int TotallyErrorBitsAllowedInBlock(int blk);
  // The placement guard's opt-out. A scheme whose rule deliberately programs image block blk
  // into device block phys of DUT index dut although the scan found it bad (for example image
  // block 0 kept in device block 0 even when bad) answers true for exactly those blocks; every
  // other scheme keeps the default, false.
  virtual bool PlacementOnBadBlockIntended(ULONG blk, ULONG dut, ULONG phys);
  virtual ~BadBlockMgr();

  // ---- the placement guard
  // Run by the engine once the scheme has mapped the job after the scan, before the job's first
  // image page is programmed. Per active socket it walks the image blocks the job programs
  // (below NumBlocksProgGet, used in the host's map 1 at blk + sector_offset) through the
  // scheme's translation and fails the socket, with op and one line naming it and the blocks
  // involved, when two of them land on one device block or one lands on a block the scan found
  // bad (scan: per device block, the DUT bits found bad; see PlacementOnBadBlockIntended). A
  // block past the device is the engine's translation's to refuse, when the walk reaches it.
  // The layout itself is never changed. True when the host refused a failure (no socket left).
  bool PlacementGuard(const UCHAR* scan, ULONG sector_offset, AlgorithmTypes::DEV_OP_E op);

  // ---- services for the schemes
  ULONG GetBadBlockTable(ULONG dut, ULONG** out);
  // Look-ups in the stored bad-block list of DUT index dut (m_bad_blk_table, m_bad_blk_cnt entries).
  // True when blk is among the stored bad blocks.
  bool IsStoredBad(int dut, ULONG blk) const;
  // The replacement of the first stored entry for blk; blk itself when none.
  ULONG StoredReplacement(int dut, ULONG blk) const;
  // The first block from from up to end (not included) that is not a stored bad block; end when
  // there is none (a replacement block from a reserved area).
  ULONG NextGoodBlock(int dut, ULONG from, ULONG end) const;
  // Checks the image size the host reports against max_bytes and the die limits; answers it.
  ULONG UserDataSizeCheck(ULONG max_bytes);
  void MgrLogMsg(const char* text, int buf_len);
  // Reads the declared parameters in their order: each present value goes to its target and,
  // when slots is given, to slots[i]; an absent optional one leaves both as they are (found[i],
  // when given, tells which were there). The first absent mandatory one or value out of bounds
  // is ERR_PARAM; false then.
  bool ReadParams(const BBParamDecl* decls, size_t count, const char* source, ULONG* slots = nullptr,
                  bool* found = nullptr);
  template <size_t N>
  bool ReadParams(const BBParamDecl (&decls)[N], const char* source, ULONG* slots = nullptr, bool* found = nullptr) {
    return ReadParams(decls, N, source, slots, found);
  }
  // The parameters the base reads (all optional); a scheme class that reads more hides this with
  // its own static DeclaredParams naming the list of its base as m_base.
  static BBParamList DeclaredParams();
  // A mandatory parameter: absent is ERR_PARAM "Missing parameter: %s" at the caller's line.
  bool SFValueGetPrivate(const char* name, ULONG* value, USHORT line, const char* source);
  static ULONG SocketNumChange(ULONG dut_num) { return 5 - dut_num; }
  // Fails the socket of DUT index dut: posts the line (when given) and reports op (6 after the
  // bad-block check) with the data value and the failure record's address (value). True when the
  // host refused: no socket is left, and the caller ends the operation.
  bool FailSocket(ULONG dut, const char* line, ULONG data = 1, AlgorithmTypes::DEV_OP_E op = AlgorithmTypes::READ,
                  ULONG value = 0);
  // Pages a scheme builds itself must have the two bytes of every 16-bit word exchanged to
  // match the image: a 16-bit device whose image is not held low byte first (option 8).
  bool WordBytesExchanged();
  // What BBTable_Flexmemcpy does; false (nothing copied) for a width other than 8 or 16 or a
  // null buffer, which each caller reports in its own words.
  bool CopyTableWords(UCHAR* dst, const UCHAR* src, ULONG n, UCHAR width) const;

  // The same with the line formatted from format and its values.
  bool FailSocketF(ULONG dut, const char* format, ...) __attribute__((format(printf, 3, 4)));
  // A failure record other than the default one (data 1, READ, address 0), by field name:
  //     FailSocketF({.dut = s, .data = 0x4444, .value = count}, "Too many bad blocks on DUT%d", skt);
  struct SocketFailure {
    ULONG dut;
    ULONG data = 1;
    AlgorithmTypes::DEV_OP_E op = AlgorithmTypes::READ;
    ULONG value = 0;
  };
  bool FailSocketF(const SocketFailure& failure, const char* format, ...) __attribute__((format(printf, 3, 4)));
  // One event-log line formatted from format and its values.
  void PostF(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // Error report through the host (does not return) or, without one, the binding's console line.
  static void ReportError(FlashProgAPI* api, ULONG code, int line, const char* source, const char* message);
  void ReportError(ULONG code, int line, const char* source, const char* message) {
    ReportError(m_flashapi_p, code, line, source, message);
  }
  // The same with the message formatted from format and its values.
  static void ReportErrorF(FlashProgAPI* api, ULONG code, int line, const char* source, const char* format, ...)
      __attribute__((format(printf, 5, 6)));
  void ReportErrorF(ULONG code, int line, const char* source, const char* format, ...)
      __attribute__((format(printf, 5, 6)));

  // ---- registry
  static int AddBBScheme(BB_QUERY_FUNC query);
  // Builds the scheme named by the parameter (null: "Bad block handling type").
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params, const char* name);
  // Builds the registered scheme of this number, posting "Bad blocking scheme = " and its name;
  // ERR_PARAM errors through the parameters' host: "Unsupported <label> ID=0x%2X", no_name, not_built.
  static BadBlockMgr* ConstructById(BB_SCHEME_PARAMS* params, ULONG id, const char* label, const char* no_name,
                                    const char* not_built);
  static int GetAllBBSchemes();
  static bool GetBBSchemeCallBack(int id, BB_QUERY_FUNC* out);
  static bool BBSchemeGetName(BB_QUERY_FUNC query, const char** name);
  static bool BBSchemeContruct(BB_QUERY_FUNC query, BB_SCHEME_PARAMS* params, BadBlockMgr** out);
  static int NumBBSchemes();
  static BB_QUERY_FUNC BBSchemeAt(int index);  // null outside the registry
  // The parameters of a registered scheme, its own first, then its bases'.
  static void AddBBSchemeParams(BB_CONSTRUCT_FUNC construct, BBParamList (*list)());
  static std::vector<const BBParamDecl*> SchemeParams(BB_QUERY_FUNC query);

  // ---- data, in this order; every scheme reads these directly
  ULONG m_dev_blocks;
  ULONG m_img_blocks;
  ULONG m_die_avail_start;
  ULONG m_die_img_start;
  ULONG m_dev_avail_size;
  ULONG m_die_avail_end;
  ULONG m_die_img_end;
  ULONG m_pages_per_blk;
  ULONG m_page_size;
  ULONG m_mainarea_sz;
  ULONG m_spare_sz;
  ULONG m_page_sz;
  ULONG m_mainarea_sz_bytes;
  ULONG m_spare_sz_bytes;
  ULONG m_page_bytes;
  ULONG m_page_sz_bytes;
  ULONG m_dev_word_size;
  ULONG m_data_width;
  ULONG m_spare_area_used;
  ULONG m_blk_bad_max;
  ULONG m_needed_good_blk_start;
  ULONG m_needed_good_blk_size;
  bool m_initialized;
  FlashProgAPI* m_flashapi_p;
  BadBlkTable* m_bad_blk_table[MAX_SOCKET_NUM];
  ULONG* m_bad_blk_list;
  ULONG m_bad_blk_cnt[MAX_SOCKET_NUM];
  ULONG m_bad_blk_found[MAX_SOCKET_NUM];
  ULONG m_bad_blk_mark_offset;
  ULONG m_post_info_cnt;
  // The registered class the registry built this object as (null when built otherwise).
  const char* m_scheme_class;
  // True unless the scheme serves only a part of the device for another scheme: the block-0
  // rule and the required-good area then apply to device blocks, in its owner, not in this
  // scheme's own numbering.
  bool m_whole_device;

  // The destructor's trace line of a scheme class: "<class_name>: dtor".
  static void TraceDestructor(const char* class_name);

 protected:
  // The check after the scan of BadBlocksReadNotify: per socket, more stored bad blocks than the
  // maximum (the list is cut to it), a bad block 0 (only with block0_rule; a bad block 0 is then
  // never taken for one in the required-good area) or one in the required-good area posts its
  // line and fails the socket. True when the host refused a failure (no socket left).
  bool CheckBadBlockLimits(bool block0_rule);
  // The skip translation shared by BlockNumTranslate_Skip and the skip schemes. With name_block
  // the ERR_OUT_OF_RANGE of a result past the device names the image block and the socket.
  void SkipTranslate(ULONG blk, ULONG phys[4], ULONG start, bool active_only, bool name_block = false);
  // The skip translation of one socket (DUT index), unchecked: may lie past the device.
  uint64_t SkipPosition(int dut, uint64_t blk, uint64_t start) const;

 private:
  void FreeTables();
  const BadBlkTable* FindStored(int dut, ULONG blk) const;
  static bool ReadMandatory(FlashProgAPI* api, const char* name, ULONG* value, int line, const char* source);
};

// ---- per-scheme boilerplate
//
// Every scheme constructor takes the base's 14 arguments and passes them on:
//     BBMgr_Foo(BB_SCHEME_CTOR_PARAMS);
//     BBMgr_Foo::BBMgr_Foo(BB_SCHEME_CTOR_PARAMS) : BBMgr_Skip(BB_SCHEME_CTOR_ARGS) { ... }
#define BB_SCHEME_CTOR_PARAMS                                                                                \
  ULONG dev_blocks, ULONG img_blocks, ULONG pages_per_blk, ULONG blk_bad_max, ULONG page_size,               \
      ULONG spare_size, FlashProgAPI *flash_api_p, UCHAR data_width, ULONG die_avail_start,                  \
      ULONG die_img_start, ULONG die_avail_end, ULONG die_img_end, ULONG dev_avail_size, ULONG bb_mark_offset
#define BB_SCHEME_CTOR_ARGS                                                                                  \
  dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_size, flash_api_p, data_width,        \
      die_avail_start, die_img_start, die_avail_end, die_img_end, dev_avail_size, bb_mark_offset
//
// In the class, under public:
//     BB_SCHEME_DECLARE();
// In the scheme's source file, at namespace scope:
//     BB_SCHEME_REGISTER(BBMgr_Foo, 0x42, "Display name", "BBMgr_Foo", 0);
// The last argument is the bad-block mark offset passed as the constructor's 14th argument.
// Registration runs from a static initialiser; the registry itself is built on first use, so the
// order of initialisers across files does not matter. An object built through the registry
// carries its registered class name in m_scheme_class.
#define BB_SCHEME_DECLARE()                                                              \
  static const char* SchemeClassName();                                                 \
  static bool QueryBBScheme(BadBlockMgr::BB_SUPPORT_QUERY_E code, void** out);          \
  static BadBlockMgr* Construct(BadBlockMgr::BB_SCHEME_PARAMS* params)

#define BB_SCHEME_REGISTER(CLASS, ID, NAME, FILE_NAME, MARK_OFFSET)                                          \
  namespace BBSchemeReg_##CLASS {                                                                           \
  static const char* const _BBSchemeName = NAME;                                                            \
  static const char* const _BBFileName = FILE_NAME;                                                         \
  static const ULONG _BBUniqueID = ID;                                                                      \
  }                                                                                                          \
  const char* CLASS::SchemeClassName() { return #CLASS; }                                                    \
  BadBlockMgr* CLASS::Construct(BadBlockMgr::BB_SCHEME_PARAMS* p) {                                         \
    BadBlockMgr* made = new (BadBlockMgr::ALIGNED_BUF)                                                       \
        CLASS(p->dev_blocks, p->img_blocks, p->pages_per_blk, p->blk_bad_max, p->page_size, p->spare_size,   \
              p->flash_api_p, p->data_width, p->die_avail_start, p->die_img_start, p->die_avail_end,         \
              p->die_img_end, p->dev_avail_size, (MARK_OFFSET));                                             \
    made->m_scheme_class = CLASS::SchemeClassName();                                                         \
    return made;                                                                                             \
  }                                                                                                          \
  bool CLASS::QueryBBScheme(BadBlockMgr::BB_SUPPORT_QUERY_E code, void** out) {                             \
    return BBSchemeQueryAnswer(code, out, BBSchemeReg_##CLASS::_BBSchemeName, BBSchemeReg_##CLASS::_BBUniqueID, \
                               BBSchemeReg_##CLASS::_BBFileName, &CLASS::Construct);                         \
  }                                                                                                          \
  namespace BBSchemeReg_##CLASS {                                                                           \
  [[maybe_unused]] static BadBlockMgr::BB_CONSTRUCT_FUNC const _fpBBSchemeCtr = &CLASS::Construct;          \
  [[maybe_unused]] static const int _BBDummy = BadBlockMgr::AddBBScheme(&CLASS::QueryBBScheme);             \
  [[maybe_unused]] static const bool _BBParams =                                                            \
      (BadBlockMgr::AddBBSchemeParams(&CLASS::Construct, &CLASS::DeclaredParams), true);                    \
  }                                                                                                          \
  static_assert(true, "")

// Another number and name under which an existing scheme class is built, at namespace scope in
// the alias's own source file, whose stem is the registered file name (BBSourceNames):
//     BB_SCHEME_ALIAS(BBMgr_Skip, 0xB5, "Other name");
#define BB_SCHEME_ALIAS(CLASS, ID, NAME)                                                                     \
  namespace BBSchemeAlias_##CLASS##_##ID {                                                                   \
  static constexpr BBSourceNames kNames{"", __FILE__};                                                       \
  static bool QueryBBScheme(BadBlockMgr::BB_SUPPORT_QUERY_E code, void** out) {                              \
    return BBSchemeQueryAnswer(code, out, NAME, ID, kNames.m_file, &CLASS::Construct);                       \
  }                                                                                                          \
  [[maybe_unused]] static const int _BBDummy = BadBlockMgr::AddBBScheme(&QueryBBScheme);                     \
  }                                                                                                          \
  static_assert(true, "")

// A scheme class whose destructor does nothing but print its trace line derives from
// BBSchemeTraced<itself, its base>; the line is "<registered class name>: dtor".
template <class Self, class Base>
class BBSchemeTraced : public Base {
 public:
  using Base::Base;
  ~BBSchemeTraced() override { BadBlockMgr::TraceDestructor(Self::SchemeClassName()); }
};

// A variant: its family's base under a class name, number and display name of its own,
// declared and registered in one statement in the variant's source file, whose stem is the
// registered file name (BBSourceNames); nothing else needs its header, so it has none:
//     BB_SCHEME_VARIANT(BBMgr_Foo, SkipFromBlock0, 0x42, "Display name", 0);
// Families whose base takes a style record use BB_STYLED_VARIANT.
#define BB_SCHEME_VARIANT(CLASS, BASE, ID, NAME, MARK_OFFSET)                                                \
  namespace BBSchemeReg_##CLASS {                                                                            \
  static constexpr BBSourceNames kNames{"", __FILE__};                                                       \
  }                                                                                                          \
  class CLASS final : public BBSchemeTraced<CLASS, BASE> {                                                   \
   public:                                                                                                   \
    BB_SCHEME_DECLARE();                                                                                     \
    using BBSchemeTraced<CLASS, BASE>::BBSchemeTraced;                                                       \
  };                                                                                                         \
  BB_SCHEME_REGISTER(CLASS, ID, NAME, BBSchemeReg_##CLASS::kNames.m_file, MARK_OFFSET)

// The names of a scheme source file, derived from its path (__FILE__): the file name the
// registry answers, the family's prefix and the file's stem ("..\\" and
// ".../bbm/bbt/BBMgr_Foo.cpp" give "..\\BBMgr_Foo"), and the source name of its errors, the
// path from bbm/ on with backslashes and without the extension ("bbm\\bbt\\BBMgr_Foo").
template <size_t P, size_t N>
struct BBSourceNames {
  char m_file[P + N];
  char m_source[N];
  constexpr BBSourceNames(const char (&prefix)[P], const char (&path)[N]) : m_file{}, m_source{} {
    size_t from = 0, stem = 0, dot = N - 1;
    for (size_t i = 0; i + 4 <= N - 1; ++i)
      if ((i == 0 || path[i - 1] == '/' || path[i - 1] == '\\') && path[i] == 'b' && path[i + 1] == 'b' &&
          path[i + 2] == 'm' && (path[i + 3] == '/' || path[i + 3] == '\\'))
        from = i;
    for (size_t i = from; i < N - 1; ++i) {
      if (path[i] == '/' || path[i] == '\\') stem = i + 1;
      if (path[i] == '.') dot = i;
    }
    if (dot < stem) dot = N - 1;
    size_t k = 0;
    for (size_t i = 0; i < P - 1; ++i) m_file[k++] = prefix[i];
    for (size_t i = stem; i < dot; ++i) m_file[k++] = path[i];
    k = 0;
    for (size_t i = from; i < dot; ++i) m_source[k++] = path[i] == '/' ? '\\' : path[i];
  }
};

// A variant of a family whose base CORE takes a style record of type STYLE (its constructor
// takes the record first, and CORE::StyleParams(record) lists the parameters it reads), under
// its own class name, number and display name, in one statement in its source file. The
// registered file name is FILE_PREFIX and the source file's stem; the record's m_source is the
// file's source name. The record is given last, its fields by name:
//     BB_STYLED_VARIANT(BBMgr_Foo, FooCore, FooCore::FooStyle, 0x42, "Display name", "",
//                       {.m_limit = 16, .m_flag_tail = true});
#define BB_STYLED_VARIANT(CLASS, CORE, STYLE, ID, NAME, FILE_PREFIX, ...)                                    \
  namespace BBSchemeReg_##CLASS {                                                                            \
  static constexpr BBSourceNames kNames{FILE_PREFIX, __FILE__};                                              \
  static const STYLE kStyle = BBWithSource(STYLE(__VA_ARGS__), kNames.m_source);                             \
  }                                                                                                           \
  class CLASS final : public BBSchemeTraced<CLASS, CORE> {                                                    \
   public:                                                                                                    \
    BB_SCHEME_DECLARE();                                                                                      \
    static BBParamList DeclaredParams() { return StyleParams(BBSchemeReg_##CLASS::kStyle); }                  \
    CLASS(BB_SCHEME_CTOR_PARAMS) : BBSchemeTraced<CLASS, CORE>(BBSchemeReg_##CLASS::kStyle, BB_SCHEME_CTOR_ARGS) {} \
  };                                                                                                          \
  BB_SCHEME_REGISTER(CLASS, ID, NAME, BBSchemeReg_##CLASS::kNames.m_file, 0)

// The text of format and its values by printf rules, of any length: for texts that are not
// reports (those have their F forms: ReportErrorF, FailSocketF, PostF).
std::string BBFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A style record with its source name set: every family's style record has an m_source.
template <class Style>
Style BBWithSource(Style style, const char* source) {
  style.m_source = source;
  return style;
}

// The answer of a scheme's query function: code 0 name, 1 ID, 2 file name, 3 Construct.
bool BBSchemeQueryAnswer(BadBlockMgr::BB_SUPPORT_QUERY_E code, void** out, const char* name, ULONG id,
                         const char* file_name, BadBlockMgr::BB_CONSTRUCT_FUNC construct);
