// The signals whose default action ends the program: the services that
// change something the program must put right before it ends (the terminal's
// modes, a report file half written) catch these while they have changed it.
#pragma once

// The most signals ending_signals gives.
constexpr int ending_signals_max = 96;

// Fills sigs, room for ending_signals_max, with the numbers of the signals
// whose default action ends the program, real-time signals included;
// returns how many.
int ending_signals(int *sigs);
