/*
 * Default refusals for the image-paged algorithm, reported under this source name instead of
 * FlashAlg's. Operations taking an ImagePageInfo are refused here too, while the argument-free
 * Program, Verify and Read keep FlashAlg's stubs and report from there.
 */
#include "include/FlashAlg64.h"

#include "lm/LM_Phapi.h"

namespace {
const char kSrc[] = "include\\FlashAlg64";
}

// Clears *out for every query, supported or not, so a caller never reads a stale pointer; out
// itself may be null. Only image paging gets true: ALG_SUPPORT_RD_STREAMING (2) yields false
// unless a derived class overrides this.
bool AlgImagePaging::IsSupported(AlgorithmTypes::ALG_SUPPORT_QUERY_E query, void** out) {
  if (out) *out = nullptr;
  return query == AlgorithmTypes::ALG_SUPPORT_IMAGE_PAGING;
}

FlashAlg64::FlashAlg64(const DEVPARMS* parms, const DEVPINS* pins, const DEVSECTORS* sectors)
    : FlashAlg(parms, pins, sectors) {}

FlashAlg64::~FlashAlg64() {}

// Separate from NotImplemented because a line number means something only beside the source name
// it was taken from. As there, the second call is reached only with no host set.
void FlashAlg64::NotImplemented64(int line) {
  if (m_FlashProgAPI_p) m_FlashProgAPI_p->ExceptionThrow(33, line, kSrc, nullptr);
  LM_Phapi::ExceptionThrow(33, line, kSrc, nullptr);
}

int FlashAlg64::PowerUp() { NotImplemented64(__LINE__); return 0; }
int FlashAlg64::PowerDown() { NotImplemented64(__LINE__); return 0; }
int FlashAlg64::IDCheck() { NotImplemented64(__LINE__); return 0; }
int FlashAlg64::BlankCheck() { NotImplemented64(__LINE__); return 2; }
int FlashAlg64::Erase() { NotImplemented64(__LINE__); return 2; }
int FlashAlg64::Protect() { NotImplemented64(__LINE__); return 2; }
int FlashAlg64::Function1(void*, int) { NotImplemented64(__LINE__); return 0; }
int FlashAlg64::Function2(void*, int) { NotImplemented64(__LINE__); return 0; }
int FlashAlg64::Function3(void*, int) { NotImplemented64(__LINE__); return 0; }
int FlashAlg64::Op1(void*, int) { NotImplemented64(__LINE__); return 0; }
int FlashAlg64::Op2(void*, int) { NotImplemented64(__LINE__); return 0; }
int FlashAlg64::Op3(void*, int) { NotImplemented64(__LINE__); return 0; }
int FlashAlg64::EraseBlock(int) { NotImplemented64(__LINE__); return 0; }
int FlashAlg64::ProgramBlock(int) { NotImplemented64(__LINE__); return 0; }
int FlashAlg64::ProtectBlock(int) { NotImplemented64(__LINE__); return 0; }
// Overloads the argument-free Program rather than overriding it; the two occupy different virtual
// slots and must be implemented separately.
int FlashAlg64::Program(ImagePageInfo&) { NotImplemented64(__LINE__); return 2; }
int FlashAlg64::Verify(ImagePageInfo&) { NotImplemented64(__LINE__); return 2; }
int FlashAlg64::VerifySecProt() { NotImplemented64(__LINE__); return 2; }
int FlashAlg64::Read(ImagePageInfo&) { NotImplemented64(__LINE__); return 2; }
int FlashAlg64::ReadSecProt() { NotImplemented64(__LINE__); return 2; }
