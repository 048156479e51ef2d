#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "SimFixture.h"
#include "include/FlashAlg64.h"
#include "lm/lm_alg.h"
#include "sim/SimOse.h"

namespace {

int g_destructs = 0;
DEVPARMS g_parms{};

// A NAND-kind object, destroyed by the host view's type like the part's own.
class CountedAlg : public FlashAlg64 {
 public:
  CountedAlg() : FlashAlg64(&g_parms, nullptr, nullptr) { m_AlgoType = AlgorithmTypes::ALGO_TYPE_NAND; }
  ~CountedAlg() override { ++g_destructs; }
};

TWAlgorithm* CreateCounted() { return (new CountedAlg)->HostView(); }
TWAlgorithm* CreateNothing() { return nullptr; }
TWAlgorithm* CreateRaising() { throw std::bad_alloc(); }

struct Reply {
  SIGSELECT sig_no;
  OSBUFSIZE length;
  PROCESS sender;
  void* object;
};

const char kReceived[] = "LmAlgInit():  Received ptr to ProgAPI\n";
const char kSent[] = "LmAlgInit():  Sent ptr to TWAlgorithm.\n";
const char kUnknown[] = "LmAlgInit(): Received unknown signal\n";
const char kUnable[] = "LmAlgInit():  Unable to create algorithm.\n";

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

}  // namespace

class LmAlgTest : public SimFixture {
 protected:
  void SetUp() override {
    SimFixture::SetUp();
    g_destructs = 0;
    ose.reset(new sim::SimOse);
  }
  void TearDown() override {
    ose.reset();
    LmAlgCreateSet(nullptr);
    SimFixture::TearDown();
  }

  void Start(LmAlgCreateFn create) {
    LmAlgCreateSet(create);
    ose->StartModule(lm_alg_main_proc);
    ASSERT_TRUE(ose->ModuleRunning());
  }
  void Send(SIGSELECT sig_no, OSBUFSIZE length, void* object = nullptr) {
    ose->SendSignal(ose->ModulePid(), sig_no, length, object);
  }
  // Every reply queued for the host, freed.
  std::vector<Reply> Replies() {
    static const SIGSELECT any[] = {0};
    std::vector<Reply> out;
    while (union SIGNAL* sig = ose->Receive(any)) {
      out.push_back({sig->sig_no, ose->SigSize(&sig), ose->Sender(&sig), sig->alg.object_p});
      ose->FreeBuf(&sig);
    }
    return out;
  }
  const std::string& Console() { return platform().Console(); }

  std::unique_ptr<sim::SimOse> ose;
};

TEST_F(LmAlgTest, BindThenDestroy) {
  Start(CreateCounted);
  EXPECT_TRUE(Replies().empty());
  Send(LM_SIG_BIND, 8, &host());

  std::vector<Reply> r = Replies();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].sig_no, 3u);
  EXPECT_EQ(r[0].length, 8u);
  EXPECT_EQ(r[0].sender, ose->ModulePid());
  TWAlgorithm* view = static_cast<TWAlgorithm*>(r[0].object);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->AlgoTypeGet(), ULONG(AlgorithmTypes::ALGO_TYPE_NAND));
  EXPECT_EQ(LM_Phapi::m_flashapi_p, &host());  // ProgApiPtrSet registered the host
  EXPECT_TRUE(LM_Phapi::m_initialized);
  const size_t received = Console().find(kReceived), sent = Console().find(kSent);
  ASSERT_NE(received, std::string::npos);
  ASSERT_NE(sent, std::string::npos);
  EXPECT_LT(received, sent);

  Send(LM_SIG_DESTROY, 4);
  r = Replies();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].sig_no, 4u);
  EXPECT_EQ(r[0].length, 4u);
  EXPECT_EQ(r[0].sender, ose->ModulePid());
  EXPECT_EQ(g_destructs, 1);
  EXPECT_EQ(ose->LiveBuffers(), 0u);  // every request freed
  EXPECT_TRUE(ose->ModuleRunning());
}

TEST_F(LmAlgTest, SecondDestroyIsAcknowledgedWithoutDestroyingAgain) {
  Start(CreateCounted);
  Send(LM_SIG_BIND, 8, &host());
  Replies();
  Send(LM_SIG_DESTROY, 4);
  Send(LM_SIG_DESTROY, 8);  // longer requests are fine
  std::vector<Reply> r = Replies();
  ASSERT_EQ(r.size(), 2u);
  for (const Reply& x : r) {
    EXPECT_EQ(x.sig_no, 4u);
    EXPECT_EQ(x.length, 4u);
  }
  EXPECT_EQ(g_destructs, 1);
}

TEST_F(LmAlgTest, OtherFirstSignalStaysQueuedUntilServing) {
  Start(CreateCounted);
  Send(7, 4);
  Send(LM_SIG_DESTROY, 4);  // not served before the bind either
  EXPECT_EQ(ose->Queued(ose->ModulePid()), 2u);
  EXPECT_TRUE(Replies().empty());
  EXPECT_EQ(Console().find(kUnknown), std::string::npos);
  EXPECT_EQ(g_destructs, 0);

  Send(LM_SIG_BIND, 8, &host());
  // The bind is answered first, then the queued signals meet the serving loop in their order.
  std::vector<Reply> r = Replies();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].sig_no, 3u);
  EXPECT_EQ(r[1].sig_no, 4u);
  EXPECT_EQ(g_destructs, 1);
  const size_t sent = Console().find(kSent), unknown = Console().find(kUnknown);
  ASSERT_NE(unknown, std::string::npos);
  EXPECT_LT(sent, unknown);
  EXPECT_EQ(ose->Queued(ose->ModulePid()), 0u);
}

TEST_F(LmAlgTest, SecondBindIsOnlyUnknown) {
  Start(CreateCounted);
  Send(LM_SIG_BIND, 8, &host());
  Replies();
  Send(LM_SIG_BIND, 8, &host());
  EXPECT_TRUE(Replies().empty());
  EXPECT_EQ(Count(Console(), kUnknown), 1u);
  EXPECT_EQ(Count(Console(), kReceived), 1u);
  Send(LM_SIG_DESTROY, 4);
  EXPECT_EQ(Replies().size(), 1u);
}

TEST_F(LmAlgTest, ShortBindRequestIsNotABind) {
  Start(CreateCounted);
  Send(LM_SIG_BIND, 4);  // no room for the host's object
  EXPECT_TRUE(Replies().empty());
  EXPECT_EQ(Count(Console(), kUnknown), 1u);
  EXPECT_EQ(Console().find(kReceived), std::string::npos);
  Send(LM_SIG_BIND, 8, &host());
  std::vector<Reply> r = Replies();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].sig_no, 3u);
  Send(LM_SIG_DESTROY, 4);
  Replies();
  EXPECT_EQ(g_destructs, 1);
}

TEST_F(LmAlgTest, FailedCreationServesWithoutObject) {
  const LmAlgCreateFn failing[] = {CreateNothing, CreateRaising};
  for (LmAlgCreateFn create : failing) {
    ose.reset(new sim::SimOse);
    platform().ClearConsole();
    Start(create);
    EXPECT_EQ(Count(Console(), kUnable), 1u);
    Send(LM_SIG_BIND, 8, &host());
    EXPECT_TRUE(Replies().empty());  // no bind reply at all
    EXPECT_EQ(Count(Console(), kUnknown), 1u);
    EXPECT_EQ(Console().find(kReceived), std::string::npos);
    Send(LM_SIG_DESTROY, 4);
    std::vector<Reply> r = Replies();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].sig_no, 4u);
    EXPECT_EQ(r[0].length, 4u);
    EXPECT_TRUE(ose->ModuleRunning());
  }
  EXPECT_EQ(g_destructs, 0);
}

TEST_F(LmAlgTest, ErrorWhileBindingIsLoggedAndBindStillAnswered) {
  board().SetBoardType(0, 0);  // the binding cannot tell the board: error 37 through the host
  Start(CreateCounted);
  Send(LM_SIG_BIND, 8, &host());
  EXPECT_TRUE(ose->ModuleRunning());
  EXPECT_EQ(ose->ModuleFault(), "");
  std::vector<Reply> r = Replies();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].sig_no, 3u);
  EXPECT_NE(r[0].object, nullptr);
  const size_t received = Console().find(kReceived), error = Console().find("ProgApiPtrSet raised an error"),
               sent = Console().find(kSent);
  ASSERT_NE(error, std::string::npos);
  EXPECT_NE(Console().find("unable to determine Controller Board type", error), std::string::npos);
  EXPECT_LT(received, error);
  EXPECT_LT(error, sent);
  EXPECT_FALSE(LM_Phapi::m_initialized);

  Send(LM_SIG_DESTROY, 4);
  EXPECT_EQ(Replies().size(), 1u);
  EXPECT_EQ(g_destructs, 1);
}

TEST_F(LmAlgTest, StartupEndsModuleOnSignal252) {
  Start(CreateCounted);
  Send(LM_SIG_BIND, 8, &host());
  Send(LM_SIG_DESTROY, 4);
  Replies();
  ose->SendSignal(sim::SimOse::kStartupPid, LM_SIG_END_MODULE, 4);
  EXPECT_FALSE(ose->ModuleRunning());
  EXPECT_EQ(ose->ModuleFault(), "");
  Send(LM_SIG_DESTROY, 4);  // to a process that is gone
  EXPECT_TRUE(Replies().empty());
  EXPECT_EQ(ose->LiveBuffers(), 0u);
  EXPECT_EQ(g_destructs, 1);
}

TEST_F(LmAlgTest, EndingTheModuleReleasesItsQueue) {
  // An object the module never gives away: ending the module does not destroy it.
  Start([] {
    alignas(CountedAlg) static unsigned char place[sizeof(CountedAlg)];
    static CountedAlg* kept = new (place) CountedAlg;  // never destroyed, not even at exit
    return kept->HostView();
  });
  Send(7, 4);
  Send(LM_SIG_DESTROY, 4);
  EXPECT_EQ(ose->Queued(ose->ModulePid()), 2u);
  ose->SendSignal(sim::SimOse::kStartupPid, 9, 4);  // the start-up process waits for 252 alone
  EXPECT_TRUE(ose->ModuleRunning());
  ose->SendSignal(sim::SimOse::kStartupPid, LM_SIG_END_MODULE, 4);
  EXPECT_FALSE(ose->ModuleRunning());
  EXPECT_EQ(ose->Queued(ose->ModulePid()), 0u);
  EXPECT_EQ(ose->LiveBuffers(), 1u);  // the start-up's own unread signal
  EXPECT_EQ(g_destructs, 0);
}

TEST(LmAlgProcess, DescriptorAndHeap) {
  EXPECT_STREQ(lm_alg_main_proc.name, "lm_alg_main");
  EXPECT_EQ(lm_alg_main_proc.type, OSE_PRI_PROC);
  EXPECT_EQ(lm_alg_main_proc.priority, 13u);
  EXPECT_EQ(lm_alg_main_proc.stack_size, 4000u);
  EXPECT_EQ(lm_alg_main_proc.entry, &lm_alg_main);
  EXPECT_EQ(LM_HEAP_SIZE, 108264u);
}
