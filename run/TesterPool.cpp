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

std::future<TResultRow> TTesterPool::Submit(TJob Job) {
  std::packaged_task<TResultRow(TAudioTester&)> Task(std::move(Job));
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
    std::packaged_task<TResultRow(TAudioTester&)> Task;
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
