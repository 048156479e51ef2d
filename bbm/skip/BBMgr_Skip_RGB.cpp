// "Skip with Required Good Blocks": the plain skip placement on large-page devices whose
// required-good block area, given by the job, must be good.
#include "bbm/skip/SkipGuardedRange.h"

namespace {
const BBParamDecl kRange[] = {
    BB_MANDATORY(BadBlockMgr::m_spec_func_needed_good_blk_start,
                 .m_target = BB_PARAM_AT(SkipGuardedRange, m_good_area_start),
                 .m_missing_text = "Missed Special Feature 'Required good block area: Start block'"),
    BB_MANDATORY(BadBlockMgr::m_spec_func_needed_good_blk_size,
                 .m_target = BB_PARAM_AT(SkipGuardedRange, m_good_area_size),
                 .m_missing_text = "Missed Special Feature 'Required good block area: Number of blocks'"),
};
}  // namespace

BB_GUARDED_SKIP_VARIANT(
    BBMgr_Skip_RGB, 0x5E, "Skip with Required Good Blocks",
    {.m_range_params = kRange,
     .m_range_line = "RequiredGood Block start=#%d, Number of Required good block=#%d\n",
     .m_guarded_line =
         "BBMgr_Skip_RGB::ReportBadBlock() ERROR:  badblk#%d found within the block#%d~#%d is not allowed\n",
     .m_x8_marks = {.code = BBMarkTable::CODE_LOW_BYTE, .words = {5}, .num_words = 1}});
