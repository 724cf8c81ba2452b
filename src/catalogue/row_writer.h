// The rows of a long listing, made side by side and written in order.
#pragma once

#include <string>
#include <vector>

#include "file_node.h"
#include "host/out_stream.h"

// Writes to out the rows of the records linked from first (plain_row's),
// in their order, and releases each record once its row is made. stretches
// are the first records of the list's stretches, in order, the first
// record first (take_catalogue). The rows are made a stretch to a thread,
// side by side, while this one writes the stretches made, in order: a few
// stretches ahead at most, so that the rows waiting cost little memory
// however long the list. With checked, the run ends at the first write to
// out that fails (the report file).
void write_rows(file_node_t *first, const std::vector<file_node_t *> &stretches, out_stream_t *out,
                bool checked);
