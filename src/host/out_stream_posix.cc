// Output streams on POSIX: stdio streams over a write that goes on until all
// is written, and the line end of this host's text streams.
#include "host/out_stream.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <string>

namespace {

// What a stream writes to, and how its first failure ended.
struct out_cookie_t {
	int fd;                 // the descriptor written
	bool owns_fd;           // fclose closes fd
	int failed_errno = 0;   // errno of the first write that failed; 0 while none has
};

}  // namespace

static out_cookie_t stdout_cookie = {STDOUT_FILENO, false};
static out_cookie_t stderr_cookie = {STDERR_FILENO, false};

out_stream_t std_out = {stdout, STDOUT_FILENO, false, true, &stdout_cookie.failed_errno};
out_stream_t std_err = {stderr, STDERR_FILENO, false, true, &stderr_cookie.failed_errno};

static ssize_t write_all(void *cookie, const char *buf, size_t size);
static int close_cookie(void *cookie);
static FILE *open_cookie(out_cookie_t *c);
// The text it returns is text's own format, its line ends changed.
static const char *text_line_ends(const char *text, char *buf, size_t size, std::string *spill)
	__attribute__((format_arg(1)));

// A write cut short by a signal, or one that takes only part of the bytes
// (a pipe, a terminal), is simply continued: stdio would drop the rest of
// its buffer. A descriptor that came non-blocking (its open file shared with
// whoever set that) is waited on until it takes more, as a blocking one would
// be.
static ssize_t
write_all(void *cookie, const char *buf, size_t size)
{
	out_cookie_t *c = static_cast<out_cookie_t *>(cookie);
	size_t done = 0;
	while (done < size) {
		ssize_t n = write(c->fd, buf + done, size - done);
		if (n < 0 && errno == EINTR)
			continue;
		if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
			struct pollfd p = {c->fd, POLLOUT, 0};
			if (poll(&p, 1, -1) >= 0 || errno == EINTR)
				continue;
		}
		if (n <= 0) {
			if (c->failed_errno == 0)
				c->failed_errno = n < 0 ? errno : EIO;
			return -1;
		}
		done += static_cast<size_t>(n);
	}
	return static_cast<ssize_t>(size);
}

static int
close_cookie(void *cookie)
{
	out_cookie_t *c = static_cast<out_cookie_t *>(cookie);
	int result = 0;
	if (c->owns_fd) {
		// On Linux the descriptor is gone even when close reports EINTR:
		// it is never closed twice.
		if (close(c->fd) != 0 && errno != EINTR)
			result = -1;
		delete c;
	}
	return result;
}

static FILE *
open_cookie(out_cookie_t *c)
{
	cookie_io_functions_t io = {};
	io.write = write_all;
	io.close = close_cookie;
	return fopencookie(c, "wb", io);
}

void
out_stream_setup()
{
	static char out_buffer[1 << 16];
	std_out.terminal = isatty(STDOUT_FILENO) == 1;
	std_err.terminal = isatty(STDERR_FILENO) == 1;
	FILE *out = open_cookie(&stdout_cookie);
	FILE *err = open_cookie(&stderr_cookie);
	// Without memory for the streams the plain ones serve.
	if (out != nullptr) {
		setvbuf(out, out_buffer, _IOFBF, sizeof out_buffer);
		std_out.fp = out;
	}
	if (err != nullptr) {
		setvbuf(err, nullptr, _IONBF, 0);
		std_err.fp = err;
	}
}

out_stream_t *
out_stream_open(int fd)
{
	out_cookie_t *c = new out_cookie_t{fd, true};
	FILE *fp = open_cookie(c);
	if (fp == nullptr) {
		c->owns_fd = false;
		delete c;
		return nullptr;
	}
	// A run opens one report file, so one buffer serves.
	static char buffer[1 << 16];
	setvbuf(fp, buffer, _IOFBF, sizeof buffer);
	return new out_stream_t{fp, fd, isatty(fd) == 1, false, &c->failed_errno};
}

int
out_stream_close(out_stream_t *out)
{
	// The cookie goes with the stream: its errno is taken before.
	int err = 0;
	if (fflush(out->fp) != 0 || ferror(out->fp))
		err = out_stream_error(out) != 0 ? out_stream_error(out) : EIO;
	if (fclose(out->fp) != 0 && err == 0)
		err = errno != 0 ? errno : EIO;
	delete out;
	if (err == 0)
		return 0;
	errno = err;
	return -1;
}

int
out_stream_error(const out_stream_t *out)
{
	return out->failed == nullptr ? 0 : *out->failed;
}

// Copies text into buf (room for size bytes) with each LF CR made LF alone;
// returns buf, or a copy in spill when buf is too small.
static const char *
text_line_ends(const char *text, char *buf, size_t size, std::string *spill)
{
	size_t len = strlen(text);
	char *to = buf;
	if (len >= size) {
		spill->resize(len + 1);
		to = spill->data();
	}
	size_t n = 0;
	for (size_t i = 0; i < len; i++) {
		if (text[i] == '\r' && i > 0 && text[i - 1] == '\n')
			continue;
		to[n++] = text[i];
	}
	to[n] = '\0';
	return to;
}

void
out_printf(out_stream_t *out, const char *format, ...)
{
	va_list ap;
	va_start(ap, format);
	if (out->text) {
		char buf[512];
		std::string spill;
		vfprintf(out->fp, text_line_ends(format, buf, sizeof buf, &spill), ap);
	} else {
		vfprintf(out->fp, format, ap);
	}
	va_end(ap);
}

void
out_puts(const char *text, out_stream_t *out)
{
	if (out->text) {
		char buf[512];
		std::string spill;
		fputs(text_line_ends(text, buf, sizeof buf, &spill), out->fp);
	} else {
		fputs(text, out->fp);
	}
}

void
out_data(const char *bytes, size_t len, out_stream_t *out)
{
	fwrite(bytes, 1, len, out->fp);
}

int
out_stream_finish()
{
	if (fflush(std_out.fp) == 0 && !ferror(std_out.fp))
		return 0;
	return stdout_cookie.failed_errno == EPIPE ? 1 : -1;
}
