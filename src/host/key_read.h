// Keys and lines from standard input: one key without echo, the answer to a
// question, and a typed line.
#pragma once

#include <cstddef>
#include <string>

// Flushes standard output, then reads one byte from standard input through
// its stream, so that a line read later loses nothing typed ahead. On a
// terminal, echo and line mode are off for the read only, and are restored
// too if a signal ends or stops the program meanwhile. Returns the byte, or
// EOF at end of input or when the terminal's end-of-input key is typed.
int key_read();

// As key_read, with question written to standard error (its LF CR as LF)
// once echo is off and standard output is flushed, so that a key typed the
// moment the question shows is not echoed after it.
int key_read_answer(const char *question);

// Reads one line from standard input through the same stream as key_read,
// as the terminal's line mode gives it, going on when a signal interrupts
// the read. Leaves in line the bytes before its LF, at most keep of them
// (the rest of a longer line is read and dropped). Returns 0, or -1 when
// the input ends before a byte of it.
int key_read_line(std::string *line, size_t keep);
