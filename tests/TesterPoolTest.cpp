// The tester pool when a worker cannot be had: its thread does not start, or its tester's read
// window cannot be allocated.

#include <gtest/gtest.h>

#include <cerrno>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "TesterPool.h"

namespace velorin {
namespace {

struct TStartCase {
  const char* Name;
  int FailingWorker;  // the worker (from 0) whose start fails
  bool ThreadFails;   // its thread, or else its tester
};

void PrintTo(const TStartCase& C, std::ostream* Out) { *Out << C.Name; }

class TesterPoolStart : public ::testing::TestWithParam<TStartCase> {};

constexpr int kThreads = 3;

// The workers before the failing one do every job; none at all is a failure of the pool's own,
// with nothing left running.
TEST_P(TesterPoolStart, GoesOnWithTheWorkersThatStarted) {
  const TStartCase& C = GetParam();
  int Made = 0, Started = 0;
  const auto Make = [&] {
    if (!C.ThreadFails && Made == C.FailingWorker) throw std::bad_alloc();
    ++Made;
    return TTesterPool::MakeTester();
  };
  const auto Start = [&](std::function<void()> Work) {
    if (C.ThreadFails && Started == C.FailingWorker)
      throw std::system_error(EAGAIN, std::generic_category(), "thread");
    ++Started;
    return TTesterPool::StartThread(std::move(Work));
  };
  if (C.FailingWorker == 0) {
    EXPECT_THROW(TTesterPool(kThreads, Make, Start), std::exception);
    return;
  }
  TTesterPool Pool(kThreads, Make, Start);
  EXPECT_EQ(Pool.Threads(), C.FailingWorker);
  std::vector<std::future<std::vector<TTesterPool::TOutcome>>> Batches;
  for (int I = 0; I < 10; ++I) {
    std::vector<TTesterPool::TJob> Batch;
    for (int J = 0; J < 3; ++J)
      Batch.push_back([I, J](TFileTester&) {
        TResultRow Row;
        Row.Caption = std::to_string(I * 3 + J);
        return Row;
      });
    Batches.push_back(Pool.Submit(std::move(Batch)));
  }
  for (int I = 0; I < 10; ++I) {
    const auto Outcomes = Batches[static_cast<std::size_t>(I)].get();
    ASSERT_EQ(Outcomes.size(), 3u);
    for (int J = 0; J < 3; ++J)
      EXPECT_EQ(Outcomes[static_cast<std::size_t>(J)].Row.Caption, std::to_string(I * 3 + J));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Failures, TesterPoolStart,
    ::testing::Values(TStartCase{"FirstThread", 0, true}, TStartCase{"SecondThread", 1, true},
                      TStartCase{"LastThread", 2, true}, TStartCase{"FirstTester", 0, false},
                      TStartCase{"SecondTester", 1, false}, TStartCase{"LastTester", 2, false}),
    [](const ::testing::TestParamInfo<TStartCase>& Info) { return std::string(Info.param.Name); });

}  // namespace
}  // namespace velorin
