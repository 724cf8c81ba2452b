// The header probes: each file is opened, its header read, its status taken
// and closed again, and the record filled from what was read.
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "headers.h"
#include "host/file_read.h"
#include "host/file_status.h"
#include "scan.h"

static int read_head(const char *fname, unsigned char *bytes, size_t len, size_t *got,
                     file_node_t *node);
static void set_values(file_node_t *node, const picture_values_t &v);

// Reads the first len bytes of fname into bytes, zero-filling what the file
// does not hold, and sets the record's size and date from the open file.
static int
read_head(const char *fname, unsigned char *bytes, size_t len, size_t *got, file_node_t *node)
{
	int fd = file_open_read(fname);
	if (fd < 0)
		return -1;
	file_status_t st;
	// The name was a regular file when the directory was read; if it has
	// been replaced since by anything else, it is not read now.
	if (file_status(fd, &st) != 0 || !st.regular) {
		file_close(fd);
		return -1;
	}
	memset(bytes, 0, len);
	// A file shorter than the header is read up to its size and no further,
	// so that finding its end costs no second read. A size of 0 may be a
	// file whose size is not known beforehand: it is read as any other.
	size_t want = len;
	if (st.size > 0 && static_cast<uint64_t>(st.size) < len)
		want = static_cast<size_t>(st.size);
	*got = file_read_head(fd, bytes, want);
	file_close(fd);
	node->filesize = st.size;
	date_text(node->filedate, sizeof node->filedate, st.date.month, st.date.day, st.date.year);
	return 0;
}

static void
set_values(file_node_t *node, const picture_values_t &v)
{
	node->Hres = v.width;
	node->Vres = v.height;
	node->Clrs = v.colours;
	snprintf(node->resolution, sizeof node->resolution, "%" PRId32 "x%" PRId32 "x%" PRIu64,
	         v.width, v.height, v.colours);
}

int
get_gif_header(const char *fname, file_node_t *node)
{
	unsigned char bytes[gif_header_size];
	size_t got;
	if (read_head(fname, bytes, sizeof bytes, &got, node) == -1)
		return -1;
	set_values(node, gif_values(read_gif_header(bytes)));
	node->Invalid = check_gif(bytes, got) == 1 ? 0 : 1;
	return 0;
}

int
get_pcx_header(const char *fname, file_node_t *node)
{
	unsigned char bytes[pcx_header_size];
	size_t got;
	if (read_head(fname, bytes, sizeof bytes, &got, node) == -1)
		return -1;
	set_values(node, pcx_values(read_pcx_header(bytes)));
	node->Invalid = check_pcx(bytes, got) == 1 ? 0 : 1;
	return 0;
}

int
get_puz_header(const char *fname, file_node_t *node)
{
	unsigned char bytes[puz_header_size];
	size_t got;
	if (read_head(fname, bytes, sizeof bytes, &got, node) == -1)
		return -1;
	set_values(node, puz_values(read_puz_header(bytes)));
	node->Invalid = check_puz(bytes, got) == 1 ? 0 : 1;
	return 0;
}
