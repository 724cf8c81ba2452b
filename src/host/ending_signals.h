// The signals whose default action ends the program: the services that
// change something the program must put right before it ends (the terminal's
// modes, a report file half written) catch these while they have changed it,
// or hold them off while a change must not be cut short.
#pragma once

#include <signal.h>

// The most signals ending_signals gives.
constexpr int ending_signals_max = 96;

// Fills sigs, room for ending_signals_max, with the numbers of the signals
// whose default action ends the program, real-time signals included;
// returns how many.
int ending_signals(int *sigs);

// Blocks the ending signals in the calling thread, leaving its mask before
// in old; one that comes meanwhile waits until ending_signals_release. A
// thread that does not block them may still take one: a handler that sees
// the change under way must leave it to finish.
void ending_signals_hold(sigset_t *old);

// Gives the calling thread back the mask ending_signals_hold left in old;
// an ending signal that waited is delivered then.
void ending_signals_release(const sigset_t *old);
