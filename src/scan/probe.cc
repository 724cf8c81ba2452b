// The header probe: each file is opened, its header read, its status taken
// and closed again, and the result filled from what was read, by its kind.
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "host/file_read.h"
#include "host/file_status.h"
#include "scan.h"
#include "scan/headers.h"

static void set_values(probe_result_t *result, const picture_values_t &v);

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
	// Zero past what the file holds, whatever the kind's header size: the
	// classic kinds decode their fields from here alone. A file shorter than
	// the header is read up to its size and no further, so that finding its
	// end costs no second read. A size of 0 may be a file whose size is not
	// known beforehand: it is read as any other.
	unsigned char bytes[header_size_most] = {};
	size_t want = picture_kinds[kind].header_size;
	if (st.size > 0 && static_cast<uint64_t>(st.size) < want)
		want = static_cast<size_t>(st.size);
	picture_bytes_t pic;
	pic.head = bytes;
	pic.head_len = file_read_head(fd, bytes, want, picture_kinds[kind].cold_reach);
	pic.size = std::max<uint64_t>(st.size > 0 ? static_cast<uint64_t>(st.size) : 0, pic.head_len);
	pic.fd = fd;
	picture_values_t values = {};
	int signature = picture_kinds[kind].decode(&pic, &values);
	file_close(fd);
	result->filesize = st.size;
	result->mtime = st.mtime;
	set_values(result, values);
	result->Invalid = signature == 1 ? 0 : 1;
	return 0;
}
