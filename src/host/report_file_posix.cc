// The report file through open, so that creation can be exclusive and the
// file's identity is known.
#include "host/report_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/out_stream.h"

out_stream_t *
report_file_create(const char *name, bool exclusive, file_id_t *id)
{
	// O_NONBLOCK keeps an existing FIFO with no reader from hanging the run;
	// it is cleared once the file is open.
	int flags = O_WRONLY | O_CREAT | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
	flags |= exclusive ? O_EXCL : O_TRUNC;
	int fd = open(name, flags, 0666);
	if (fd < 0)
		return nullptr;
	// A standard stream that was closed when the run began leaves its
	// descriptor free; were the report to take it, what goes to the screen
	// or to standard error would land in the report.
	if (fd <= STDERR_FILENO) {
		int high = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
		close(fd);
		if (high < 0)
			return nullptr;
		fd = high;
	}
	struct stat st;
	if (fstat(fd, &st) != 0 || fcntl(fd, F_SETFL, 0) != 0) {
		close(fd);
		return nullptr;
	}
	id->dev = st.st_dev;
	id->ino = st.st_ino;
	// Its writes go on when a signal interrupts them.
	out_stream_t *out = out_stream_open(fd);
	if (out == nullptr) {
		close(fd);
		return nullptr;
	}
	return out;
}
