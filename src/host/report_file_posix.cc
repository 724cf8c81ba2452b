// The report file through open, so that creation can be exclusive and the
// file's identity is known, and its replacement: a new file beside the old
// one, renamed over it once the report is whole, and removed on every way
// out of the run before that; or, where the directory takes no new file, a
// new file away from it, copied over the old one once the report is whole.
#include "host/report_file.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "host/ending_signals.h"
#include "host/out_stream.h"

// The report under way. The paths are plain buffers, so that a signal
// handler can remove the files without touching the heap.
static char temp_path[PATH_MAX];   // the new file; "" when the report is written directly
static char final_path[PATH_MAX];  // the name the new file takes: the report name or its link's target
static char made_path[PATH_MAX];   // the report file this run created; "" when it existed
static file_id_t made_id;          // the identity of that file, so that nothing else is removed
static bool take_name;             // the name was free: the rename takes it, replacing nothing
static int place_fd = -1;          // the old file, written in place at the commit; -1 when renamed over
static bool place_readable;        // place_fd may be read: its bytes can be kept to put back
static volatile sig_atomic_t copying = 0;  // the copy over the old file is under way
static volatile sig_atomic_t held_signal = 0;  // an ending signal that came during the copy
static char copy_buffer[65536];

static file_id_t id_of(const struct stat *st);
static int above_standard(int fd);
static bool is_standard_stream(const struct stat *st);
static int make_temp(const char *final, int mode);
static int keep_mode(int fd, const struct stat *old);
static int new_file_mode();
static int rename_no_replace(const char *from, const char *to);
static int make_away();
static int make_for_free_name(const char *name, file_id_t *id);
static int make_for_taken_name(const char *name, file_id_t *id);
static int make_away_from(const char *final);
static int copy_bytes(int from, off_t from_at, int to, off_t to_at, off_t len);
static int reserve(int fd, off_t len, off_t old_len);
static int copy_in_place(int from);
static void on_ending_signal(int sig);
static void fail(int fd, int err);

// The identity of the file whose status is st.
static file_id_t
id_of(const struct stat *st)
{
	return {static_cast<uint64_t>(st->st_dev), static_cast<uint64_t>(st->st_ino)};
}

// A standard stream that was closed when the run began leaves its
// descriptor free; were the report to take it, what goes to the screen or
// to standard error would land in the report. Returns the descriptor to
// use, or -1 (fd closed).
static int
above_standard(int fd)
{
	if (fd > STDERR_FILENO)
		return fd;
	int high = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
	int err = errno;
	close(fd);
	errno = err;
	return high;
}

// Whether st is the file standard output or standard error writes.
static bool
is_standard_stream(const struct stat *st)
{
	for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
		struct stat std_st;
		if (fstat(fd, &std_st) == 0 && same_file(id_of(&std_st), id_of(st)))
			return true;
	}
	return false;
}

// Creates the new file in the directory of final, exclusively, with mode as
// its permission bits; leaves its name in temp_path. Returns its
// descriptor, or -1 with errno set. From here on the ending signals are
// caught, so that they remove the file; they are held while it is made, so
// that one finds it named in temp_path or not made at all, and never a name
// another's file had first.
static int
make_temp(const char *final, int mode)
{
	sigset_t mask;
	ending_signals_hold(&mask);
	ending_signals_catch(on_ending_signal);
	const char *slash = strrchr(final, '/');
	size_t dir_len = slash == nullptr ? 0 : static_cast<size_t>(slash - final) + 1;
	char name[PATH_MAX];
	int fd = -1, err = EEXIST;
	for (unsigned attempt = 0; attempt < 100; attempt++) {
		int n = snprintf(name, sizeof name, "%.*s.piclog-%ld-%u", static_cast<int>(dir_len), final,
		                 static_cast<long>(getpid()), attempt);
		if (n < 0 || static_cast<size_t>(n) >= sizeof name) {
			err = ENAMETOOLONG;
			break;
		}
		fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0600);
		if (fd < 0 && errno == EEXIST)
			continue;
		err = errno;
		if (fd >= 0)
			strcpy(temp_path, name);
		break;
	}
	if (fd >= 0) {
		// The umask does not narrow what fchmod gives.
		fd = above_standard(fd);
		if (fd < 0 || fchmod(fd, static_cast<mode_t>(mode)) != 0) {
			err = errno;
			if (fd >= 0)
				close(fd);
			unlink(temp_path);
			temp_path[0] = '\0';
			fd = -1;
		}
	}
	ending_signals_release(&mask);
	if (fd < 0)
		errno = err;
	return fd;
}

// Gives the new file open on fd the old file's mode bits whole; the
// set-user-ID and set-group-ID bits only where the new file's owner and
// group are the old one's, as they would grant another's rights. Returns 0,
// or -1 with errno set.
static int
keep_mode(int fd, const struct stat *old)
{
	struct stat now;
	if (fstat(fd, &now) != 0)
		return -1;
	mode_t mode = old->st_mode & 07777;
	if (now.st_uid != old->st_uid)
		mode &= ~static_cast<mode_t>(S_ISUID);
	if (now.st_gid != old->st_gid)
		mode &= ~static_cast<mode_t>(S_ISGID);
	return fchmod(fd, mode);
}

// The permission bits the umask gives a new file.
static int
new_file_mode()
{
	mode_t mask = umask(022);
	umask(mask);
	return static_cast<int>(0666 & ~mask);
}

// Renames from to to unless something is there by then; -1 with EEXIST if
// it is. Where the file system has no such rename, a second link takes the
// name, which fails as well on anything under it, and the first one goes.
static int
rename_no_replace(const char *from, const char *to)
{
	if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
		return 0;
	if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
		return -1;
	if (link(from, to) != 0)
		return -1;
	unlink(from);
	return 0;
}

// A file for the new report away from the report's directory: one with no
// name in the system's temporary directory ($TMPDIR, else /tmp), so that
// nothing is left there whatever ends the run; where none can be made
// there, one in memory. Returns its descriptor, open to read and write, or
// -1 with errno set.
static int
make_away()
{
	const char *dir = getenv("TMPDIR");
	if (dir == nullptr || dir[0] == '\0')
		dir = "/tmp";
	int fd = open(dir, O_RDWR | O_TMPFILE | O_CLOEXEC, 0600);
	if (fd < 0) {
		// A file system without unnamed files: a name, dropped at once.
		char path[PATH_MAX];
		int n = snprintf(path, sizeof path, "%s/piclog-XXXXXX", dir);
		if (n > 0 && static_cast<size_t>(n) < sizeof path)
			fd = mkostemp(path, O_CLOEXEC);
		if (fd >= 0 && unlink(path) != 0) {
			close(fd);
			fd = -1;
		}
	}
	if (fd < 0)
		fd = memfd_create("piclog-report", MFD_CLOEXEC);
	if (fd < 0)
		return -1;
	return above_standard(fd);
}

// Copies len bytes of from at from_at to to at to_at. Returns 0, or the
// errno of the read or write that failed (EIO where from ends early).
static int
copy_bytes(int from, off_t from_at, int to, off_t to_at, off_t len)
{
	if (lseek(from, from_at, SEEK_SET) < 0 || lseek(to, to_at, SEEK_SET) < 0)
		return errno;
	while (len > 0) {
		size_t want = len < static_cast<off_t>(sizeof copy_buffer) ? static_cast<size_t>(len)
		                                                           : sizeof copy_buffer;
		ssize_t got = read(from, copy_buffer, want);
		if (got < 0 && errno == EINTR)
			continue;
		if (got <= 0)
			return got < 0 ? errno : EIO;
		for (ssize_t done = 0; done < got;) {
			ssize_t n = write(to, copy_buffer + done, static_cast<size_t>(got - done));
			if (n < 0 && errno == EINTR)
				continue;
			if (n <= 0)
				return n < 0 ? errno : EIO;
			done += n;
		}
		len -= got;
	}
	return 0;
}

// Reserves room for len bytes in the file open on fd, which holds old_len,
// so that the copy cannot run out of it. Room past the end is reserved
// without changing the file's length where the file system can; where it
// cannot, the file grows (its old bytes unchanged) and is cut back should
// that fail. Returns 0 or the errno.
static int
reserve(int fd, off_t len, off_t old_len)
{
	if (len <= 0 || fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, len) == 0)
		return 0;
	if (errno != EOPNOTSUPP && errno != ENOSYS)
		return errno;
	// The length put back is the one thing to do should this fail: the
	// failure said is the reservation's either way.
	int err = posix_fallocate(fd, 0, len);
	if (err != 0 && len > old_len && ftruncate(fd, old_len) != 0)
		return err;
	return err;
}

// Copies the whole new report, open on from, over the old file: its old
// bytes first kept after the new ones in from (where they may be read),
// then room for the new length reserved, the new bytes written and the file
// cut to their length. Nothing of the old file changes before the copy; a
// copy that fails puts the old bytes back. Returns 0 or the errno.
static int
copy_in_place(int from)
{
	struct stat new_st, old_st;
	if (fstat(from, &new_st) != 0 || fstat(place_fd, &old_st) != 0)
		return errno;
	off_t len = new_st.st_size, old_len = old_st.st_size;
	int err = place_readable ? copy_bytes(place_fd, 0, from, len, old_len) : 0;
	if (err == 0)
		err = reserve(place_fd, len, old_len);
	if (err != 0)
		return err;
	err = copy_bytes(from, 0, place_fd, 0, len);
	if (err == 0 && ftruncate(place_fd, len) != 0)
		err = errno;
	if (err == 0 && fsync(place_fd) != 0)
		err = errno;
	// The copy's failure is the one said, whether the old bytes go back or not.
	if (err != 0 && place_readable && copy_bytes(from, len, place_fd, 0, old_len) == 0 &&
	    ftruncate(place_fd, old_len) != 0)
		return err;
	return err;
}

static void
on_ending_signal(int sig)
{
	// The copy over the old file is not cut short: it ends, whole or put
	// back, and the signal is raised again after it.
	if (copying) {
		held_signal = sig;
		if (copying)
			return;
	}
	report_file_discard();
	ending_signals_end(sig);
}

// Gives up a report that could not be set up: closes fd (when not -1),
// removes what this run made, and leaves err in errno.
static void
fail(int fd, int err)
{
	if (fd >= 0)
		close(fd);
	report_file_discard();
	ending_signals_restore(on_ending_signal);
	errno = err;
}

out_stream_t *
report_file_create(const char *name, bool exclusive, file_id_t *id)
{
	temp_path[0] = made_path[0] = '\0';
	take_name = false;
	place_fd = -1;
	// A name under which nothing is is taken by the rename of the whole
	// report alone: until then nothing stands under it, so a run that is
	// killed leaves nothing there, and a file that appears meanwhile is not
	// replaced.
	struct stat name_st;
	if (name[0] == '\0') {
		errno = ENOENT;  // no name, and no directory to make a file in
		return nullptr;
	}
	int out_fd;
	if (lstat(name, &name_st) != 0) {
		if (errno != ENOENT)
			return nullptr;
		out_fd = make_for_free_name(name, id);
	} else if (exclusive) {
		errno = EEXIST;
		return nullptr;
	} else {
		out_fd = make_for_taken_name(name, id);
	}
	if (out_fd < 0)
		return nullptr;
	out_stream_t *out = out_stream_open(out_fd);
	if (out == nullptr)
		fail(out_fd, errno != 0 ? errno : ENOMEM);
	return out;
}

// The new report's file for a name under which nothing is: a hidden file
// beside it, which takes the name when the report is whole. Returns its
// descriptor, or -1 with errno set.
static int
make_for_free_name(const char *name, file_id_t *id)
{
	if (strlen(name) >= sizeof final_path) {
		errno = ENAMETOOLONG;
		return -1;
	}
	strcpy(final_path, name);
	int out_fd = make_temp(final_path, new_file_mode());
	struct stat st;
	if (out_fd < 0 || fstat(out_fd, &st) != 0) {
		fail(out_fd, errno);
		return -1;
	}
	*id = id_of(&st);
	take_name = true;
	return out_fd;
}

// The new report's file for a name that leads to something: the stream
// itself for a device, a FIFO or a standard stream's own file; for a
// regular file, a hidden file beside the one the name leads to, or, where
// that directory takes no new file, one made away from it. Returns its
// descriptor, or -1 with errno set.
static int
make_for_taken_name(const char *name, file_id_t *id)
{
	// O_NONBLOCK keeps an existing FIFO with no reader from hanging the run;
	// it is cleared once the file is open. An existing file is not
	// truncated: this open only shows that it may be written.
	struct stat st;
	bool existed = stat(name, &st) == 0;
	int fd = open(name, O_WRONLY | O_CREAT | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0666);
	if (fd < 0)
		return -1;
	fd = above_standard(fd);
	if (fd < 0 || fstat(fd, &st) != 0 || fcntl(fd, F_SETFL, 0) != 0) {
		int err = errno;
		if (fd >= 0)
			close(fd);
		errno = err;
		return -1;
	}
	*id = id_of(&st);
	if (S_ISREG(st.st_mode) && is_standard_stream(&st)) {
		// /dev/stdout or /dev/stderr, where that is a file: the stream
		// itself is written, as a device is, truncated as it always was.
		if (ftruncate(fd, 0) != 0) {
			fail(fd, errno);
			return -1;
		}
		return fd;
	}
	if (!S_ISREG(st.st_mode))
		return fd;
	// The new file goes beside the file the name leads to, so that the
	// rename replaces that file and a symbolic link stays a link. A name
	// whose kind cannot be told is not replaced: were it a link, the rename
	// would put a file in its place.
	struct stat link_st;
	const char *final = name;
	char resolved[PATH_MAX];
	if (lstat(name, &link_st) != 0) {
		fail(fd, errno);
		return -1;
	}
	if (S_ISLNK(link_st.st_mode)) {
		if (realpath(name, resolved) == nullptr) {
			fail(fd, errno);
			return -1;
		}
		final = resolved;
	}
	if (strlen(final) >= sizeof final_path) {
		fail(fd, ENAMETOOLONG);
		return -1;
	}
	strcpy(final_path, final);
	if (!existed) {
		strcpy(made_path, final_path);
		made_id = *id;
	}
	// The old file's descriptor is of no more use: a run with few
	// descriptors to spare needs one for the report alone.
	close(fd);
	int out_fd = make_temp(final_path, static_cast<int>(st.st_mode & 0777));
	if (out_fd >= 0 && keep_mode(out_fd, &st) != 0) {
		fail(out_fd, errno);
		return -1;
	}
	if (out_fd < 0 && existed && (errno == EACCES || errno == EPERM || errno == EROFS))
		return make_away_from(final_path);
	if (out_fd < 0)
		fail(-1, errno);
	return out_fd;
}

// A directory that takes no new file: the report is made away from it and
// copied over the old file, final, once whole. The old file is held open,
// not truncated, until then; read too where it may be, so that a copy that
// fails can put it back. Returns the new report's descriptor, or -1 with
// errno set.
static int
make_away_from(const char *final)
{
	int place = open(final, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
	bool readable = place >= 0;
	if (place < 0 && errno == EACCES)
		place = open(final, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
	if (place >= 0)
		place = above_standard(place);
	if (place < 0 || fcntl(place, F_SETFL, 0) != 0) {
		fail(place, errno);
		return -1;
	}
	int out_fd = make_away();
	if (out_fd < 0) {
		fail(place, errno);
		return -1;
	}
	place_fd = place;
	place_readable = readable;
	return out_fd;
}

int
report_file_commit(out_stream_t *out)
{
	int err = 0;
	if (fflush(out->fp) != 0 || ferror(out->fp))
		err = out_stream_error(out) != 0 ? out_stream_error(out) : EIO;
	// The bytes reach the disk before the name does, so that a crash
	// leaves the old report or the whole new one, never an empty file.
	if (err == 0 && temp_path[0] != '\0') {
		int r;
		while ((r = fsync(out->fd)) != 0 && errno == EINTR)
			;
		if (r != 0)
			err = errno;
	}
	if (err == 0 && place_fd >= 0) {
		// Held in this thread; one that another thread takes waits in
		// the handler's hands.
		sigset_t mask;
		ending_signals_hold(&mask);
		held_signal = 0;
		copying = 1;
		err = copy_in_place(out->fd);
		copying = 0;
		ending_signals_release(&mask);
		if (held_signal != 0)
			raise(held_signal);
	}
	// Once copied, the report is in place: the new file's close is no
	// part of it.
	if (out_stream_close(out) != 0 && err == 0 && place_fd < 0)
		err = errno;
	if (place_fd >= 0 && close(place_fd) != 0 && err == 0)
		err = errno;
	place_fd = -1;
	if (err == 0 && temp_path[0] != '\0' &&
	    (take_name ? rename_no_replace(temp_path, final_path) : rename(temp_path, final_path)) != 0)
		err = errno;
	if (err == 0) {
		temp_path[0] = made_path[0] = '\0';
	} else {
		report_file_discard();
	}
	ending_signals_restore(on_ending_signal);
	if (err == 0)
		return 0;
	errno = err;
	return -1;
}

void
report_file_discard()
{
	int err = errno;
	if (temp_path[0] != '\0')
		unlink(temp_path);
	temp_path[0] = '\0';
	struct stat st;
	if (made_path[0] != '\0' && lstat(made_path, &st) == 0 && same_file(id_of(&st), made_id))
		unlink(made_path);
	made_path[0] = '\0';
	// The old file written in place is untouched until the commit: it is
	// only let go.
	if (place_fd >= 0)
		close(place_fd);
	place_fd = -1;
	errno = err;
}
