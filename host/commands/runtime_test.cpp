#include "host/commands/runtime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace nimbra::host {
namespace {

// A barrier that every job must reach before any may leave: it only opens when all of them
// run at the same time, so a pool that made one wait for another would never open it.
struct Barrier {
  std::mutex m;
  std::condition_variable cv;
  int arrived = 0;
  bool wait_for_all(int n) {
    std::unique_lock lock(m);
    ++arrived;
    cv.notify_all();
    return cv.wait_for(lock, std::chrono::seconds(30), [&] { return arrived >= n; });
  }
};

TEST(Runtime, FiftyBlockingJobsRunTogether) {
  constexpr int kJobs = 50;
  Barrier barrier;
  std::atomic<int> met{0};
  std::atomic<int> answered{0};
  {
    Runtime rt;
    for (int i = 0; i < kJobs; ++i) {
      rt.spawn([&] {
        rt.run_blocking<bool>([&] { return barrier.wait_for_all(kJobs); },
                              [&](bool all) {
                                if (all) ++met;
                                ++answered;
                              });
      });
    }
  }  // the destructor waits for every continuation
  EXPECT_EQ(answered.load(), kJobs);
  EXPECT_EQ(met.load(), kJobs);
}

TEST(ElasticPool, IdleThreadsRetireAndNewWorkStillRuns) {
  ElasticPool pool(std::chrono::milliseconds(20));
  std::atomic<int> ran{0};
  for (int i = 0; i < 4; ++i) pool.submit([&] { ++ran; });
  pool.wait_idle();
  for (int i = 0; i < 200 && pool.thread_count() > 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(pool.thread_count(), 0u);
  pool.submit([&] { ++ran; });
  pool.wait_idle();
  EXPECT_EQ(ran.load(), 5);
}

TEST(ElasticPool, AnIdleThreadIsReusedRatherThanANewOneStarted) {
  ElasticPool pool;
  for (int i = 0; i < 10; ++i) {
    pool.submit([] {});
    pool.wait_idle();
  }
  EXPECT_EQ(pool.thread_count(), 1u);
}

}  // namespace
}  // namespace nimbra::host
