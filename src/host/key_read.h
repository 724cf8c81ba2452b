// Keys and lines from standard input: one key without echo, the answer to a
// question, and a typed line. Each takes from standard input the bytes of
// its key, or of its line and the line end, and no more: a terminal or a
// pipe is read a byte at a time, and input that can seek is read ahead and
// sought back to the end of what was used before the read returns. So keys
// typed ahead stay for whoever reads next (the shell after the run), and the
// answers of several runs can come from one file. A read error ends the
// input for the rest of the run.
#pragma once

#include <cstddef>
#include <string>

// Flushes standard output, then reads one key from standard input: one
// UTF-8 character, one escape sequence as a function or cursor key sends it,
// a key with Alt held (ESC and the key), or Esc alone when nothing follows it
// within a short time. On a terminal, echo and line mode are off for the
// read only, and are restored too if a signal ends or stops the program
// meanwhile. Returns the key's first byte, so a letter is itself, or EOF at
// end of input or when the terminal's end-of-input key is typed.
//
// A prompt written by the reads below is written again when the program is
// stopped (Ctrl-Z) and resumed during the read, for the stop gave the screen
// to the shell.
int key_read();

// As key_read, with question written to standard error (its LF CR as LF)
// once echo is off and standard output is flushed, so that a key typed the
// moment the question shows is not echoed after it. Keys whose first byte is
// not in answers are no answer: they are passed over, without echo, until
// one is. Returns that byte, or EOF.
int key_read_answer(const char *question, const char *answers);

// The pause of a screen: writes prompt to standard output once echo is off
// and waits for one key, as key_read does, from the terminal that shows the
// listing: standard input when it is a terminal, else the controlling
// terminal. Returns the key's first byte or EOF; -2 at once, with nothing
// written, when there is no terminal to read.
int key_read_pause(const char *prompt);

// Writes prompt (when not null) to standard error, as key_read_answer writes
// its question, and reads one line from standard input, as the terminal's
// line mode gives it, going on when a signal interrupts the read. Leaves in
// line the bytes before its LF, at most keep of them (the rest of a longer
// line is read and dropped). Returns 0, or -1 when the input ends before a
// byte of it.
int key_read_line(const char *prompt, std::string *line, size_t keep);

// The length of the first key in bytes[0] to bytes[n - 1], by the rules of
// key_read. When the bytes begin a key that is not whole yet, returns 0 if
// more may follow (whole false), or else the bytes there are as one key.
// Returns 0 when n is 0.
size_t key_read_length(const unsigned char *bytes, size_t n, bool whole);
