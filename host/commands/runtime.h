// Where command work runs. Async workers run command tasks (reading arguments, writing
// answers); the blocking pool runs engine work. Both pools start a new thread whenever every
// thread is busy, so no call ever waits for another, and a thread idle for a while retires.
//
//   Runtime rt;
//   rt.spawn([&] { rt.run_blocking<int>([] { return slow(); }, [](int v) { answer(v); }); });
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace nimbra::host {

// A pool without a queue limit or a thread limit: a job handed in while every thread is busy
// gets a thread of its own. The destructor runs what was handed in, then joins every thread.
class ElasticPool {
 public:
  explicit ElasticPool(std::chrono::milliseconds idle_timeout = std::chrono::seconds(10));
  ~ElasticPool();
  ElasticPool(const ElasticPool&) = delete;
  ElasticPool& operator=(const ElasticPool&) = delete;

  void submit(std::function<void()> job);
  // Blocks until nothing is queued and no job runs.
  void wait_idle();
  // Threads alive now (busy or idle).
  std::size_t thread_count() const;

 private:
  void worker();
  void reap_retired(std::unique_lock<std::mutex>& lock);

  const std::chrono::milliseconds idle_timeout_;
  mutable std::mutex mutex_;
  std::condition_variable work_cv_;
  std::condition_variable idle_cv_;
  std::deque<std::function<void()>> queue_;
  std::list<std::thread> threads_;
  std::vector<std::thread::id> retired_;
  std::size_t waiting_ = 0;  // threads parked on work_cv_
  std::size_t running_ = 0;  // jobs being run
  bool stopping_ = false;
};

// Tasks that must reach what they work on one at a time and in the order they were handed in
// (the keychain, the menu-bar item): at most one async worker drains a lane at a time.
class SerialLane {
 private:
  friend class Runtime;
  std::mutex mutex_;
  std::deque<std::function<void()>> queue_;
  bool draining_ = false;
};

class Runtime {
 public:
  Runtime() = default;
  // Waits until every task and job handed in has finished.
  ~Runtime() { wait_until_quiet(); }
  // Blocks until nothing handed in (or handed on by it) is left to run.
  void wait_until_quiet();

  // Runs a command task on an async worker.
  void spawn(std::function<void()> task) { async_.submit(counted(std::move(task))); }

  // Runs a command task on an async worker once every task handed to `lane` before it has
  // finished. The lane must outlive the tasks handed to it.
  void spawn_in_order(SerialLane& lane, std::function<void()> task);

  // Runs `job` on the blocking pool; `then` gets its result back on an async worker, so the
  // task waiting for the job holds no worker meanwhile.
  template <class T>
  void run_blocking(std::function<T()> job, std::function<void(T)> then) {
    blocking_.submit(counted([this, job = std::move(job), then = std::move(then)]() mutable {
      auto result = std::make_shared<T>(job());
      async_.submit(counted([then = std::move(then), result]() mutable { then(std::move(*result)); }));
    }));
  }

  std::size_t blocking_threads() const { return blocking_.thread_count(); }

 private:
  // Wraps work so that the destructor can wait for the last piece of it.
  std::function<void()> counted(std::function<void()> work);

  std::mutex mutex_;
  std::condition_variable quiet_cv_;
  std::size_t outstanding_ = 0;
  ElasticPool async_;
  ElasticPool blocking_;
};

}  // namespace nimbra::host
