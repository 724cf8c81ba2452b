// The program's output streams: standard output and standard error as this
// host's text streams, the report file's stream, and the one procedure
// through which every text of the program is written to any of them. Each
// stream records, when it is made, its descriptor and whether that is a
// terminal, so that nothing above asks which stream is the screen.
#pragma once

#include <cstdio>

struct out_stream_t {
	FILE *fp;       // the buffered stream every write goes through
	int fd;         // the descriptor it writes; -1 for a stream of no descriptor
	bool terminal;  // fd is a terminal: names are masked and rows padded to columns there
	bool text;      // a text stream of this host: each LF CR of a text goes out as LF
	const int *failed = nullptr;  // errno of its first write that failed, 0 while none; null: never asked
};

// Standard output and standard error. Until out_stream_setup they are the C
// library's streams, taken for no terminal.
extern out_stream_t std_out;
extern out_stream_t std_err;

// Makes std_out and std_err streams over descriptors 1 and 2 whose writes are
// retried when a signal interrupts them or when only part is taken, so that
// nothing is lost, and records whether each is a terminal; standard output
// keeps a buffer of 64 KiB, standard error none. The C library's stdout and
// stderr are left as they are.
void out_stream_setup();

// A stream for binary writing over fd, with the same retrying writes and a
// buffer of 64 KiB. Returns null when it cannot be made (fd is then still
// open).
out_stream_t *out_stream_open(int fd);

// Flushes and closes a stream of out_stream_open, and its descriptor;
// returns 0, or -1 with errno set when any write to it or the close failed.
int out_stream_close(out_stream_t *out);

// The errno of the first write to out that failed; 0 while none has.
int out_stream_error(const out_stream_t *out);

// Writes a text of the program to out, as printf does. The texts end their
// lines with LF CR, the stored format of the report file; text streams get
// LF alone for each LF CR of format. What the arguments hold (names, macro
// bytes) is never changed.
__attribute__((format(printf, 2, 3))) void out_printf(out_stream_t *out, const char *format, ...);

// Writes the text of the program to out, as fputs does, with the same line
// ends as out_printf.
void out_puts(const char *text, out_stream_t *out);

// Writes bytes of data (a name, a macro's own bytes) to out unchanged.
void out_data(const char *bytes, size_t len, out_stream_t *out);

// Flushes standard output; returns 0 when all of it was written, 1 when it
// could not be because its reader had gone (a closed pipe), -1 on any other
// failure.
int out_stream_finish();
