// What the program needs to know of the terminal.
#pragma once

#include <cstdio>

// True when the stream is a terminal.
bool terminal_is(FILE *stream);
