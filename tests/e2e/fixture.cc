// The end-to-end fixture: temporary directories, picture bytes and runs.
#include "fixture.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

// Makes picture files from header fields, spells out the text a run is expected to print, and runs
// the program in a child process with its three standard streams on pipes. SetUp creates the
// directory that a test fills through write_file and TearDown removes it, so paths are valid only
// between the two. run_piclog forks, the child goes into exec_piclog and does not come back, and
// the parent feeds input and gathers output until both output pipes close or the deadline passes.
static std::string le16(unsigned v);

// Low byte first, whatever the host's byte order: 320 is 0x0140 and gives 0x40, 0x01. Bits above
// the sixteenth are dropped.
static std::string
le16(unsigned v)
{
	return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}

const std::string banner =
	"\n\r         PICLOG    -    Imagelister   -    Version 1.3  -  5-11-91"
	"\n\r         Catalogues the GIF, PCX and PUZ pictures of a directory"
	"\n\r         Free software; report problems to the piclog maintainers"
	"\n\r";

// Built from banner when the program starts, so banner has to stay defined above it in this file.
const std::string heading = banner +
	"\n\r         Filename        Resolution       File Date      Size      "
	"\n\r        -----------------------------------------------------------"
	"\n\r";

const std::string no_pictures_body = built_style == 1 ? "\n\n\n" : "";
const std::string no_pictures_message =
	built_style == 1 ? "\n\t No Graphics Files found " : "\n\r\t No Graphics Files found ";

std::string
as_stdout(const std::string &report_text)
{
	std::string text;
	// Looks back in the source text, not in the result, so only the first CR after a LF goes: LF
	// CR CR becomes LF CR.
	for (size_t i = 0; i < report_text.size(); i++)
		if (!(report_text[i] == '\r' && i > 0 && report_text[i - 1] == '\n'))
			text += report_text[i];
	return text;
}

std::string
summary(long gif, long pcx, long puz)
{
	return "\n\n\tFiles processed: Gif= " + std::to_string(gif) + ", Pcx= " + std::to_string(pcx) +
	       ", Puz= " + std::to_string(puz) + "\n\r\n\r";
}

std::string
report_summary(long gif, long pcx, long puz, const std::string &name)
{
	return "\n\n\r\tFiles processed: Gif= " + std::to_string(gif) + ", Pcx= " +
	       std::to_string(pcx) + ", Puz= " + std::to_string(puz) + ",  Report File = " + name +
	       "\n\r\n\r";
}

std::string
gif_bytes(unsigned width, unsigned height, unsigned packed)
{
	// 14 bytes in all, which callers subtract when they pad to a wanted size. The explicit length
	// 3 keeps the two NUL bytes, where a plain literal would end at the first.
	return "GIF89a" + le16(width) + le16(height) + static_cast<char>(packed) +
	       std::string("\0\0;", 3);
}

std::string
pcx_bytes(int x1, int y1, int x2, int y2, int bpp, int planes)
{
	std::string h(128, '\0');
	h[0] = 10;
	h[1] = 5;
	h[2] = 1;
	h[3] = static_cast<char>(bpp);
	// The mask lets a negative corner through as two's complement: -1 is stored as FF FF.
	h.replace(4, 2, le16(x1 & 0xFFFF));
	h.replace(6, 2, le16(y1 & 0xFFFF));
	h.replace(8, 2, le16(x2 & 0xFFFF));
	h.replace(10, 2, le16(y2 & 0xFFFF));
	h[65] = static_cast<char>(planes);
	// 128 header bytes and 16 of filler make a file of 144 bytes.
	return h + std::string(16, '\x55');
}

std::string
puz_bytes(unsigned width, unsigned height, int bpp, int planes)
{
	std::string h(128, '\0');
	h.replace(0, 3, "PUZ");
	h[3] = static_cast<char>(bpp);
	h.replace(12, 2, le16(width));
	h.replace(14, 2, le16(height));
	h[65] = static_cast<char>(planes);
	return h + std::string(16, '\x55');
}

void
write_file(const std::string &path, const std::string &bytes, int64_t mtime)
{
	{
		std::ofstream f(path, std::ios::binary | std::ios::trunc);
		ASSERT_TRUE(f) << "cannot create " << path;
		f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
	}
	// Set only after the block above has closed the stream, since a later flush would move the
	// modification time again.
	struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
	ASSERT_EQ(0, utimensat(AT_FDCWD, path.c_str(), times, 0)) << path;
}

std::string
read_file(const std::string &path)
{
	std::ifstream f(path, std::ios::binary);
	std::ostringstream s;
	s << f.rdbuf();
	return s.str();
}

bool
file_exists(const std::string &path)
{
	struct stat st;
	// lstat, so that a dangling link still counts as an entry.
	return lstat(path.c_str(), &st) == 0;
}

void
exec_piclog(const std::string &binary, const std::string &dir,
            const std::vector<std::string> &args)
{
	if (chdir(dir.c_str()) != 0)
		_exit(127);
	setenv("TZ", "UTC0", 1);
	// execv wants writable strings, so argv points into these copies, which must not change once
	// their pointers are taken.
	std::string self = binary;
	std::vector<std::string> copy = args;
	std::vector<char *> argv = {self.data()};
	for (std::string &a : copy)
		argv.push_back(a.data());
	argv.push_back(nullptr);
	execv(self.c_str(), argv.data());
	// _exit skips the exit handlers and stdio buffers inherited from the test process, which exit
	// would run and flush a second time.
	_exit(127);
}

run_result_t
run_piclog(const std::string &dir, const std::vector<std::string> &args, const std::string &input)
{
	run_result_t r;
	int in[2], out[2], err[2];
	if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0)
		return r;
	pid_t pid = fork();
	if (pid == 0) {
		dup2(in[0], 0);
		dup2(out[1], 1);
		dup2(err[1], 2);
		// When the test itself started without a standard stream, a pipe
		// may have taken descriptor 0, 1 or 2: those are the child's now.
		for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
			if (fd > 2)
				close(fd);
		exec_piclog(PICLOG_BINARY, dir, args);
	}
	// The parent must drop its copies of the child's ends: while it held a write end, the reads
	// below would never see end of file.
	close(in[0]);
	close(out[1]);
	close(err[1]);
	// Writing to a child that has stopped reading would otherwise kill the test; now write fails
	// and the loop closes the pipe.
	signal(SIGPIPE, SIG_IGN);
	size_t sent = 0;
	if (input.empty()) {
		close(in[1]);
		in[1] = -1;
	}
	auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
	int open_outputs = 2;
	bool killed = false;
	while (open_outputs > 0) {
		auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
			deadline - std::chrono::steady_clock::now()).count();
		if (left <= 0) {
			kill(pid, SIGKILL);
			killed = true;
			break;
		}
		// A closed stream has descriptor -1, which poll skips, leaving its revents at 0.
		struct pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {in[1], POLLOUT, 0}};
		if (poll(fds, in[1] >= 0 ? 3 : 2, static_cast<int>(left)) < 0 && errno != EINTR)
			break;
		for (int i = 0; i < 2; i++) {
			if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
				continue;
			char buf[65536];
			// A hangup may come without POLLIN; the read then returns 0, and that closes the
			// stream and counts it off.
			ssize_t n = read(fds[i].fd, buf, sizeof buf);
			if (n > 0) {
				(i == 0 ? r.out : r.err).append(buf, static_cast<size_t>(n));
			} else {
				close(fds[i].fd);
				(i == 0 ? out[0] : err[0]) = -1;
				open_outputs--;
			}
		}
		if (in[1] >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
			ssize_t n = write(in[1], input.data() + sent, input.size() - sent);
			if (n > 0)
				sent += static_cast<size_t>(n);
			// A failed write ends the input only; output is still collected.
			if (n <= 0 || sent == input.size()) {
				close(in[1]);
				in[1] = -1;
			}
		}
	}
	for (int fd : {in[1], out[0], err[0]})
		if (fd >= 0)
			close(fd);
	int wstatus = 0;
	waitpid(pid, &wstatus, 0);
	// An exit status counts only if the child ended by itself: a signal or the deadline gives -1.
	r.status = !killed && WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
	return r;
}

void
piclog_dir::SetUp()
{
	const char *tmp = getenv("TMPDIR");
	std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/piclog-test-XXXXXX";
	// mkdtemp replaces the X's in place, so tmpl holds the real name afterwards.
	ASSERT_NE(nullptr, mkdtemp(tmpl.data()));
	dir = tmpl;
}

void
piclog_dir::TearDown()
{
	std::error_code ec;
	// Tests may leave read-only entries behind; give the owner write again.
	std::filesystem::permissions(dir, std::filesystem::perms::owner_all,
	                             std::filesystem::perm_options::add, ec);
	std::filesystem::remove_all(dir, ec);
}
