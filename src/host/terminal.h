// What the program needs to know of the terminal.
#pragma once

#include <cstdio>

// True when the stream is a terminal.
bool terminal_is(FILE *stream);

// The rows of the window of the terminal that stream writes to, as the
// terminal knows them now; 0 when the stream is no terminal or the terminal
// does not know its size.
int terminal_rows(FILE *stream);
