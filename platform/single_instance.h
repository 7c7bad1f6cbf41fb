// One running copy per user. The first copy to start holds a lock file in the user's
// runtime folder and listens on a socket beside it; a later start asks that copy to reopen
// its window and ends. Deciding takes no session-bus round trip, so the first window is not
// kept waiting for one.
//
//   SingleInstance instance(runtime_folder, "com.example.app");
//   if (instance.role() == SingleInstance::Role::handed_over) return 0;
//   // watch instance.listen_fd(); when it is readable:
//   if (instance.take_request()) show_the_window();
#pragma once

#include <chrono>
#include <string>

namespace nimbra::platform {

class SingleInstance {
 public:
  enum class Role {
    first,        // this copy runs; later starts reach it on listen_fd()
    handed_over,  // another copy runs and took the request; this one ends
    no_answer,    // another copy holds the lock but did not answer within the patience
    alone,        // no lock or socket could be had (see problem()); this copy runs anyway
  };

  // Files "<name>.lock" and "<name>.socket" in `folder`, which is made (0700) if missing.
  // A later start waits at most `patience` for the running copy to answer.
  SingleInstance(const std::string& folder, const std::string& name,
                 std::chrono::milliseconds patience = std::chrono::seconds(5));
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  Role role() const { return role_; }
  // Why the role is no_answer or alone.
  const std::string& problem() const { return problem_; }
  // The first copy's listening socket (non-blocking); -1 otherwise.
  int listen_fd() const { return listen_fd_; }
  // The first copy answers one waiting start: true when it asked to reopen. Never blocks
  // on an empty queue; waits at most a second for a connected peer's request.
  bool take_request();

 private:
  Role role_ = Role::alone;
  std::string problem_;
  int lock_fd_ = -1;
  int listen_fd_ = -1;
};

}  // namespace nimbra::platform
