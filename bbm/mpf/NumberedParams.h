// Optional job parameters named by a pattern, a number and a field word ("Partition 3 Data
// Size"), for the schemes whose partitions are not a described set: every number's fields in
// order, built once per list and kept for the program's life.
#pragma once
#include <string>
#include <vector>

#include "bbm/BadBlockMgr.h"

struct NumberedParamList {
  std::vector<std::string> names;
  std::vector<BBParamDecl> decls;
};

// For n = first to first + count - 1 and each field f: prefix + n + " " + f, all optional.
inline const std::vector<BBParamDecl>& NumberedParams(NumberedParamList& list, const char* prefix, ULONG first,
                                                      ULONG count, const std::vector<const char*>& fields) {
  if (list.decls.empty()) {
    for (ULONG n = first; n < first + count; ++n)
      for (const char* f : fields) list.names.push_back(prefix + std::to_string(n) + " " + f);
    for (const std::string& name : list.names) list.decls.push_back(BB_OPTIONAL(name.c_str()));
  }
  return list.decls;
}
