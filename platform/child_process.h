// What the runner needs of the system, beyond POSIX, for its children: starting one
// without copying our address space, the steps such a child takes before it becomes the
// program, a descriptor that tells when a child has ended (so that one poll waits for the
// child and its outputs together), and a watcher that ends the children's process groups
// once we are gone, however we went.
//
//   int pid = platform::start_sharing_memory(prepare_and_exec, &plan);  // vfork-like
//   int exited = platform::open_exit_watch(pid);   // -1: the runner checks at short steps
//   pollfd fds[] = {{exited, POLLIN, 0}, {out_fd, POLLIN, 0}};
#pragma once

#include <cstddef>

// Marks code that runs in a child started by start_sharing_memory, and what it calls of
// ours: it runs on the stopped thread's state and never returns, so no sanitizer keeps
// books there and no stack guard is read from that state.
#if defined(__clang__)
#define NIMBRA_CHILD_CODE __attribute__((no_sanitize("address", "undefined", "coverage"), no_stack_protector))
#elif defined(__has_attribute) && __has_attribute(no_stack_protector)
#define NIMBRA_CHILD_CODE __attribute__((no_sanitize("address", "undefined"), no_stack_protector))
#else
#define NIMBRA_CHILD_CODE __attribute__((no_sanitize("address", "undefined")))
#endif

namespace nimbra::platform {

// Runs `child(arg)` in a new process that shares our memory, on a stack of its own, while
// the calling thread waits: that thread goes on once the child has replaced itself with a
// program or ended. Nothing is copied, so starting costs the same however large we are.
// The child may make async-signal-safe calls only, must not return, and ends with execve
// or end_child(); whatever it writes to memory we see afterwards. Block every signal
// around the call, so that no handler of ours runs in the child. Answers the child's pid,
// or -1 with errno set.
int start_sharing_memory(int (*child)(void*), void* arg);

// --- In such a child (async-signal-safe, errno set on failure) ---

// Every signal back to its default handling, then none blocked. What was ignored would
// stay ignored in the program, and what was blocked would stay blocked.
void default_signal_handling();

// Closes every descriptor from `lowest` up, whether or not it is marked close-on-exec
// (one we were handed without the mark would otherwise reach every program). False when
// that could not be done.
bool close_descriptors_from(int lowest);

// The system kills the child when the thread that started it ends, whatever way our
// process dies. False when `parent` (the starting process) has already gone, so the child
// should end at once; true also where the system cannot tie the two.
bool end_with_parent(int parent);

// Ends the child with `status` at once, running nothing of ours (no exit handlers).
[[noreturn]] void end_child(int status);

// --- In the starting process ---

// A descriptor that poll() reports readable once the child `pid` (ours, not yet reaped)
// has ended; waiting on it reaps nothing. -1 where the system has no such descriptor.
// The caller closes it.
int open_exit_watch(int pid);

// Makes sure a watcher runs for this process (started at the first call, and again at
// the first call in a copy made by fork): a small process that outlives us and, once we
// are gone (ended in any way, killed outright included, or replaced by another program),
// kills every process group whose id then stands in `groups` (`count` slots, read with
// atomic loads, 0 for an empty one) and ends. Each process has one; later calls of the
// same process change nothing. It is no child that a wait for any child would see.
// False where it cannot run.
bool watch_groups_past_our_end(const int* groups, std::size_t count);

// This process's watcher, for tests: its process id, 0 when none runs. It is named
// "nimbra-watch", shares our memory (so its command line reads as ours) and is no child
// of ours: once started it belongs to the system's reaper of orphans.
int watcher_pid();

}  // namespace nimbra::platform

namespace nimbra::platform {

// --- Holding a child to a rule: where it may write, what it may start ---
//
// A rule made in the starting process and taken on by the child before it becomes the
// program: from then on it, and everything it starts, may write (make, change, truncate,
// remove, rename or link anything) only beneath the given folders and to the null device.
// The rule binds to the folders as opened, not to their names: a folder on the way that is
// swapped for a link afterwards leads the program out of them, and its writes fail there.
// Reads stay as they were.
//
// Where the rule limits starts, the program and all it starts may become only the files
// given (or what lies beneath a folder given) and the system's program loader: a program
// named anywhere else fails to start ("Permission denied"). When asked, and where the
// system offers it, the rule also keeps its processes from signalling any process outside
// it and from reaching abstract sockets made outside it, and from opening TCP connections
// or listening. It does not cover a file's mode, owner or times: a program held so may
// still change those of files it can reach.
//
//   int rule = platform::open_child_rule({&held_fd, 1, true, &git_fd, 1, true, true});
//   if (rule < 0) ...                                      // errno ENOSYS: no such rules here
//   ... in the child: if (!platform::restrict_writes(rule)) end_child(127);
//   ::close(rule);                                         // once the child has started

struct ChildRule {
  const int* writable = nullptr;  // folders held open (kept by the caller); none: the null device alone
  std::size_t writable_count = 0;
  bool limit_starts = false;       // only `startable` and the program loader may be started
  const int* startable = nullptr;  // files or folders held open (O_PATH will do)
  std::size_t startable_count = 0;
  bool no_network = false;  // TCP connections and listening refused, where the system can
  bool scoped = false;      // no signal to a process outside, no abstract socket made outside
};

// Answers the rule's descriptor (close-on-exec), which the caller closes once the child has
// started; -1 with errno set when it cannot be made, ENOSYS or EOPNOTSUPP where the system
// has no such rules (or they are switched off). What the running system cannot add beside
// the writes (limits on starts, signals, sockets, networks of later versions) is left out.
int open_child_rule(const ChildRule& rule);

// The version of the system's rules: 0 where it has none; from 4 on they hold networks,
// from 6 on signals and abstract sockets.
int child_rule_version();

// The rule for writes alone, for `count` folders held open.
inline int open_write_rule(const int* folders, std::size_t count) {
  return open_child_rule(ChildRule{folders, count});
}

// In such a child (async-signal-safe): takes the rule on, for good and for every program
// it becomes. False, with errno set, when it could not.
bool restrict_writes(int rule);

}  // namespace nimbra::platform
