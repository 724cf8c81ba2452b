// Reading the first bytes of a picture file, and the line of a macro file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Opens name, relative to the directory open on dirfd, for reading; returns
// a descriptor, or -1. Opening never blocks, even when name has meanwhile
// become a FIFO.
int file_open_read(int dirfd, const char *name);

// Reads up to len bytes from the start of fd into buf, wherever fd stands;
// returns how many arrived. With a reach beyond len, a head that is not in
// the page cache is read with the data of the file's first reach bytes
// asked of the disk beside it, holes left out: so a read further in, up to
// reach, finds its bytes there instead of waiting on the disk a second time.
// A head in the page cache asks for nothing more.
size_t file_read_head(int fd, unsigned char *buf, size_t len, uint64_t reach);

// Reads up to len bytes at offset of fd into buf, wherever fd stands;
// returns how many arrived.
size_t file_read_at(int fd, uint64_t offset, unsigned char *buf, size_t len);

void file_close(int fd);

// Opens name as a stream for reading, or returns null. The open never
// blocks: a FIFO without a writer reads as empty.
FILE *file_open_stream(const char *name);

// Reads the first line of fp into line, as fgets does: at most size - 1
// bytes, up to and with the first LF, then a terminating zero; a read that
// a signal interrupts goes on. Returns 1 when a byte was read, 0 at once at
// the end of the file, -1 when reading fails.
int file_read_line(FILE *fp, char *line, size_t size);
