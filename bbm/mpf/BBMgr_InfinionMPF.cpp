// "Infinion Multiple Partitions style": the Qualcomm partition scheme (0x1a) under the "IMP" names,
// with a fixed mark table of the spare bytes this target's large-page devices mark (0, 52 and
// 53; words 0, 26 and 27 on a 16-bit bus), which applies to large pages only.
#include "bbm/mpf/BBMgr_MPFCore.h"

namespace {
const PartitionSetDesc kImpPartitions = {
    .m_pattern = "IMP Partition %u %s",
    .m_absent = true,
    .m_read_checks = {{&partition_checks::EndOnDevice, partition_texts::kEndBeyond}}};

const QMPPartitionSet::FixedMarkTable kImpMarks = {
    .m_x8 = {.entries = 55, .code = BBMarkTable::CODE_LOW_BYTE, .words = {0, 52, 53}, .num_words = 3},
    .m_x16 = {.entries = 29, .code = BBMarkTable::CODE_WORD, .words = {0, 26, 27}, .num_words = 3}};
}  // namespace

BB_MPF_VARIANT(BBMgr_InfinionMPF, 0x88, "Infinion Multiple Partitions style",
               {.m_set = &kImpPartitions,
                .m_setup = &BBMgr_MPFCore::SetUpContiguousWalk,
                .m_mark_pages = BBMgr_MPFCore::MARK_PAGES_LARGE,
                .m_fixed_marks = &kImpMarks});
