#include "TesterPool.h"

namespace velorin {

TTesterPool::TTesterPool(int Threads) {
  for (int I = 0; I < Threads; ++I) FThreads.emplace_back([this] { Work(); });
}

TTesterPool::~TTesterPool() {
  {
    const std::lock_guard Guard(FLock);
    FClosing = true;
  }
  FReady.notify_all();
  for (std::thread& T : FThreads) T.join();
}

std::future<std::vector<TTesterPool::TOutcome>> TTesterPool::Submit(std::vector<TJob> Batch) {
  TTask Task([Batch = std::move(Batch)](TAudioTester& Tester) mutable {
    // The jobs go with the run, not with the future, which keeps the task until it is read.
    const std::vector<TJob> Jobs = std::move(Batch);
    std::vector<TOutcome> Outcomes(Jobs.size());
    for (std::size_t I = 0; I < Jobs.size(); ++I) {
      try {
        Outcomes[I].Row = Jobs[I](Tester);
      } catch (...) {
        Outcomes[I].Error = std::current_exception();
      }
    }
    return Outcomes;
  });
  auto Result = Task.get_future();
  {
    const std::lock_guard Guard(FLock);
    FJobs.push_back(std::move(Task));
  }
  FReady.notify_one();
  return Result;
}

void TTesterPool::Work() {
  TAudioTester Tester;
  while (true) {
    TTask Task;
    {
      std::unique_lock Guard(FLock);
      FReady.wait(Guard, [this] { return FClosing || !FJobs.empty(); });
      if (FJobs.empty()) return;
      Task = std::move(FJobs.front());
      FJobs.pop_front();
    }
    Task(Tester);
  }
}

}  // namespace velorin
