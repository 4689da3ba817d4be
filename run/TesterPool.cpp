/*
 * Runs batches of file-testing jobs on worker threads, each bound to its own TFileTester. Submit
 * wraps a batch in a packaged task, queues it under FLock and wakes one worker. Work takes tasks
 * from the front of FJobs and runs them outside the lock. The destructor sets FClosing and joins
 * every thread; a worker leaves only once the queue is empty, so queued tasks still run.
 */
#include "TesterPool.h"

#include <utility>

namespace velorin {

std::unique_ptr<TFileTester> TTesterPool::MakeTester() { return std::make_unique<TFileTester>(); }

std::thread TTesterPool::StartThread(std::function<void()> Work) { return std::thread(std::move(Work)); }

// Each tester is made here, before its thread starts, so a worker never fails once it runs.
TTesterPool::TTesterPool(int Threads, const TMakeTester& Make, const TStartThread& Start) {
  FTesters.reserve(static_cast<std::size_t>(Threads));
  FThreads.reserve(static_cast<std::size_t>(Threads));
  for (int I = 0; I < Threads; ++I) {
    try {
      FTesters.push_back(Make());
      TFileTester& Tester = *FTesters.back();
      // The lambda holds a reference to the heap object the unique_ptr owns, which stays put when
      // FTesters grows.
      FThreads.push_back(Start([this, &Tester] { Work(Tester); }));
    } catch (const std::exception&) {
      // If Make threw, FTesters already matches FThreads; if Start threw, this drops the tester
      // whose thread never began.
      FTesters.resize(FThreads.size());
      if (FThreads.empty()) throw;
      break;
    }
  }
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
  TTask Task([Batch = std::move(Batch)](TFileTester& Tester) mutable {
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

void TTesterPool::Work(TFileTester& Tester) {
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
