// The line ends of the program's texts on each kind of stream, and writes
// that go on when a signal interrupts them.
#include "host/out_stream.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

namespace {

std::string
contents(FILE *fp)
{
	fflush(fp);
	rewind(fp);
	std::string text;
	for (int c; (c = getc(fp)) != EOF;)
		text += static_cast<char>(c);
	return text;
}

// What out_printf(stream, format, arg) writes, with stream a text stream
// (standard output or error) or not (the report file).
std::string
written(bool text_stream, const char *format, const char *arg)
{
	FILE *fp = tmpfile();
	EXPECT_NE(nullptr, fp);
	out_stream_t out = {fp, fileno(fp), false, text_stream};
	// The formats come from the table; each is a literal there.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
	out_printf(&out, format, arg);
#pragma GCC diagnostic pop
	std::string text = contents(fp);
	fclose(fp);
	return text;
}

}  // namespace

TEST(out_printf, text_streams_get_lf_for_each_lf_cr_of_the_text_alone)
{
	struct {
		const char *name, *format, *arg, *report, *screen;
	} cases[] = {
		{"row end", "row %s \n\r", "A.GIF", "row A.GIF \n\r", "row A.GIF \n"},
		{"leading line ends", "\n\r\n\rtext", "", "\n\r\n\rtext", "\n\ntext"},
		{"LF alone and CR alone stay", "a\nb\rc\r\nd", "", "a\nb\rc\r\nd", "a\nb\rc\r\nd"},
		{"LF CR CR keeps the second CR", "\n\r\r", "", "\n\r\r", "\n\r"},
		{"a name's LF CR is data", "[%s]\n\r", "x\n\ry", "[x\n\ry]\n\r", "[x\n\ry]\n"},
		{"a per cent sign in the data", "%s\n\r", "%s%n", "%s%n\n\r", "%s%n\n"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		EXPECT_EQ(c.report, written(false, c.format, c.arg));
		EXPECT_EQ(c.screen, written(true, c.format, c.arg));
	}
	// A text longer than any buffer of the procedure's own.
	std::string big;
	for (int i = 0; i < 300; i++)
		big += "ab\n\r";
	std::string want;
	for (int i = 0; i < 300; i++)
		want += "ab\n";
	EXPECT_EQ(want, written(true, big.c_str(), ""));
}

TEST(out_puts, same_line_ends_as_out_printf)
{
	FILE *fp = tmpfile();
	ASSERT_NE(nullptr, fp);
	out_stream_t err = {fp, fileno(fp), false, true};
	out_puts("\n\r100%\n\r", &err);
	EXPECT_EQ("\n100%\n", contents(fp));
	fclose(fp);
}

namespace {

void
on_alarm(int)
{
}

}  // namespace

// A writer blocked on a full pipe is interrupted by a signal whose handler
// does not restart calls, again and again, while the reader drains the pipe
// a little at a time. Every byte still arrives, in order.
TEST(out_stream_open, interrupted_writes_lose_nothing)
{
	int fds[2];
	ASSERT_EQ(0, pipe(fds));
	out_stream_t *out = out_stream_open(fds[1]);
	ASSERT_NE(nullptr, out);
	std::string sent;
	for (int i = 0; i < 100000; i++)
		sent += std::to_string(i) + "\n";
	struct sigaction sa = {}, old_sa;
	sa.sa_handler = on_alarm;  // no SA_RESTART
	sigaction(SIGALRM, &sa, &old_sa);
	int closed = -1;
	std::thread writer([&] {
		fputs(sent.c_str(), out->fp);
		closed = out_stream_close(out);
	});
	std::string got;
	char buf[4096];
	for (int round = 0; round < 10; round++) {
		// The writer has long filled the pipe: the first signal ends a write
		// that took part of its bytes, the second one cuts short the write
		// that follows it, which has taken nothing yet.
		for (int signal = 0; signal < 2; signal++) {
			std::this_thread::sleep_for(std::chrono::milliseconds(10));
			pthread_kill(writer.native_handle(), SIGALRM);
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
		ssize_t n = read(fds[0], buf, sizeof buf);
		if (n > 0)
			got.append(buf, static_cast<size_t>(n));
	}
	for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
		got.append(buf, static_cast<size_t>(n));
	writer.join();
	sigaction(SIGALRM, &old_sa, nullptr);
	close(fds[0]);
	EXPECT_EQ(0, closed);
	EXPECT_EQ(sent.size(), got.size());
	EXPECT_TRUE(sent == got) << "bytes lost or out of order";
}
