// The signals whose default action ends the program: the services that
// change something the program must put right before it ends (the terminal's
// modes, a report file half written) catch these while they have changed it,
// or hold them off while a change must not be cut short.
#pragma once

#include <signal.h>

// Catches, with handler, every ending signal still left to its default
// action, and keeps the action each had; one the program was started to
// ignore stays ignored, and one that has a handler (another service's, or
// one its caller set) keeps it. A second catch changes nothing.
void ending_signals_catch(void (*handler)(int));

// Gives every ending signal caught with handler back the action it had
// before the catch; the others are left as they are.
void ending_signals_restore(void (*handler)(int));

// From a handler of ending_signals_catch, once it has put things right:
// gives sig its default action and raises it, so that the program ends by
// it once the handler returns.
void ending_signals_end(int sig);

// Blocks the ending signals in the calling thread, leaving its mask before
// in old; one that comes meanwhile waits until ending_signals_release. A
// thread that does not block them may still take one: a handler that sees
// the change under way must leave it to finish.
void ending_signals_hold(sigset_t *old);

// Gives the calling thread back the mask ending_signals_hold left in old;
// an ending signal that waited is delivered then.
void ending_signals_release(const sigset_t *old);
