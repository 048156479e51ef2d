// The image-paged flash algorithm: FlashAlg joined with the image-window and 64-bit interfaces.
#pragma once
#include "include/FlashAlg.h"
#include "include/ImagePageInfo.h"

// Interface for operations that work on one loaded window of the image, so an image larger than
// the buffer can be handled window by window. The four operations are pure; only the support query
// has a default.
class AlgImagePaging {
 public:
  virtual ~AlgImagePaging() {}
  virtual int Program(ImagePageInfo& info) = 0;
  virtual int Verify(ImagePageInfo& info) = 0;
  virtual int VerifySecProt() = 0;
  virtual int Read(ImagePageInfo& info) = 0;
  virtual bool IsSupported(AlgorithmTypes::ALG_SUPPORT_QUERY_E query, void** out);
};

// Both pointers start null and the getters return them as they are, so callers get null unless a
// derived class fills them in. The destructor frees neither.
class Alg64 {
 public:
  Alg64() : m_DevSectorGroups_p(nullptr), m_DevParms64_p(nullptr) {}
  virtual DEVSECTORGROUPS* GetDevSectorGroups() { return m_DevSectorGroups_p; }
  virtual DEVPARMS_64* GetDevParms64() { return m_DevParms64_p; }
  virtual ~Alg64() {}

 protected:
  DEVSECTORGROUPS* m_DevSectorGroups_p;
  DEVPARMS_64* m_DevParms64_p;
};

// AlgImagePaging comes first among the bases, so the FlashAlg part normally does not start at the
// object's own address. Convert between the two with HostView and FromHostView, never through
// void* or reinterpret_cast.
class FlashAlg64 : public AlgImagePaging, public FlashAlg, public Alg64 {
 public:
  FlashAlg64(const DEVPARMS* parms, const DEVPINS* pins, const DEVSECTORS* sectors);
  // Public, unlike FlashAlg's, so that AlgorithmDestruct can delete the object or call the
  // destructor directly.
  ~FlashAlg64() override;

  using FlashAlg::Program;
  using FlashAlg::Verify;
  using FlashAlg::Read;
  int PowerUp() override;
  int PowerDown() override;
  int IDCheck() override;
  int BlankCheck() override;
  int Erase() override;
  int Protect() override;
  int Function1(void* arg, int n) override;
  int Function2(void* arg, int n) override;
  int Function3(void* arg, int n) override;
  int Op1(void* arg, int n) override;
  int Op2(void* arg, int n) override;
  int Op3(void* arg, int n) override;
  int EraseBlock(int block) override;
  int ProgramBlock(int block) override;
  int ProtectBlock(int block) override;

  int Program(ImagePageInfo& info) override;
  int Verify(ImagePageInfo& info) override;
  int VerifySecProt() override;
  int Read(ImagePageInfo& info) override;
  // Not part of AlgImagePaging, so it can be called only through a FlashAlg64 or a class derived
  // from it.
  virtual int ReadSecProt();

  // The host's view of an object of this chain (its FlashAlg part) and back.
  TWAlgorithm* HostView() { return static_cast<FlashAlg*>(this); }
  // Unchecked downcast: the view must belong to a real FlashAlg64, or the adjusted pointer is
  // invalid.
  static FlashAlg64* FromHostView(TWAlgorithm* view) { return static_cast<FlashAlg64*>(static_cast<FlashAlg*>(view)); }

 protected:
  void NotImplemented64(int line);
};
