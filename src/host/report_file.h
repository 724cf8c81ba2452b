// The report file: created, or replaced only by a complete report.
#pragma once

#include "host/file_id.h"
#include "host/out_stream.h"

// Opens the report file name for binary writing and returns its stream, or
// null with errno set. With exclusive set the name must not exist yet, so
// nothing planted under it is followed or overwritten; otherwise an
// existing file must be one this user may write.
//
// A regular file (a new one, an existing one, or the target of a symbolic
// link) is not written itself: the report goes to a new hidden file beside
// it, with the old file's permission bits or those the umask gives a new
// one, which report_file_commit puts in its place. Until then the old file is
// untouched, and the name of a report file that did not exist stays free:
// the commit takes it without replacing what may have come under it. The
// old file's set-user-ID and set-group-ID bits are kept only where the new
// file has its owner and group. A device or a FIFO is written directly. An
// existing file in a directory that cannot take a new file (no permission,
// a read-only file system) is held open and left as it is: the report goes
// to a file away from it (in the system's temporary directory, or in
// memory), which report_file_commit copies over it.
//
// Fills id with the identity of the file under the name now, which the scan
// passes over; the new file's name begins with a full stop, so the scan
// hides it too. Until report_file_commit or report_file_discard, a signal
// whose default action ends the program removes the new file first.
out_stream_t *report_file_create(const char *name, bool exclusive, file_id_t *id);

// Ends the report: flushes the stream, makes its bytes durable, closes it
// and renames the new file over the report file's name. Returns 0, or -1
// with errno set when any of these fails; the new file is then removed, and
// the report file stays as it was (a name this run created is removed too).
// A report made away from its file is copied over the old file instead,
// with the ending signals held: room for its whole length reserved first,
// so that a full disk fails before a byte changes, then its bytes, then the
// file cut to their length. A copy that fails puts the old bytes back where
// the old file could be read; only where it could not, or the putting back
// fails too, is the file left a mix of new bytes and old.
int report_file_commit(out_stream_t *out);

// Drops the report of a run that ends before its summary: removes the new
// file, and the report file when this run created it. The stream is left as
// it is (the run ends). Safe in a signal handler; does nothing when there
// is no report under way.
void report_file_discard();
