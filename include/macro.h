// The macro report: one line per valid record, shaped by the macro text.
#pragma once

#include "file_node.h"
#include "host/out_stream.h"

// Writes the expansion of the macro text (zero-terminated) for node to out.
void write_node(const file_node_t *node, const char *macro, out_stream_t *out);

// Writes the macro line of every valid record to the report file when report
// is set, else to standard output, releasing every record; the catalogue is
// empty afterwards.
void do_macro_report(out_stream_t *out_fptr);
