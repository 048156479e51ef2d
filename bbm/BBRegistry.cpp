// The scheme registry: schemes register by their query functions; a job's scheme number
// selects and builds one.
#include "bbm/BadBlockMgr.h"

#include <cstdint>
#include <string>
#include <vector>

#include "lm/LM_Phapi.h"
#include "lm/Platform.h"

namespace {
const char kSrc[] = "bbm\\BadBlockMgr";

// Characters of a parameter name that Construct keeps.
const size_t kParamNameChars = 99;

// Holds two independent arrays, the query functions and the parameter lists. An entry in one need
// not have the same index in the other; SchemeParams pairs them by construct function.
struct Registry {
  BadBlockMgr::BB_QUERY_FUNC BBQ_Ptrs[BadBlockMgr::MAX_BB_SCHEMES];
  int iNumBBQEntries;
  struct Params {
    BadBlockMgr::BB_CONSTRUCT_FUNC construct;
    BBParamList (*list)();
  } params[BadBlockMgr::MAX_BB_SCHEMES];
  int num_params;
};

// Built on first use: scheme files register from their static initialisers in any order.
Registry& TheRegistry() {
  // The empty braces zero both counters, which the first registration relies on.
  static Registry registry{};
  return registry;
}

}  // namespace

// Answers one question about a scheme through an untyped pointer, so the caller must cast the
// result back to the type that belongs to the code. An unknown code returns false and leaves *out
// as it was.
bool BBSchemeQueryAnswer(BadBlockMgr::BB_SUPPORT_QUERY_E code, void** out, const char* name, ULONG id,
                         const char* file_name, BadBlockMgr::BB_CONSTRUCT_FUNC construct) {
  if (!out) return false;
  switch (code) {
    case BadBlockMgr::BB_QUERY_NAME:
      *out = const_cast<char*>(name);
      return true;
    // The ID itself travels in the pointer's bits and is not an address. ID 0 therefore arrives as
    // a null pointer, which readers must accept as a valid answer.
    case BadBlockMgr::BB_QUERY_UNIQUE_ID:
      *out = reinterpret_cast<void*>(uintptr_t(id));
      return true;
    case BadBlockMgr::BB_QUERY_FILE_NAME:
      *out = const_cast<char*>(file_name);
      return true;
    case BadBlockMgr::BB_QUERY_CONSTRUCT:
      *out = reinterpret_cast<void*>(construct);
      return true;
  }
  return false;
}

// Returns the number of schemes after adding, so the first one gets 1, not its index 0. A full
// registry gives -1 and stores nothing.
int BadBlockMgr::AddBBScheme(BB_QUERY_FUNC query) {
  Registry& r = TheRegistry();
  if (r.iNumBBQEntries >= MAX_BB_SCHEMES) {
    dbgprintf("BadBlockMgr::AddBBScheme Over range while iNumBBQEntries = #%d\n", r.iNumBBQEntries);
    return -1;
  }
  r.BBQ_Ptrs[r.iNumBBQEntries++] = query;
  return r.iNumBBQEntries;
}

// When the array is full the list is dropped without a report, and SchemeParams then returns an
// empty vector for that scheme.
void BadBlockMgr::AddBBSchemeParams(BB_CONSTRUCT_FUNC construct, BBParamList (*list)()) {
  Registry& r = TheRegistry();
  if (r.num_params < MAX_BB_SCHEMES) r.params[r.num_params++] = Registry::Params{construct, list};
}

// Collects the scheme's own declarations first, then those of each base list. The result points at
// the declarations themselves, so the arrays behind the lists must outlive it.
std::vector<const BBParamDecl*> BadBlockMgr::SchemeParams(BB_QUERY_FUNC query) {
  std::vector<const BBParamDecl*> out;
  void* v = nullptr;
  if (!query || !query(BB_QUERY_CONSTRUCT, &v) || !v) return out;
  const Registry& r = TheRegistry();
  for (int i = 0; i < r.num_params; ++i) {
    // The construct function is the key that both registrations share; the first match is used.
    if (reinterpret_cast<void*>(r.params[i].construct) != v) continue;
    for (BBParamList (*list)() = r.params[i].list; list;) {
      const BBParamList l = list();
      for (size_t k = 0; k < l.m_count; ++k) out.push_back(&l.m_decls[k]);
      list = l.m_base;
    }
    break;
  }
  return out;
}

int BadBlockMgr::NumBBSchemes() { return TheRegistry().iNumBBQEntries; }

BadBlockMgr::BB_QUERY_FUNC BadBlockMgr::BBSchemeAt(int index) {
  Registry& r = TheRegistry();
  return (index >= 0 && index < r.iNumBBQEntries) ? r.BBQ_Ptrs[index] : nullptr;
}

// Finds the first scheme that answers with this ID, so of two with the same ID the one registered
// earlier wins. When none matches, *out is null.
bool BadBlockMgr::GetBBSchemeCallBack(int id, BB_QUERY_FUNC* out) {
  Registry& r = TheRegistry();
  if (!out) return false;
  *out = nullptr;
  for (int i = 0; i < r.iNumBBQEntries; ++i) {
    void* v = nullptr;
    // The value is not tested for null, because ID 0 is a valid scheme number.
    if (r.BBQ_Ptrs[i] && r.BBQ_Ptrs[i](BB_QUERY_UNIQUE_ID, &v) && ULONG(reinterpret_cast<uintptr_t>(v)) == ULONG(id)) {
      *out = r.BBQ_Ptrs[i];
      return true;
    }
  }
  return false;
}

// *name is cleared before the query, so a failed call leaves null and not an old name.
bool BadBlockMgr::BBSchemeGetName(BB_QUERY_FUNC query, const char** name) {
  if (!name) return false;
  *name = nullptr;
  void* v = nullptr;
  if (!query || !query(BB_QUERY_NAME, &v) || !v) return false;
  *name = static_cast<const char*>(v);
  return true;
}

bool BadBlockMgr::BBSchemeContruct(BB_QUERY_FUNC query, BB_SCHEME_PARAMS* params, BadBlockMgr** out) {
  void* v = nullptr;
  if (!query || !query(BB_QUERY_CONSTRUCT, &v)) return false;
  if (!v || !out) return false;
  *out = reinterpret_cast<BB_CONSTRUCT_FUNC>(v)(params);
  return true;
}

// Turns a job into a manager: the parameter called name, or the default one, supplies the scheme
// number, and ConstructById does the rest. Null params or a null API pointer is reported through
// LM_Phapi alone, since there is no host to tell.
BadBlockMgr* BadBlockMgr::Construct(BB_SCHEME_PARAMS* params, const char* name) {
  FlashProgAPI* api = params ? params->flash_api_p : nullptr;
  if (!api) {
    ReportError(api, ERR_ASSERT, __LINE__, kSrc, "assert failed: flash_api_p != NULL");
    return nullptr;
  }
  // A longer name is looked up by its first 99 characters.
  const std::string param = std::string(name ? name : m_spec_func_BB_type).substr(0, kParamNameChars);

  ULONG id = 0;
  if (!ReadMandatory(api, param.c_str(), &id, __LINE__, kSrc)) return nullptr;
  return ConstructById(params, id, param.c_str(), "Error querying BadBlocking Scheme",
                       "Error constructing BadBlocking Scheme");
}

// Finds the query function, asks it for the name, then has it build the manager; a failing step
// reports and returns null. params must not be null here. The last two texts let the caller word
// its own errors.
BadBlockMgr* BadBlockMgr::ConstructById(BB_SCHEME_PARAMS* params, ULONG id, const char* label, const char* no_name,
                                        const char* not_built) {
  FlashProgAPI* api = params->flash_api_p;
  BB_QUERY_FUNC query = nullptr;
  if (!GetBBSchemeCallBack(int(id), &query)) {
    ReportErrorF(api, ERR_PARAM, __LINE__, kSrc, "Unsupported %s ID=0x%2X", label, unsigned(id));
    return nullptr;
  }
  const char* scheme_name = nullptr;
  if (!BBSchemeGetName(query, &scheme_name)) {
    ReportError(api, ERR_PARAM, __LINE__, kSrc, no_name);
    return nullptr;
  }
  // Logged before construction, so the scheme's name precedes whatever its constructor reports.
  api->Post2EvtLog((std::string("Bad blocking scheme = ") + scheme_name).c_str());

  BadBlockMgr* mgr = nullptr;
  if (!BBSchemeContruct(query, params, &mgr)) {
    ReportError(api, ERR_PARAM, __LINE__, kSrc, not_built);
    return nullptr;
  }
  return mgr;
}

// Writes the list of schemes to the console and returns the number of registered entries,
// including those that could not be queried.
int BadBlockMgr::GetAllBBSchemes() {
  Registry& r = TheRegistry();
  std::string buf = "Registered Bad Blocking schemes are:\n";
  for (int i = 0; i < r.iNumBBQEntries; ++i) {
    BB_QUERY_FUNC q = r.BBQ_Ptrs[i];
    if (!q) {
      LM_Phapi::ExceptionThrow(ERR_ASSERT, __LINE__, kSrc, "assert failed: fpQuery!=NULL");
      continue;
    }
    void *name = nullptr, *id = nullptr, *file = nullptr, *ctor = nullptr;
    // The entry is formatted only after all four queries succeed, so no unset pointer reaches the
    // format. The constructor is asked for merely to see that it can be answered.
    if (q(BB_QUERY_NAME, &name) && q(BB_QUERY_UNIQUE_ID, &id) && q(BB_QUERY_FILE_NAME, &file) &&
        q(BB_QUERY_CONSTRUCT, &ctor))
      buf += BBFormat("    %-30s\tID=0x%2X  FileName=%-20s\n", static_cast<const char*>(name),
                      unsigned(reinterpret_cast<uintptr_t>(id)), static_cast<const char*>(file));
    else
      buf += "Error querying BadBlocking Scheme\n";
    // Text is written out in portions once it reaches 1024 characters; the remainder follows after
    // the loop.
    if (buf.size() >= 1024) {
      Platform().ConsoleWrite(buf.c_str());
      buf.clear();
    }
  }
  if (!buf.empty()) Platform().ConsoleWrite(buf.c_str());
  return r.iNumBBQEntries;
}
