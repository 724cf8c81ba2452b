// Creation of the report file.
#pragma once

#include "host/file_id.h"
#include "host/out_stream.h"

// Creates name for binary writing and returns its stream, or null. With
// exclusive set the file must not exist yet, so nothing planted under that
// name is followed or overwritten; otherwise an existing file is truncated.
// Fills id with the file's identity, which the scan passes over.
out_stream_t *report_file_create(const char *name, bool exclusive, file_id_t *id);
