// The header probe: each file is opened, its header read, its status taken
// and closed again, and the result filled from what was read, by its kind.
#include <cerrno>
#include <cstring>

#include "headers.h"
#include "host/file_read.h"
#include "host/file_status.h"
#include "scan.h"

static int read_head(int dirfd, const char *name, unsigned char *bytes, size_t len, size_t *got,
                     probe_result_t *result);
static void set_values(probe_result_t *result, const picture_values_t &v);

// Reads the first len bytes of name into bytes, and sets the result's size
// and date from the open file.
static int
read_head(int dirfd, const char *name, unsigned char *bytes, size_t len, size_t *got,
          probe_result_t *result)
{
	int fd = file_open_read(dirfd, name);
	if (fd < 0)
		return -1;
	file_status_t st;
	// The name was a regular file when the directory was read; if it has
	// been replaced since by anything else, it is not read now.
	if (file_status(fd, &st) != 0 || !st.regular) {
		file_close(fd);
		return -1;
	}
	// A file shorter than the header is read up to its size and no further,
	// so that finding its end costs no second read. A size of 0 may be a
	// file whose size is not known beforehand: it is read as any other.
	size_t want = len;
	if (st.size > 0 && static_cast<uint64_t>(st.size) < len)
		want = static_cast<size_t>(st.size);
	*got = file_read_head(fd, bytes, want);
	file_close(fd);
	result->filesize = st.size;
	result->mtime = st.mtime;
	return 0;
}

static void
set_values(probe_result_t *result, const picture_values_t &v)
{
	result->Hres = v.width;
	result->Vres = v.height;
	result->Clrs = v.colours;
}

bool
probe_out_of_own_resources(int err)
{
	return err == EMFILE || err == ENFILE || err == ENOMEM;
}

int
probe_picture(int kind, int dirfd, const char *name, probe_result_t *result)
{
	// Zero past what the file holds, whatever the kind's header size: the
	// decoding reads its fields from here alone.
	unsigned char bytes[header_size_most] = {};
	size_t got;
	if (read_head(dirfd, name, bytes, picture_kinds[kind].header_size, &got, result) == -1)
		return -1;
	int signature = -1;
	switch (kind) {
	case 0:
		set_values(result, gif_values(read_gif_header(bytes)));
		signature = check_gif(bytes, got);
		break;
	case 1:
		set_values(result, pcx_values(read_pcx_header(bytes)));
		signature = check_pcx(bytes, got);
		break;
	case 2:
		set_values(result, puz_values(read_puz_header(bytes)));
		signature = check_puz(bytes, got);
		break;
	}
	result->Invalid = signature == 1 ? 0 : 1;
	return 0;
}
