// One key from standard input, without echo.
#pragma once

// Flushes standard output, then reads one byte from standard input through
// its stream, so that a line read later loses nothing typed ahead. On a
// terminal, echo and line mode are off for the read only, and are restored
// too if a signal ends or stops the program meanwhile. Returns the byte, or
// EOF at end of input or when the terminal's end-of-input key is typed.
int key_read();
