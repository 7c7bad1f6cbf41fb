#include "host/commands/runtime.h"

#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace nimbra::host {

ElasticPool::ElasticPool(std::chrono::milliseconds idle_timeout) : idle_timeout_(idle_timeout) {}

ElasticPool::~ElasticPool() {
  std::unique_lock lock(mutex_);
  stopping_ = true;
  work_cv_.notify_all();
  std::list<std::thread> threads = std::move(threads_);
  lock.unlock();
  // Workers run the queue empty before they leave.
  for (std::thread& t : threads) t.join();
}

void ElasticPool::submit(std::function<void()> job) {
  std::unique_lock lock(mutex_);
  reap_retired(lock);
  queue_.push_back(std::move(job));
  if (waiting_ >= queue_.size()) {
    work_cv_.notify_one();
    return;
  }
  try {
    threads_.emplace_back([this] { worker(); });
  } catch (const std::system_error& e) {
    // A call that cannot get a thread would never be answered; stop loudly instead.
    std::fprintf(stderr, "failed to spawn thread: %s\n", e.what());
    std::abort();
  }
}

void ElasticPool::worker() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (!queue_.empty()) {
      std::function<void()> job = std::move(queue_.front());
      queue_.pop_front();
      ++running_;
      lock.unlock();
      job();
      job = nullptr;  // captured state goes before the pool is told the job is over
      lock.lock();
      --running_;
      if (running_ == 0 && queue_.empty()) idle_cv_.notify_all();
      continue;
    }
    if (stopping_) return;
    ++waiting_;
    bool woken = work_cv_.wait_for(lock, idle_timeout_, [&] { return !queue_.empty() || stopping_; });
    --waiting_;
    if (!woken) {
      retired_.push_back(std::this_thread::get_id());
      return;
    }
  }
}

void ElasticPool::reap_retired(std::unique_lock<std::mutex>& lock) {
  if (retired_.empty()) return;
  std::vector<std::thread> done;
  for (auto it = threads_.begin(); it != threads_.end();) {
    bool retired = false;
    for (auto id : retired_) retired = retired || it->get_id() == id;
    if (retired) {
      done.push_back(std::move(*it));
      it = threads_.erase(it);
    } else {
      ++it;
    }
  }
  retired_.clear();
  lock.unlock();
  for (std::thread& t : done) t.join();  // each has left its loop already
  lock.lock();
}

void ElasticPool::wait_idle() {
  std::unique_lock lock(mutex_);
  idle_cv_.wait(lock, [&] { return running_ == 0 && queue_.empty(); });
}

std::size_t ElasticPool::thread_count() const {
  std::lock_guard lock(mutex_);
  return threads_.size() - retired_.size();
}

void Runtime::wait_until_quiet() {
  std::unique_lock lock(mutex_);
  quiet_cv_.wait(lock, [&] { return outstanding_ == 0; });
}

void Runtime::spawn_in_order(SerialLane& lane, std::function<void()> task) {
  {
    std::lock_guard lock(lane.mutex_);
    lane.queue_.push_back(std::move(task));
    if (lane.draining_) return;  // the running drainer takes it after the ones before it
    lane.draining_ = true;
  }
  // Counted as one piece of work until the lane is empty, so wait_until_quiet covers every
  // task handed to it.
  spawn([&lane] {
    for (;;) {
      std::function<void()> next;
      {
        std::lock_guard lock(lane.mutex_);
        if (lane.queue_.empty()) {
          lane.draining_ = false;
          return;
        }
        next = std::move(lane.queue_.front());
        lane.queue_.pop_front();
      }
      next();
    }
  });
}

std::function<void()> Runtime::counted(std::function<void()> work) {
  {
    std::lock_guard lock(mutex_);
    ++outstanding_;
  }
  return [this, work = std::move(work)]() mutable {
    work();
    work = nullptr;
    std::lock_guard lock(mutex_);
    // Follow-up work was counted when it was handed in, so zero means nothing is left anywhere.
    if (--outstanding_ == 0) quiet_cv_.notify_all();
  };
}

}  // namespace nimbra::host
