// A descriptor table of a thread's own, so that the header readers' opens
// and closes do not queue on the one table the whole process shares.
#pragma once

// Gives the calling thread a descriptor table of its own, a copy of the
// process's table as it stands now; made at a thread's start, before it opens
// anything. What stays shared: the current directory, and every descriptor
// open before the call (each is in both tables, on the same open file). What
// does not: a descriptor the thread opens after the call is in its table
// alone, seen by no other thread, and must be closed by the thread itself;
// a close in the thread leaves the other threads' descriptors open. Returns
// 0, or -1 where the system refuses, errno saying why (EPERM in a sandbox
// that forbids it): the thread then goes on with the shared table, as every
// thread has without it. ThreadSanitizer keeps one record per descriptor
// number for the whole process: two threads with tables of their own that
// use the same number at once are a race to it, though they are not.
int own_files_take();

// Whether the readers of this build take tables of their own: not under
// ThreadSanitizer, for the reason above, so that its reports stay true.
#if defined(__SANITIZE_THREAD__)
constexpr bool own_files_wanted = false;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool own_files_wanted = false;
#else
constexpr bool own_files_wanted = true;
#endif
#else
constexpr bool own_files_wanted = true;
#endif
