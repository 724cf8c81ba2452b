// The key read and the line read on a real pipe as standard input: one
// buffer for both, so nothing typed ahead is lost between them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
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
		while (key_read_line(&rest, 0)) {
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
	EXPECT_TRUE(key_read_line(&line, 100));
	EXPECT_EQ("new name", line);
	EXPECT_EQ('n', key_read());
	EXPECT_TRUE(key_read_line(&line, 100));
	EXPECT_EQ("ext", line);
	EXPECT_EQ(EOF, key_read());
	EXPECT_FALSE(key_read_line(&line, 100));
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

TEST_F(key_read_pipe, a_line_past_the_limit_stays_one_byte_too_long)
{
	struct {
		const char *name, *input;
		size_t limit;
		bool got;
		const char *want;
	} cases[] = {
		{"within the limit", "abc\n", 5, true, "abc"},
		{"at the limit", "abcde\n", 5, true, "abcde"},
		{"past the limit", "abcdefgh\n", 5, true, "abcdef"},
		{"last line without its end", "abc", 5, true, "abc"},
		{"empty line", "\n", 5, true, ""},
		{"end of input", "", 5, false, ""},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		ASSERT_NO_FATAL_FAILURE(TearDown());
		ASSERT_NO_FATAL_FAILURE(SetUp());
		send(c.input);
		close_writer();
		std::string line = "old";
		EXPECT_EQ(c.got, key_read_line(&line, c.limit));
		EXPECT_EQ(c.want, line);
	}
}
