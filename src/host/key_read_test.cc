// The key read and the line read on a real pipe or terminal as standard
// input: one buffer for both, so nothing typed ahead is lost between them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "host/key_read.h"

namespace {

// Standard input is the read end of a fresh pipe for the test's life.
class key_read_pipe : public ::testing::Test {
protected:
	void SetUp() override
	{
		int fds[2];
		ASSERT_EQ(0, pipe(fds));
		saved_stdin = dup(STDIN_FILENO);
		ASSERT_GE(saved_stdin, 0);
		ASSERT_EQ(STDIN_FILENO, dup2(fds[0], STDIN_FILENO));
		close(fds[0]);
		writer = fds[1];
	}

	void TearDown() override
	{
		if (writer >= 0)
			close(writer);
		// Whatever the test left unread goes with its pipe.
		std::string rest;
		while (key_read_line(nullptr, &rest, 0) == 0) {
		}
		dup2(saved_stdin, STDIN_FILENO);
		close(saved_stdin);
	}

	void send(const std::string &bytes)
	{
		ASSERT_EQ(static_cast<ssize_t>(bytes.size()), write(writer, bytes.data(), bytes.size()));
	}

	void close_writer()
	{
		close(writer);
		writer = -1;
	}

	int saved_stdin = -1;
	int writer = -1;
};

}  // namespace

// Each read takes one whole key and leaves the rest, and the line read
// takes up where the keys stopped.
TEST_F(key_read_pipe, keys_then_a_line_from_bytes_sent_at_once)
{
	send("\x1b[A" "x" "\xc3\xa9" "\x1bOP" "\x1bx" "n" "new name\n" "next\n");
	close_writer();
	EXPECT_EQ(0x1B, key_read());  // Up
	EXPECT_EQ('x', key_read());
	EXPECT_EQ(0xC3, key_read());  // e acute
	EXPECT_EQ(0x1B, key_read());  // F1
	EXPECT_EQ(0x1B, key_read());  // Alt-x
	EXPECT_EQ('n', key_read());
	std::string line;
	EXPECT_EQ(0, key_read_line(nullptr, &line, 100));
	EXPECT_EQ("new name", line);
	EXPECT_EQ('n', key_read());
	EXPECT_EQ(0, key_read_line(nullptr, &line, 100));
	EXPECT_EQ("ext", line);
	EXPECT_EQ(EOF, key_read());
	EXPECT_EQ(-1, key_read_line(nullptr, &line, 100));
}

// Esc with nothing after it is a key of its own once a moment has passed;
// it does not wait for the next key to decide.
TEST_F(key_read_pipe, esc_alone_is_a_key_after_a_moment)
{
	send("\x1b");
	std::thread later([this] {
		std::this_thread::sleep_for(std::chrono::milliseconds(1000));
		send("z");
		close_writer();
	});
	auto start = std::chrono::steady_clock::now();
	int first = key_read();
	auto waited = std::chrono::steady_clock::now() - start;
	int second = key_read();
	int third = key_read();
	later.join();
	EXPECT_EQ(0x1B, first);
	EXPECT_LT(waited, std::chrono::milliseconds(900)) << "Esc waited for the next key";
	EXPECT_EQ('z', second);
	EXPECT_EQ(EOF, third);
}

// A line keeps at most so many bytes; the rest of it is read and dropped,
// so the next line starts after it.
TEST_F(key_read_pipe, a_line_keeps_at_most_its_limit)
{
	struct {
		const char *name, *input;
		size_t keep;
		int got;
		const char *want;
	} cases[] = {
		{"within the limit", "abc\nnext\n", 5, 0, "abc"},
		{"at the limit", "abcde\nnext\n", 5, 0, "abcde"},
		{"past the limit", "abcdefgh\nnext\n", 5, 0, "abcde"},
		{"past the limit by more than a read", nullptr, 5, 0, "xxxxx"},
		{"last line without its end", "abc", 5, 0, "abc"},
		{"empty line", "\nnext\n", 5, 0, ""},
		{"end of input", "", 5, -1, ""},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		ASSERT_NO_FATAL_FAILURE(TearDown());
		ASSERT_NO_FATAL_FAILURE(SetUp());
		std::string input = c.input ? c.input : std::string(10000, 'x') + "\nnext\n";
		send(input);  // a pipe holds it all
		close_writer();
		std::string line = "old";
		EXPECT_EQ(c.got, key_read_line(nullptr, &line, c.keep));
		EXPECT_EQ(c.want, line);
		std::string next;
		if (input.find("next") != std::string::npos) {
			EXPECT_EQ(0, key_read_line(nullptr, &next, c.keep));
			EXPECT_EQ("next", next);
		}
	}
}

static volatile sig_atomic_t usr1_seen = 0;

static void
on_usr1(int)
{
	usr1_seen = 1;
}

// On a terminal the key read takes over the signals that would end the
// program, to restore the terminal first; a signal that has a handler would
// not end it, and keeps its handler.
TEST(key_read_terminal, a_signal_with_a_handler_keeps_it_during_the_read)
{
	int master = posix_openpt(O_RDWR | O_NOCTTY);
	ASSERT_GE(master, 0);
	ASSERT_EQ(0, grantpt(master));
	ASSERT_EQ(0, unlockpt(master));
	int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
	ASSERT_GE(slave, 0);
	int saved_stdin = dup(STDIN_FILENO);
	ASSERT_EQ(STDIN_FILENO, dup2(slave, STDIN_FILENO));
	struct sigaction sa = {}, old;
	sa.sa_handler = on_usr1;
	sigemptyset(&sa.sa_mask);
	sa.sa_flags = SA_RESTART;
	sigaction(SIGUSR1, &sa, &old);
	usr1_seen = 0;
	std::thread later([master] {
		std::this_thread::sleep_for(std::chrono::milliseconds(100));
		kill(getpid(), SIGUSR1);
		std::this_thread::sleep_for(std::chrono::milliseconds(100));
		EXPECT_EQ(1, write(master, "x", 1));
	});
	int key = key_read();
	later.join();
	struct sigaction during;
	sigaction(SIGUSR1, &old, &during);
	dup2(saved_stdin, STDIN_FILENO);
	close(saved_stdin);
	close(slave);
	close(master);
	EXPECT_EQ('x', key);
	EXPECT_EQ(1, usr1_seen);
	EXPECT_EQ(on_usr1, during.sa_handler) << "the read left its own handler behind";
}
