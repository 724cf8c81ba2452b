// The program's output streams: standard output and standard error as this
// host's text streams, the report file's stream, and the one procedure
// through which every text of the program is written to any of them.
#pragma once

#include <cstdio>

// Replaces stdout and stderr by streams over descriptors 1 and 2 whose writes
// are retried when a signal interrupts them or when only part is taken, so
// that nothing is lost; standard output keeps a buffer of 64 KiB, standard
// error none. The new streams have no descriptor of their own (fileno gives
// -1): terminal tests look at descriptors 1 and 2 themselves.
void out_stream_setup();

// A stream for binary writing over fd, with the same retrying writes and a
// buffer of 64 KiB; fclose closes fd. Returns null when it cannot be made.
FILE *out_stream_open(int fd);

// Writes a text of the program to out, as printf does. The texts end their
// lines with LF CR, the stored format of the report file; standard output
// and standard error get LF alone for each LF CR of format. What the
// arguments hold (names, macro bytes) is never changed.
__attribute__((format(printf, 2, 3))) void out_printf(FILE *out, const char *format, ...);

// Writes the text of the program to out, as fputs does, with the same line
// ends as out_printf.
void out_puts(const char *text, FILE *out);

// Flushes standard output; returns 0 when all of it was written, 1 when it
// could not be because its reader had gone (a closed pipe), -1 on any other
// failure.
int out_stream_finish();
