#include "SchemeTable.h"

#include <gtest/gtest.h>

#include "GeometryJob.h"
#include "bbm/SchemeReferences.h"
#include "bbm/SchemeReferencesNfc.h"
#include "bbm/SchemeReferencesSkip.h"
#include "bbm/SchemeReferencesBtssMtk.h"
#include "bbm/SchemeReferencesXsr.h"
#include "bbm/SchemeReferencesMisc.h"
#include "bbm/bbt/DpsImage.h"
#include "mpf/HumaxUbiImage.h"
#include "tools/IMFile.h"

std::vector<std::pair<std::string, ULONG>> OnePartitionParams(ULONG length, ULONG end) {
  std::vector<std::pair<std::string, ULONG>> v;
  for (unsigned n = 1; n <= 16; ++n) {
    const std::string pre = "QMP Partition " + std::to_string(n);
    v.emplace_back(pre + " Start", n == 1 ? 0 : 0xFFFFFFFFu);
    v.emplace_back(pre + " End", n == 1 ? end : 0xFFFFFFFFu);
    v.emplace_back(pre + " Length", n == 1 ? length : 0);
  }
  return v;
}

// Partitions 1 to 5 of two blocks each, data in the first, with the fifth's valid-page count.
std::vector<std::pair<std::string, ULONG>> FivePartitionParams() {
  std::vector<std::pair<std::string, ULONG>> v;
  for (unsigned n = 1; n <= 16; ++n) {
    const std::string pre = "QMP Partition " + std::to_string(n);
    v.emplace_back(pre + " Start", n <= 5 ? 2 * (n - 1) : 0xFFFFFFFFu);
    v.emplace_back(pre + " End", n <= 5 ? 2 * n - 1 : 0xFFFFFFFFu);
    v.emplace_back(pre + " Length", n <= 5 ? 1 : 0);
  }
  v.emplace_back("QMP Partition 5 validpagecnt", 10);
  return v;
}

// OnePartitionParams(4) with an Attribute for each partition.
std::vector<std::pair<std::string, ULONG>> AttributedPartitionParams() {
  std::vector<std::pair<std::string, ULONG>> v = OnePartitionParams(4);
  for (unsigned n = 1; n <= 16; ++n) v.emplace_back("QMP Partition " + std::to_string(n) + " Attribute", 0);
  return v;
}

std::vector<std::pair<std::string, ULONG>> SmpPartitionParams(ULONG count, ULONG block_units) {
  const ULONG B = block_units;
  std::vector<std::pair<std::string, ULONG>> v = {{"SMP Partition Number", count}};
  for (ULONG n = 0; n < count; ++n) {
    const std::string pre = "SMP Partition " + std::to_string(n + 1);
    v.emplace_back(pre + " Start", 2 * n * B);
    v.emplace_back(pre + " End", (2 * n + 2) * B - 1);
    v.emplace_back(pre + " Length", B);
  }
  return v;
}

// The same parameters under the "IMP Partition" names.
std::vector<std::pair<std::string, ULONG>> ImpPartitionParams(std::vector<std::pair<std::string, ULONG>> qmp) {
  for (auto& v : qmp) v.first.replace(0, 3, "IMP");
  return qmp;
}

// The MTK FDM 4.5 (File Trans: without "Version", "Feature set" and "Max blocks", "MFlag" for
// "MRFlag") partitions 1 to 16: two code partitions, the others left out.
std::vector<std::pair<std::string, ULONG>> MtkFdmParams(bool fdm45) {
  std::vector<std::pair<std::string, ULONG>> v;
  if (fdm45) v = {{"Version", 0}, {"Feature set", 1}};
  for (ULONG n = 1; n <= 16; ++n) {
    const std::string pre = "MTK Partition " + std::to_string(n);
    v.emplace_back(pre + " Start", n <= 2 ? 2 * (n - 1) : 0xFFFFFFFFu);
    v.emplace_back(pre + " Size", n <= 2 ? 2 : 0);
    v.emplace_back(pre + " CodeFlag", n <= 2 ? 1 : 2);
    v.emplace_back(pre + (fdm45 ? " MRFlag" : " MFlag"), 0);
    if (fdm45) v.emplace_back(pre + " Max blocks", 0);
  }
  return v;
}

std::vector<std::pair<std::string, ULONG>> CountedPartitionParams(ULONG count) {
  std::vector<std::pair<std::string, ULONG>> v = {{"QMP Max Partitions", count}, {"QMP Data Offset", 0}};
  for (ULONG j = 0; j < count; ++j) {
    const std::string pre = "QMP Partition " + std::to_string(j);
    v.emplace_back(pre + " Start", 2 * j);
    v.emplace_back(pre + " End", 2 * j + 1);
    v.emplace_back(pre + " Length", 1);
  }
  return v;
}

namespace {
// The 16 "QMP Partition" settings with their attributes: partition 1 on blocks 0 to 9 holding 8.
std::vector<std::pair<std::string, ULONG>> SgPartitionParams() {
  std::vector<std::pair<std::string, ULONG>> v = OnePartitionParams(8);
  for (unsigned n = 1; n <= 16; ++n) v.emplace_back("QMP Partition " + std::to_string(n) + " Attribute", 0);
  for (auto& p : v)
    if (p.first == "QMP Partition 1 End") p.second = 9;
  return v;
}

// An image of one erased block, for the schemes that copy image block 0 in Initialize.
void OneImageBlock(sim::SimHost& host) {
  const ULONG page = 2048 + 64, pages = 64;
  host.SetImage(std::vector<uint8_t>(page * pages, 0xFF), page, pages);
}
void DpsImageMx31(sim::SimHost& host) {
  const sim::NandGeometry g = sim::ProductGeometry();
  dpsimage::Install(host, g, dpsimage::TablePages(g, 8, 16, dpsimage::PlainEntries()));
}
void DpsImageMx51(sim::SimHost& host) {
  const sim::NandGeometry g = geometry::LargePage();
  dpsimage::Install(host, g, dpsimage::TablePages(g, 4, 26, dpsimage::PlainEntries()));
}
// The block-pair table's own part: 4096 + 128-byte pages, 128 pages a block, 4096 blocks.
sim::NandGeometry PairTablePages() { return {8, 4096, 128, 128, 4096, 80}; }
// An IM file without records.
void EmptyIMFile(sim::SimHost& host) { host.SetImage(imfile::Empty(), 2112, 64); }
// A UBI-style image: its table in block 0, a UBI partition of 2 data blocks on device blocks 0-7
// and a plain one of 1 on 8-11, the data blocks' main bytes a pattern.
void HumaxUbiImage(sim::SimHost& host) {
  humaxref::Bytes img = humaxref::HeaderBlock({{0, 2, 0, 8, true}, {2, 1, 8, 4, false}});
  img.resize(4 * humaxref::kBlockBytes, 0xFF);
  for (size_t i = humaxref::kBlockBytes; i < img.size(); ++i)
    if (i % humaxref::kPage < humaxref::kMain) img[i] = uint8_t(i * 13 + 5);
  host.SetImage(img, humaxref::kPage, humaxref::kPages);
}
// PocketMory partitions 1 to 7 over blocks 0 to 63: the system block, the TOC, pairs, data,
// the context candidates, the reserved area and the last data partition.
std::vector<std::pair<std::string, ULONG>> PocketmoryParams() {
  const ULONG start[7] = {0, 1, 4, 12, 20, 24, 32}, end[7] = {0, 3, 11, 19, 23, 31, 63}, length[7] = {1, 1, 4, 6, 1, 0, 8};
  std::vector<std::pair<std::string, ULONG>> v;
  for (const char* word : {"Start", "End", "Length", "Option"})
    for (int n = 0; n < 7; ++n) {
      const std::string name = "PocketMory " + std::to_string(n + 1) + " " + word;
      const char w = word[0];
      v.emplace_back(name, w == 'S' ? start[n] : w == 'E' ? end[n] : w == 'L' ? length[n] : 0);
    }
  return v;
}
// The EPIA texts of the GBBM v2.2 schemes.
void EpiaTexts(sim::SimHost& host) {
  host.SetString("EPIAInf1", "first");
  host.SetString("EPIAInf2", "second");
}
// 512-byte pages of an 8-bit part, 32 pages a block.
sim::NandGeometry SmallPage() { return {8, 512, 16, 32, 1024, 20}; }
// The Voicemate2 layouts need 2,037 blocks (three groups) or 2,041 (four languages); small
// blocks keep their work space small: 100 blocks, or 20 + 30 per language.
sim::NandGeometry Voicemate2Geometry() { return {8, 512, 16, 4, 2048, 40}; }
void Voicemate2WorkSpace(sim::SimHost& host) { host.SetWorkSpaceSize(100 * Voicemate2Geometry().BlockBytes()); }
void Voicemate2LanguagesWorkSpace(sim::SimHost& host) {
  host.SetWorkSpaceSize((20 + 30 * 4) * Voicemate2Geometry().BlockBytes());
}
// The reserved-area settings of the XSR schemes: RBA 1004 to 1023, UBA start 0, unlocked area from 10.
std::vector<std::pair<std::string, ULONG>> XsrAreas(std::vector<std::pair<std::string, ULONG>> more) {
  std::vector<std::pair<std::string, ULONG>> v = {{"RBA area: Start block", 1004}, {"RBA area: Number of blocks", 20},
                                                  {"UBA area: Start block", 0}, {"Unlocked area: Start block", 10}};
  v.insert(v.end(), more.begin(), more.end());
  return v;
}

std::map<std::string, std::string> EpiaTexts() { return {{"EPIAInf1", "EPIA one"}, {"EPIAInf2", "EPIA two"}}; }

const char kBase[] = "BadBlockMgr";
const char kReservedArea[] = "BBMgr_ReservedArea";

SchemeRow Skip(ULONG id, const char* name, const char* file, const char* cls, const char* base, bool child, bool start,
               bool names = false, SkipCount count = COUNT_RESERVE) {
  SchemeRow r{id, name, file, cls, FAMILY_SKIP, base, {}};
  r.skip_child = child, r.start_block = start, r.names_block = names, r.count = count;
  return r;
}

// The destructor lines of the row's class: its own line, its sub-schemes', then its base's.
std::string DtorLines(const std::vector<SchemeRow>& t, const SchemeRow& r);
std::string ClassLines(const std::vector<SchemeRow>& t, const std::string& cls) {
  if (cls == kBase) return std::string(kBase) + ": dtor\n";
  // The XSR schemes' skeleton, registered under no number, traces its own line.
  if (cls == kReservedArea) return std::string(kReservedArea) + ": dtor\n" + ClassLines(t, kBase);
  for (const SchemeRow& r : t)
    if (cls == r.cls && cls != r.base) return DtorLines(t, r);
  ADD_FAILURE() << "no row for class " << cls;
  return "";
}
std::string DtorLines(const std::vector<SchemeRow>& t, const SchemeRow& r) {
  std::string lines = r.own_line ? r.own_line : std::string(r.cls) + ": dtor\n";
  for (ULONG sub : r.subs)
    for (const SchemeRow& s : t)
      if (s.id == sub) lines += DtorLines(t, s);
  // A row built as its base's own class has no line of its own beyond the base's.
  return std::string(r.base) == r.cls ? ClassLines(t, r.base) : lines + ClassLines(t, r.base);
}

std::vector<SchemeRow> Build() {
  const char* const skip = "BBMgr_Skip";
  const char* const qualcomm = "BBMgr_Qualcomm";
  const std::vector<std::pair<std::string, ULONG>> mon = {{"MON: Number of Reserved blocks", 16}};
  std::vector<SchemeRow> t = {
      {0x0, "None", "BBMgr_None", "BBMgr_None", FAMILY_NONE, kBase, {}},
      // Reads device blocks back; not a skip placement. A mark style makes the location mandatory.
      {0x8C, "BBM_ReadBack", "BBMgr_ReadBack", "BBMgr_ReadBack", FAMILY_NONE, kBase,
       {{"BBM RB: BB Mark Style", 3}, {"BBM RB: BB Mark Location", 0}}},
      Skip(0x1, "Skip Bad Blocks", "BBMgr_Skip", "BBMgr_Skip", kBase, true, true),
      Skip(0x17, "Thales Navigation Skip", "BBMgr_Thales_Nav_Skip", "BBMgr_Thales_Nav_Skip", kBase, false, false),
      Skip(0x62, "Skip Bad Blocks for MLC", "BBMgr_Skip_MLC", "BBMgr_Skip_MLC", kBase, false, true),
      Skip(0x8A, "Skip bad blocks MLC2", "BBMgr_Skip_MLC2", "BBMgr_Skip_MLC2", kBase, false, true),
      Skip(0x8B, "Skip bad blocks MLC3", "BBMgr_Skip_MLC3", "BBMgr_Skip_MLC3", kBase, false, true),
      Skip(0xB0, "Skip bad blocks MLC4", "BBMgr_Skip_MLC4", "BBMgr_Skip_MLC4", kBase, false, true),
      Skip(0xBA, "Skip bad blocks MLC5", "BBMgr_Skip_MLC5", "BBMgr_Skip_MLC5", kBase, false, true),
      Skip(0x96, "Magellan Navigation large blocks", "BBMgr_Magellan_Nav_Skip", "BBMgr_Magellan_Nav_Skip", kBase, false,
           false),
      Skip(0xC0, "Skip With Monahans ECC", "BBMgr_Skip_Monahans_ECC", "BBMgr_Skip_Monahans_ECC", kBase, false, true),
      Skip(0xF2, "Skip With ReedSolomonECC", "BBMgr_Skip_With_ReedSolomonECC", "BBMgr_Skip_With_ReedSolomonECC", skip,
           true, true, true, COUNT_RESERVE_PLUS),
      Skip(0xFB, "Skip BCH24-EC", "BBMgr_Skip_BCH24EC", "BBMgr_Skip_BCH24EC", skip, true, true),
      Skip(0xB5, "Skip with Atmel BBM Largepage", "BBMgr_Skip_Atmel_Largepage", "BBMgr_Skip", skip, true, true),
      Skip(0xD1, "Block 0 Only", "BBMgr_Block0Only", "BBMgr_Block0OnlyType", skip, true, true, true, COUNT_WHOLE_IMAGE),
      Skip(0x58, "Skip_Inventec", "BBMgr_Skip_Inventec", "BBMgr_Skip_Inventec", kBase, false, true),
      Skip(0x5E, "Skip with Required Good Blocks", "BBMgr_Skip_RGB", "BBMgr_Skip_RGB", kBase, false, true),
      Skip(0x6B, "Skip Bad Blocks within PrivateArea", "BBMgr_Skip_PrivateArea", "BBMgr_Skip_PRA", kBase, false, true,
           false, COUNT_PRIVATE_AREA),
      Skip(0x92, "EMP File System for SDKR2A", "BBMgr_EMP_SDKR2A", "BBMgr_EMP_SDKR2A", kBase, false, false),
      Skip(0x3C, "Skip with Specail Bad Block Mark", "BBMgr_Skip_BBMark", "BBMgr_Skip_BBMark", kBase, false, true),
      Skip(0x15, "1000 Logical Block Skip", "BBMgr_1000_Logical_Block_Skip", "BBMgr_1000_Logical_Block_Skip", kBase,
           false, false, false, COUNT_ZONES_PLUS),
      Skip(0x36, "1000 Logical Block Skip 2.0", "BBMgr_1000_Logical_Block_Skip_2", "BBMgr_2_1000_LogBlock_Skip", kBase,
           false, false, false, COUNT_ZONES),
      Skip(0xEE, "MTK Android Nand Writer 6516", "BBMgr_MTK_Android_NAND_6516", "BBMgr_MTK6516", skip, true, true, false,
           COUNT_RESERVE_PLUS),
      Skip(0xFE, "Skip with Check image ECC", "BBMgr_Skip_with_Check_image_ECC", "BBMgr_Skip_with_Check_image_ECC", skip,
           true, true),
      // Skip schemes with table pages. MODE4 and MODE5 place the image after their table block, not
      // by the plain rule: their translation and counts are tested with their pages.
      {0x35, "Techsonic Mode4 style", "BBMgr_MODE4", "BBMgr_MODE4", FAMILY_NONE, skip, {}},
      {0x48, "Techsonic Mode5 style", "BBMgr_MODE5", "BBMgr_MODE5", FAMILY_NONE, skip, {}},
      Skip(0x27, "Skip PalmOne", "BBMgr_Skip_PalmOne", "BBMgr_Skip_PalmOne", kBase, false, false),
      Skip(0xA6, "Skip HCC EFFS", "BBMgr_Skip_HCC_EFFS", "BBMgr_Skip_HCC_EFFS", skip, true, true),
      Skip(0xF7, "Skip BBT", "BBMgr_Skip_BBT", "BBMgr_Skip_BBT", skip, true, true),
      Skip(0x6, "Qualcomm MSM6100 style", "BBMgr_Qualcomm", "BBMgr_Qualcomm", skip, true, true),
      {0x1a, "Qualcomm Multiple Partition style", "BBMgr_QualcommMPF", "BBMgr_QualcommMPF", FAMILY_MPF, qualcomm,
       OnePartitionParams(4)},
      {0x74, "Generic Multiple Partition", "BBMgr_GenericMPF", "BBMgr_GenericMPF", FAMILY_MPF, qualcomm,
       OnePartitionParams(4)},
      {0x72, "X-Loader Skip", "BBMgr_X-Loader_Skip", "BBMgr_XLoader_Skip", FAMILY_MPF, "BBMgr_GenericMPF",
       OnePartitionParams(4)},
      {0x69, "Marvell File System", "BBMgr_Marvell", "BBMgr_Marvell", FAMILY_MPF, qualcomm, OnePartitionParams(4)},
      {0xdb, "QMP with Special BB Mark", "BBMgr_QMPwithSpecialBBM", "BBMgr_QMP_spBBM", FAMILY_MPF, "BBMgr_QualcommMPF",
       OnePartitionParams(4)},
      {0xe7, "QMP with BRCM ECC", "BBMgr_QMPBRCMECC", "BBMgr_QMP_BRCM_ECC", FAMILY_MPF, "BBMgr_QualcommMPF",
       OnePartitionParams(4)},
      {0x88, "Infinion Multiple Partitions style", "BBMgr_InfinionMPF", "BBMgr_InfinionMPF", FAMILY_MPF, qualcomm,
       ImpPartitionParams(OnePartitionParams(4))},
      {0x99, "Multiple Parition Skip for MLC", "BBMgr_SkipMPF_MLC", "BBMgr_SkipMPF_MLC", FAMILY_MPF, qualcomm,
       OnePartitionParams(4)},
      {0xbe, "Harman Multiple Partition style", "BBMgr_HarmanMPF", "BBMgr_HarmanMPF", FAMILY_MPF, qualcomm,
       OnePartitionParams(4)},
      {0xdd, "Harman Multiple Partition V2 style", "BBMgr_HarmanMPF_V2", "BBMgr_HarmanMPF_V2", FAMILY_MPF, qualcomm,
       FivePartitionParams()},
      {0xd9, "Qualcomm Multiple Partition style", "BBMgr_Skip_MPF_OMAP", "BBMgr_Skip_MPF_OMAP", FAMILY_MPF, qualcomm,
       OnePartitionParams(4)},
      {0xed, "Skip MPF BTSS", "BBMgr_Skip_MPF_BTSS", "BBMgr_MPF_BTTS", FAMILY_MPF, qualcomm, AttributedPartitionParams()},
      {0xad, "Generic MPF NFC_IMX_ECC & BBT", "..\\BBMgr_GMPF_NFC_IMX_ECC_BBT", "BBMgr_GMPF_NFC_IMX_ECC_BBT", FAMILY_NFC,
       qualcomm, OnePartitionParams(4)},
      {0xdc, "Generic MPF NFC BBT ECC", "..\\BBMgr_GMPF_NFC_IMX35_BBT", "BBMgr_GMPF_NFC_IMX35_BBT", FAMILY_NFC, qualcomm,
       OnePartitionParams(4)},
      {0xea, "MPF MECC", "..\\BBMgr_MPF_MECC", "BBMgr_MPF_MECC", FAMILY_NFC, qualcomm, OnePartitionParams(4)},
      {0xfc, "Generic MPF NFC IMX25 BBT", "..\\BBMgr_GMPF_NFC_IMX25_BBT", "BBMgr_GMPF_NFC_IMX25_BBT", FAMILY_NFC,
       qualcomm, OnePartitionParams(4)},
      {0x101, "MPF IECC", "..\\BBMgr_MPF_IECC", "BBMgr_MPF_IECC", FAMILY_NFC, qualcomm, OnePartitionParams(4)},
      {0xa0, "Multi-Partition w NFC an BBT", "..\\BBMgr_NFC_GMPF_LinBBT", "BBMgr_NFC_GMPF_LinBBT", FAMILY_MPF,
       qualcomm, OnePartitionParams(4)},
      // Its partition ends below the four table blocks at the top, which it counts as used.
      {0xb8, "Multiple Partition Uboot", "..\\BBMgr_MPF_Uboot", "BBMgr_MPF_Uboot", FAMILY_MPF, "BBMgr_GenericMPF",
       OnePartitionParams(4, 1019)},
      {0x81, "NFC MPF", "BBMgr_NFC_ECC_Multiple_Partition", "BBMgr_NFC_ECC_Multiple_Parition", FAMILY_MPF,
       "BBMgr_GenericMPF", OnePartitionParams(4)},
      {0x42, "Skip with Partition style", "BBMgr_Skip_Partition", "BBMgr_SkipMPF", FAMILY_MPF, skip,
       SmpPartitionParams(28, 64)},
      {0x78, "Skip with Partition style", "BBMgr_Skip_Partition_OMAP_boot", "BBMgr_SkipMPF_OMAP", FAMILY_MPF, skip,
       SmpPartitionParams(16, 64), &OneImageBlock},
      {0x95, "Skip with Partition style", "BBMgr_Skip_Partition_NO_OMAP_boot", "BBMgr_SkipMPF_No_OMAP", FAMILY_MPF, skip,
       SmpPartitionParams(16, 64)},
      {0xd7, "Skip with Partition V21 style", "BBMgr_Skip_Partition_V21", "BBMgr_SkipMPF_V21", FAMILY_MPF, skip,
       SmpPartitionParams(28, 64)},
      {0xcb, "Mixed style Multiple Partition", "BBMgr_PhoenixSkipType", "BBMgr_PhoenixSkipType", FAMILY_MPF, skip,
       {{"Phoenix FileSystem Partition Length", 1000}}},
      {0x73, "Qualcomm Multiple Partition v2.1", "BBMgr_QualcommMPF_21", "BBMgr_QualcommMPF_21", FAMILY_MPF, qualcomm,
       CountedPartitionParams(28)},
      {0xb6, "NComputing L300 0.4", "BBMgr_NC_L300_04", "BBMgr_NC_L300_04", FAMILY_MPF, qualcomm,
       CountedPartitionParams(28)},
      {0x9, "Qualcomm MSM6100 EFS style", "BBMgr_QualcommEFS", "BBMgr_QualcommEFS", FAMILY_MPF, qualcomm, {}},
      {0x38, "Qualcomm MSM6280 EFS style", "BBMgr_Qualcomm6280EFS", "BBMgr_Qualcomm6280EFS", FAMILY_MPF,
       "BBMgr_QualcommEFS", {}},
      {0x2b, "Qualcomm MSM EFS Skip", "BBMgr_QualcommSkipEFS", "BBMgr_QualcommSkipEFS", FAMILY_MPF, qualcomm, {}},
      {0x5d, "Palm MultiPartition", "BBMgr_Palm_MultiPartition", "BBMgr_PalmMP", FAMILY_MPF, kBase,
       {{"PMP: BootCode Parition MaxBB", 2}, {"PMP: Tokens Parition MaxBB", 3},
        {"PMP: Tokens Parition Physical Block starts", 10}, {"PMP: OS Image Parition Physical Block starts", 20}}},
      {0xf3, "Multi bad block scheme multi partition style", "BBMgr_MBBS_MPF", "BBMgr_MBBS_MPF", FAMILY_MPF,
       "BBMgr_Qualcomm",
       {{"ALG_MBBS: Partition 0 Start", 0}, {"ALG_MBBS: Partition 0 Length", 4}, {"ALG_MBBS: Partition 0 Size", 8},
        {"ALG_MBBS: Partition 1 Start", 8}, {"ALG_MBBS: Partition 1 Length", 4}, {"ALG_MBBS: Partition 1 Size", 8},
        {"ALG_MBBS: Partition 2 Start", 16}, {"ALG_MBBS: Partition 2 Length", 900}, {"ALG_MBBS: Partition 2 Size", 1008}}},
      {0xf9, "Multi bad block scheme multi partition style", "BBMgr_MBBS_MPF_BCH4", "BBMgr_MBBS_MPF_BCH4", FAMILY_MPF,
       "BBMgr_Qualcomm",
       {{"ALG_MBBS: Partition 0 Start", 0}, {"ALG_MBBS: Partition 0 Length", 3}, {"ALG_MBBS: Partition 0 Size", 6},
        {"ALG_MBBS: Partition 1 Start", 6}, {"ALG_MBBS: Partition 1 Length", 900}, {"ALG_MBBS: Partition 1 Size", 1010}}},
      {0xfa, "HUMAX UBI Style", "BBMgr_HUMAX_UBI", "BBMgr_HUMAXUBI", FAMILY_MPF, "BBMgr_Qualcomm", {}, &HumaxUbiImage},
      {0x9c, "Mixed style Multiple Partition", "BBMgr_MixedStyleMPF", "BBMgr_MixedStyleMPF", FAMILY_MPF, kBase,
       {{"QMP Partition 1 Start", 0}, {"QMP Partition 1 End", 1023}, {"QMP Partition 1 Length", 1000}}},
      {0xb7, "Skip in Partitions with Table", "BBMgr_Skip_Partition_Table", "BBMgr_Skip_Partition_Table", FAMILY_MPF,
       kBase, {}, nullptr, &PairTablePages},
      {0xd5, "MTK_MTD_MP", "BBMgr_MTK_MTD_MP", "BBMgr_MTK_MTD_MP", FAMILY_MPF, kBase,
       {{"Partition 0 Physical Start", 0}, {"Partition 0 Data Size", 4 * 64 * 2048}}},
      {0x56, "BroadCom XOR Remapping", "BBMgr_BH200_Broadcom", "BBMgr_BH200_Broadcom", FAMILY_MPF, qualcomm,
       OnePartitionParams(4)},
      {0x6c, "Monahans BBM", "BBMgr_Monahans", "BBMgr_Monahans", FAMILY_REMAP, kBase, mon},
      {0xc9, "Monahans with AtmelECC", "BBMgr_Monahans_AtmelECC", "BBMgr_Monahans_AtmelECC", FAMILY_REMAP, kBase, mon},
      {0xe6, "Monahans with InternalECC", "BBMgr_Monahans_InternalECC", "BBMgr_Monahans_InternalECC", FAMILY_REMAP,
       kBase, mon},
      {0xe9, "Monahans with InternalECC V2", "BBMgr_Monahans_InternalECC_V2", "BBMgr_Monahans_InternalECC_V2",
       FAMILY_REMAP, kBase, mon},
      {0xf8, "Monahans with BCH ECC", "BBMgr_Monahans_with_BCH_ECC", "BBMgr_Monahans_with_BCH_ECC", FAMILY_REMAP, kBase,
       mon},
      {0x4c, "Datalight FlashFX Pro 3.0", "BBMgr_Datalight_v3", "BBMgrDatalight_v3", FAMILY_FLASHFX, kBase, {}},
      {0xd2, "Datalight FlashFX Pro 4.1", "BBMgr_Datalight_v41", "BBMgrDatalight_v41", FAMILY_FLASHFX,
       "BBMgrDatalight_v3", {}},
      {0xd4, "FlashFX Pro 4.1 with OMAP", "BBMgr_Datalight_v41_OMAP", "BBMgrDatalight_v41_OMAP", FAMILY_FLASHFX,
       "BBMgrDatalight_v3", {}},
      {0x8e, "FlashFX Pro 3.0 with MarvelECC", "BBMgr_Datalight_v3_MVECC", "BBMgrDatalight_v3MVECC", FAMILY_FLASHFX,
       kBase, {}},
      {0x8d, "TI X-Loader and FFX3.0", "BBMgr_TI_XL_FFX3", "BBMgr_TI_XL_FFX3", FAMILY_FLASHFX, kBase, {}},
      {0xce, "Datalight FlashFX Pro 3.3", "BBMgr_Datalight_v33", "BBMgrDatalight_v33", FAMILY_NONE, kBase, {}},
      {0xd0, "FlashFX Pro 3.3 with BCM5892", "BBMgr_Datalight_v33_BCM5892", "BBMgrDatalight_v33_BCM5892",
       FAMILY_NONE, "BBMgrDatalight_v33", {}},
      {0xe1, "Boot Rom", "BBMgr_BootRom", "BBMgr_BootRom", FAMILY_REMAP, kBase, {{"RBA area: Number of blocks", 20}}},
      {0xec, "Monahans_FX41_MIX", "BBMgr_Monahans_FX41_MIX", "BBMgr_Monahans_FX41_MIX", FAMILY_NONE, kBase,
       {{"MON: Number of Reserved blocks", 5}}},
      // The Lexmark reserved-block scheme: on the reserved pool, with its own table in block 0.
      {0xde, "Lexmark RBA style", "BBMgr_Lexmark_RBA", "BBMgrLexmarkRBA", FAMILY_NONE, kBase,
       {{"Lex: Manufactory ID", 0x20}, {"Lex: Device ID", 0xF1}, {"Lex: Number of Reserved blocks", 16}}},
      {0xb, "File System style", "BBMgr_FS", "BBMgrFS", FAMILY_REPLACE, kBase, {}},
      {0x10, "Samsung Windows CE style", "BBMgr_SamMS", "BBMgr_SamMS", FAMILY_REPLACE, kBase, {}, &OneImageBlock},
      {0x94, "WSP NAND Training", "BBMgr_MTK_WSP", "BBMgr_MTK_WSP", FAMILY_REPLACE, kBase,
       {{"Bad Block Table Size", 20}, {"Bit Mask Table Size", 128}}},
      {0xb2, "MTK WCT/SE2/CS5 Style", "BBMgr_MTK_WCT", "BBMgr_MTK_WCT", FAMILY_FSIMAGE, qualcomm,
       {{"Feature set", 3}, {"Max Partitions", 2}, {"MTK Partition 0 Start", 1}, {"MTK Partition 0 Size", 2},
        {"MTK Partition 1 Start", 3}, {"MTK Partition 1 Size", 2}}},
      {0x9d, "MTK NAND FDM 4.5", "BBMgr_MTK_FDM45", "BBMgr_MTK_FDM45", FAMILY_FSIMAGE, qualcomm, MtkFdmParams(true)},
      {0x63, "MTK File Trans format", "BBMgr_MTK", "BBMgr_MTK", FAMILY_FSIMAGE, qualcomm, MtkFdmParams(false)},
      {0xb9, "MTK WCT/SE2/CS5 Style V306", "BBMgr_MTK_WCT_V306", "BBMgr_MTK_WCT_V306", FAMILY_FSIMAGE, qualcomm,
       {{"Feature set", 3}, {"Max Partitions", 2}, {"MTK Partition 0 Start", 1}, {"MTK Partition 0 Size", 2},
        {"MTK Partition 1 Start", 3}, {"MTK Partition 1 Size", 2}}},
      {0x98, "BBM ICERA", "..\\BBMgr_ICERA", "BBMgr_ICERA", FAMILY_FSIMAGE, kBase, {}},
      {0xf0, "BBM ICERA 4bit ECC", "..\\BBMgr_ICERA_4bitECC", "BBMgr_ICERA_4bitECC", FAMILY_FSIMAGE, "BBMgr_ICERA", {}},
      {0x76, "Pantech Bad Block Management", "..\\BBMgr_PantechH9_Skip", "BBMgr_PantechH9_Skip", FAMILY_FSIMAGE, kBase,
       {{"Pantech_Skip: Boot and DMSS Size (in blocks)", 4}, {"Pantech_Skip: Data 1 Size (in blocks)", 4},
        {"Pantech_Skip: Data 2 Size (in blocks)", 0}}},
      {0x86, "Skip_MX31", "BBMgr_Skip_MX31", "BBMgr_Skip_MX31", FAMILY_BBT, skip, {}, &DpsImageMx31},
      {0xb1, "Skip_MX51", "BBMgr_Skip_MX51", "BBMgr_Skip_MX51", FAMILY_BBT, skip, {}, &DpsImageMx51,
       &geometry::LargePage},
      {0xc5, "Skip_iMX51_2Kpage", "BBMgr_Skip_iMX51_2Kpage", "BBMgr_Skip_iMX51_2Kpage", FAMILY_BBT, skip,
       SmpPartitionParams(16, 64 * 2048)},
      {0xae, "Motorola NAND", "BBMgr_Motorola_NAND", "BBMgr_Motorola_NAND", FAMILY_BBT, kBase, {}},
      {0xe3, "Skip_SG_BBT", "BBMgr_Skip_SG_BBT", "BBMgr_SG_BBT", FAMILY_BBT, skip, {}},
      {0xf4, "Skip_SG_BBT_MPF", "BBMgr_Skip_SG_BBT_MPF", "BBMgr_SG_BBT_MPF", FAMILY_BBT, skip, SgPartitionParams()},
      {0xe8, "MTK WCT/SE2/CS5 Style V310", "..\\BBMgr_MTK_WCT_V310", "BBMgr_MTK_WCT_V310", FAMILY_FSIMAGE, qualcomm, {},
       &EmptyIMFile},
      {0x6f, "Samsung PocketMory Filesystem", "..\\BBMgr_SAM_PocketMory", "BBMgr_SAMSUNG_Pocketmory", FAMILY_FSIMAGE,
       kBase, PocketmoryParams()},
      // Refused on this part's 2,048-byte pages once its settings are checked: set up on small pages.
      {0x21, "Samsung GBBM2", "BBMgr_GBBM2", "BBMgr_GBBM2", FAMILY_REPLACE, kReservedArea,
       XsrAreas({{"OS: Start block", 0}, {"OS: Number of blocks", 0}}), nullptr, &SmallPage},
      {0x1c, "Samsung GBBM2_UPCB", "BBMgr_GBBM2_UPCB", "BBMgr_GBBM2_UPCB", FAMILY_REPLACE, kReservedArea,
       XsrAreas({{"OS: Start block", 0}, {"OS: Number of blocks", 0}, {"LPCB location in image file", 0}})},
      {0x5f, "GBBM v2.2 for SMD Image Format", "BBMgr_GBBM22_SMDImageFormat", "BBMgr_GBBM22_SMDImageFormat",
       FAMILY_REPLACE, kReservedArea, XsrAreas({{"NumOfPartEntry", 0}, {"EPIAID", 1}, {"EPIASize", 2}}), &EpiaTexts},
      {0x70, "AMAX GBBM v2.2", "BBMgr_GBBM22_AMAX", "BBMgr_GBBM22_AMAX", FAMILY_REPLACE, kReservedArea,
       XsrAreas({{"NumOfPartEntry", 0}, {"EPIAID", 1}, {"EPIASize", 2}}), &EpiaTexts},
      // No partition: the list ends at the first one not given.
      {0x4d, "Samsung GBBM2.2 For PIA File", "BBMgr_GBBM2_PIA_RFS121", "BBMgr_GBBM2_PIA_RFS121", FAMILY_REPLACE, kReservedArea,
       XsrAreas({})},
      {0xac, "XSR with ADI solution", "BBMgr_ADI_XSR", "BBMgr_ADI_XSR", FAMILY_REPLACE, kReservedArea,
       {{"RBA area: Start block", 1004}, {"RBA area: Number of blocks", 20}, {"Unlocked area: Start block", 10},
        {"BootCode SizeBlock", 4}}},
  };
  // ---- the skip schemes with a DPS table patch and with three fixed partitions: neither is the
  // plain skip placement (the DPS boot blocks go to the top, the partitions skip inside themselves).
  t.push_back({0x54, "Skip with DPS", "BBMgr_Skip_DPS", "BBMgr_Skip_DPS", FAMILY_NONE, kBase, {}});
  t.push_back({0x103, "Skip with mixed ECC", "BBMgr_Skip_MixedECC", "BBMgr_Skip_MixedECC", FAMILY_NONE, kBase,
               {{"XLoader_Start", 0}, {"BootLoader_Start", 1}, {"OSimage_Start", 100}}});
  // ---- the boot-area schemes without a map, the HIFFS map area and the Hyundai reserved area.
  t.push_back({0x7f, "PAN No Map style", "BBMgr_PAN_No_Map", "BBMgrPAN_No_Map", FAMILY_NONE, kBase, {}});
  t.push_back({0xa9, "PAN No Map Config style", "BBMgr_PAN_No_Map_Config", "BBMgrPAN_No_Map_Config", FAMILY_NONE,
               kBase, {{"# of Allowable Bad Blocks in Boot Area", 4}}});
  t.push_back({0xd6, "MTK_MTD_MP", "BBMgr_TD_HIFFS", "BBMgr_TD_HIFFS", FAMILY_NONE, kBase, {}});
  t.push_back({0xda, "HYUNDAI", "BBMgr_HyundaiTelecom", "BBMgrHYUNDAI", FAMILY_NONE, kBase, {}});
  // Set up on a device large enough for their groups, with the work space their layout needs;
  // this part is too small for either.
  t.push_back({0x33, "Voicemate2", "BBMgr_Voicemate2", "BBMgr_Voicemate2", FAMILY_FSIMAGE, skip, {},
               &Voicemate2WorkSpace, &Voicemate2Geometry});
  t.push_back({0x41, "Voicemate2", "BBMgr_Voicemate2_1_27", "BBMgr_Voicemate2_1", FAMILY_FSIMAGE, skip,
               {{"Voicemate2 - language cnt", 4}}, &Voicemate2LanguagesWorkSpace, &Voicemate2Geometry});
  for (SchemeRow& r : t) {
    if (r.id == 0x33) r.refused_on_part = "Device has 1024 blocks, the Voicemate2 layout needs at least 2037";
    if (r.id == 0x41) r.refused_on_part = "Device has 1024 blocks, the Voicemate2 layout needs at least 2041";
    if (r.id == 0x33 || r.id == 0x41) r.refused_code = 553;
    if (r.id == 0x3C) r.params = {{"Bad Block Marker Offset", 0}};
    // An empty required-good area: the guarded range guards nothing.
    if (r.id == 0x5E)
      r.params = {{"Required good block area: Start block", 0}, {"Required good block area: Number of blocks", 0}};
    if (r.id == 0x6B) r.params = {{"Blocks of Private Area", 100}};
    if (r.id == 0x58) r.guarded_blocks = 10;
    if (r.id == 0xEE || r.id == 0xFE) r.bbm_erase = true;
    if (r.id == 0xFE) r.block0_pinned = true;
    // The Reed-Solomon skip scheme's class traces the name of the scheme it was made from; the
    // X-Loader class traces nothing of its own; the FlashFX 4.1 classes print their Destruct line.
    if (r.id == 0xF2) r.own_line = "BBMgr_MTK6516: dtor\n";
    // The EMP class's line has a tab for the blank.
    if (r.id == 0x92) r.own_line = "BBMgr_EMP_SDKR2A:\tdtor\n";
    if (r.id == 0x72) r.own_line = "";
    // The two children of the Qualcomm scheme print their Destruct line before its own.
    if (r.id == 0xdb) r.own_line = "BBMgr_QMP_spBBM Destruct()\n";
    if (r.id == 0xe7) r.own_line = "BBMgr_QMP_BRCM_ECC Destruct()\n";
    // Skip BBT's class traces the line of the scheme it derives from.
    if (r.id == 0xF7) r.own_line = "BBMgr_Skip: dtor\n";
    if (r.id == 0xd2) r.own_line = "BBMgrDatalight_v41 Destruct()\n";
    if (r.id == 0xd4) r.own_line = "BBMgrDatalight_v41_OMAP Destruct()\n";
    if (r.id == 0xd0) r.own_line = "BBMgrDatalight_v33_BCM5892 Destruct()\n";
    // The combined scheme destroys its FlashFX 4.1 sub-scheme, then its Monahans one.
    if (r.id == 0xec) r.subs = {0xd2, 0x6c};
    if (r.id == 0x21) r.refused_on_part = "Under development.";
  }
  // What whole jobs of some rows need beyond their parameters: the read-back scheme serves read
  // jobs only; the GBBM v2.2 schemes read their two EPIA texts.
  for (SchemeRow& r : t) {
    if (r.id == 0x8C) r.job_ops = {"read"};
    if (r.id == 0x5f || r.id == 0x70) r.strings = &EpiaTexts;
    // The Lexmark table's page-0 slot has a 00 where the image's mark check looks.
    if (r.id == 0xde) r.job_values = {{"Check BB Marker In DataFile", 0}};
  }
  // What the fault sweep makes bad beyond its common faults: the blocks each scheme keeps for
  // itself with the row's parameters, and one bad block over a limit of its own.
  for (SchemeRow& r : t) {
    switch (r.id) {
      case 0xb:  // the reserved area, the part's maximum of blocks at the top
        r.own_blocks = {1004, 1023};
        break;
      case 0x6c: case 0xc9: case 0xe6: case 0xe9: case 0xf8:  // a pool of 16 at the top
      case 0xde:
        r.own_blocks = {1008, 1023}, r.bad_limit = 16;
        break;
      case 0xe1:  // its reserved area of 20 blocks at the top
      case 0x1c: case 0x5f: case 0x70: case 0x4d:
        r.own_blocks = {1004, 1023};
        break;
      case 0xac:  // the reserved area, and the last of the 4 boot code blocks
        r.own_blocks = {3, 1004, 1023};
        break;
      case 0xda:  // the reserved area below the two map blocks at the very top
        r.own_blocks = {1002, 1021, 1022, 1023};
        break;
      case 0xd6:  // the map area's two lowest blocks and its top
      case 0xe3: case 0xf4:  // the two table copies in the two highest good blocks
        r.own_blocks = {1022, 1023};
        break;
      case 0xae:  // the five table blocks at the top
        r.own_blocks = {1019, 1023};
        break;
      case 0x54:  // the boot blocks go to the top
        r.own_blocks = {1023};
        break;
      case 0x103:  // the boot loader's and the OS image's first blocks
        r.own_blocks = {1, 100};
        break;
      case 0x5d:  // the tokens' and the OS image's first blocks; the boot code takes 2 bad blocks
        r.own_blocks = {10, 20}, r.bad_limit = 2;
        break;
      case 0x7f:  // the boot area's spare blocks at its top
        r.own_blocks = {480, 511};
        break;
      case 0xa9:  // the same, and "# of Allowable Bad Blocks in Boot Area"
        r.own_blocks = {480, 511}, r.bad_limit = 4;
        break;
      case 0xdd:  // partitions of two blocks, one of them data: one bad block each
      case 0x42: case 0x78: case 0x95: case 0xd7: case 0x73: case 0xb6:
        r.bad_limit = 1, r.over_limit_from = 2;
        break;
      default:
        break;
    }
    // Their mark tables read spare byte 5 (and, at offset 0, byte 0) of a target's own marks.
    if (r.id == 0x3C || r.id == 0x96) r.own_mark_spare = {5};
  }
  // The devices their end-to-end tests' references say a whole job leaves.
  for (SchemeRow& r : t) {
    if (r.id == 0x1 || r.id == 0x17 || r.id == 0xC0 || r.id == 0xF2 || r.id == 0xFB || r.id == 0xB5 || r.id == 0x6 ||
        r.id == 0x8B || r.id == 0x5E || r.id == 0x6B || r.id == 0x92 || r.id == 0xFE)
      r.reference = &rowref::SkipPlaced;
    if (r.id == 0x3C || r.id == 0x96) r.reference = &rowref::SkipPlacedOwnMark;
    if (r.id == 0x15 || r.id == 0x36) r.reference = &rowref::SkipZoned;
    if (r.id == 0xD1) r.reference = &rowref::SkipBlock0Only;
    if (r.id == 0x62 || r.id == 0x8A || r.id == 0xB0 || r.id == 0xBA) r.reference = &rowref::SkipMlcFixedPages;
    if (r.id == 0x1a || r.id == 0x74 || r.id == 0x72) r.reference = &rowref::QmpPartitions;
    if (r.id == 0x69 || r.id == 0x99 || r.id == 0xDB || r.id == 0xE7) r.reference = &rowref::QmpPartitions;
    if (r.id == 0x73 || r.id == 0xb6) r.reference = &rowref::CountedPartitions;
    if (r.id == 0x5d) r.reference = &rowref::PalmPartitions;
    if (r.id == 0xae) r.reference = &rowref::MotorolaTables;
    if (r.id == 0xe3 || r.id == 0xf4) r.reference = &rowref::SgTables;
    if (r.id == 0xb) r.reference = &rowref::FileSystemMap;
    if (r.id == 0x6c || r.id == 0xc9 || r.id == 0xe6 || r.id == 0xe9 || r.id == 0xf8) r.reference = &rowref::MonahansPool;
    if (r.id == 0xe1) r.reference = &rowref::BootRomArea;
    if (r.id == 0xde) r.reference = &rowref::LexmarkPool;
    if (r.id == 0x4c || r.id == 0xd2 || r.id == 0xd4 || r.id == 0x8e || r.id == 0x8d || r.id == 0xce || r.id == 0xd0)
      r.reference = &rowref::FlashFXMap;
    if (r.id == 0x7f || r.id == 0xa9) r.reference = &rowref::PanBootArea;
    if (r.id == 0xd6) r.reference = &rowref::HiffsMapArea;
    if (r.id == 0xda) r.reference = &rowref::HyundaiArea;
    if (r.id == 0x8C) r.no_reference = "its jobs only read the devices";
    // The NFC partition family (bad by the controller's mark at spare byte 53 too) and WSP.
    if (r.id == 0xad || r.id == 0xdc || r.id == 0xea || r.id == 0xfc || r.id == 0x101)
      r.reference = &rowref::NfcPartitionTables;
    if (r.id == 0x81 || r.id == 0xa0) r.reference = &rowref::NfcControllerMarked, r.own_mark_spare = {53};
    if (r.id == 0xb8) r.reference = &rowref::UbootTables;
    if (r.id == 0x94) r.reference = &rowref::WspTables;
    // The skip schemes with table pages, boot blocks or partitions of their own.
    if (r.id == 0x35 || r.id == 0x48) r.reference = &rowref::SkipModeTable;
    if (r.id == 0x27 || r.id == 0xA6 || r.id == 0xF7) r.reference = &rowref::SkipTablePages;
    if (r.id == 0xEE) r.reference = &rowref::SkipMtk6516Table;
    if (r.id == 0x58) r.reference = &rowref::SkipInventecMarks;
    // A block is bad to them only by their own marks beside the factory one.
    if (r.id == 0x54) r.reference = &rowref::SkipDpsBoot, r.own_mark_spare = {53};
    if (r.id == 0x103) r.reference = &rowref::SkipMixedEcc;
    if (r.id == 0x42 || r.id == 0x95 || r.id == 0xd7 || r.id == 0xcb) r.reference = &rowref::SkipPartitions;
    if (r.id == 0x88) r.reference = &rowref::ImpPartitions, r.own_mark_spare = {52, 53};
    // The Harman, BTSS, Monahans/FlashFX mix, MTK, mixed-style, MTK MTD and XOR partition rows.
    if (r.id == 0xbe || r.id == 0xd9) r.reference = &rowref::QmpPartitions;
    if (r.id == 0xdd) r.reference = &rowref::HarmanValidPages;
    if (r.id == 0xed) r.reference = &rowref::BtssListPages;
    if (r.id == 0xec) r.reference = &rowref::MonahansFx41Mix;
    if (r.id == 0x63 || r.id == 0x9d) r.reference = &rowref::MtkFdmCode;
    if (r.id == 0xb2 || r.id == 0xb9) r.reference = &rowref::MtkWctCode;
    if (r.id == 0x9c) r.reference = &rowref::MixedStylePartitions;
    if (r.id == 0xd5) r.reference = &rowref::MtdPartitions;
    if (r.id == 0x56) r.reference = &rowref::XorPartitions;
    // The XSR/GBBM control blocks and the code-and-file-system partitions.
    if (r.id == 0x1c || r.id == 0x4d || r.id == 0x5f || r.id == 0x70 || r.id == 0xac) r.reference = &rowref::XsrControlBlocks;
    if (r.id == 0x9 || r.id == 0x38 || r.id == 0x2b) r.reference = &rowref::EfsPartitions;
    // The file-system image, MBBS, i.MX table and None rows, and those imaged by their set-up.
    if (r.id == 0x0) r.reference = &rowref::BlockForBlock;
    if (r.id == 0x98 || r.id == 0xf0) r.reference = &rowref::IceraLayout;
    if (r.id == 0x76) r.reference = &rowref::PantechDrives;
    if (r.id == 0x6f) r.reference = &rowref::PocketmoryBank;
    if (r.id == 0xf3) r.reference = &rowref::MbbsZones;
    if (r.id == 0xf9) r.reference = &rowref::MbbsTables;
    if (r.id == 0xc5) r.reference = &rowref::Imx51Tables;
    if (r.id == 0x86) r.reference = &rowref::Mx31BootTable;
    if (r.id == 0x10) r.reference = &rowref::SamMsTable;
    if (r.id == 0xfa) r.reference = &rowref::HumaxUbiTable;
    if (r.id == 0xe8) r.reference = &rowref::MtkV310EmptyFile;
    if (r.id == 0x78) r.reference = &rowref::SkipPartitionsOmap;
  }
  for (SchemeRow& r : t) r.dtor = DtorLines(t, r);
  return t;
}
}  // namespace

const std::vector<SchemeRow>& SchemeTable() {
  static const std::vector<SchemeRow> table = Build();
  return table;
}

const SchemeRow& SchemeRowOf(ULONG id) {
  for (const SchemeRow& r : SchemeTable())
    if (r.id == id) return r;
  ADD_FAILURE() << "no row for scheme ID " << id;
  return SchemeTable().front();
}

std::vector<ULONG> FamilyIds(SchemeFamily family) {
  std::vector<ULONG> ids;
  for (const SchemeRow& r : SchemeTable())
    if (r.family == family) ids.push_back(r.id);
  return ids;
}
