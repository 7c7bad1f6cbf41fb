// What the runner needs of the system, beyond POSIX, for its children: a descriptor that
// tells when a child has ended, so that one poll waits for the child and its outputs
// together, and a child's life tied to the thread that started it.
//
//   int exited = platform::open_exit_watch(pid);   // -1: the runner checks at short steps
//   pollfd fds[] = {{exited, POLLIN, 0}, {out_fd, POLLIN, 0}};
#pragma once

namespace nimbra::platform {

// A descriptor that poll() reports readable once the child `pid` (ours, not yet reaped)
// has ended; waiting on it reaps nothing. -1 where the system has no such descriptor.
// The caller closes it.
int open_exit_watch(int pid);

// Called in a freshly forked child before it runs the program: the system kills the child
// when the thread that forked it ends, whatever way our process dies. Only async-signal-safe
// calls. False when `parent` (the forking process) has already gone, so the child should
// end at once; true also where the system cannot tie the two (nothing is tied there).
bool end_with_parent(int parent);

}  // namespace nimbra::platform
