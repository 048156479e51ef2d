// The parameter reader of BadBlockMgr and the parameters the base declares.
#include "bbm/BadBlockMgr.h"

namespace {
// Read by every scheme in BadBlockMgr::Initialize.
const BBParamDecl kBaseParams[] = {
    BB_OPTIONAL(BadBlockMgr::m_spec_func_needed_good_blk_start),
    BB_OPTIONAL(BadBlockMgr::m_spec_func_needed_good_blk_size),
    BB_OPTIONAL(BadBlockMgr::m_spec_func_spare_area_type),
};
}  // namespace

// A null api takes the same error path as a missing value. The line and source come from the
// caller, so the report points at the place that needed the parameter.
bool BadBlockMgr::ReadMandatory(FlashProgAPI* api, const char* name, ULONG* value, int line, const char* source) {
  if (api && api->SFValueGet(name, value)) return true;
  ReportErrorF(api, ERR_PARAM, line, source, "Missing parameter: %s", name ? name : "");
  return false;
}

// Works through the declarations in order and stops at the first error; values stored before it
// stay stored. An absent optional parameter leaves its target and slot untouched, so callers set
// their defaults beforehand.
bool BadBlockMgr::ReadParams(const BBParamDecl* decls, size_t count, const char* source, ULONG* slots,
                             bool* found) {
  for (size_t i = 0; i < count; ++i) {
    const BBParamDecl& d = decls[i];
    ULONG v = 0;
    const bool there = m_flashapi_p->SFValueGet(d.m_name, &v);
    if (found) found[i] = there;
    if (!there) {
      if (!d.m_mandatory) continue;
      if (d.m_missing_text) {
        ReportError(ERR_PARAM, __LINE__, source, d.m_missing_text);
        return false;
      }
      return ReadMandatory(m_flashapi_p, d.m_name, &v, __LINE__, source);
    }
    // The limit is inclusive: with 1024 device blocks as the limit, 1024 passes and 1025 is
    // reported.
    const ULONG max = d.m_max_dev_blocks ? m_dev_blocks : d.m_max;
    if (v > max) {
      if (d.m_range_text)
        ReportError(ERR_PARAM, __LINE__, source, d.m_range_text);
      else
        ReportErrorF(ERR_PARAM, __LINE__, source, "%s: %u is above the largest value %u", d.m_name, unsigned(v),
                     unsigned(max));
      return false;
    }
    // Storing comes after the range check, so a rejected value reaches neither the target nor the
    // slot.
    if (d.m_target) this->*d.m_target = v;
    if (slots) slots[i] = v;
  }
  return true;
}

// The null base pointer ends the chain that SchemeParams follows from a scheme's own list down to
// this one.
BBParamList BadBlockMgr::DeclaredParams() {
  return BBParamList{kBaseParams, sizeof kBaseParams / sizeof kBaseParams[0], nullptr};
}

bool BadBlockMgr::SFValueGetPrivate(const char* name, ULONG* value, USHORT line, const char* source) {
  return ReadMandatory(m_flashapi_p, name, value, line, source);
}
