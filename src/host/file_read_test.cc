// The head of a picture, read from the page cache or from a cold disk: the
// same bytes either way, and on a cold disk the data within the reach asked
// for beside it, the holes left out. Pages are put out of the cache with
// POSIX_FADV_DONTNEED, which a file system that keeps its files in memory
// alone ignores: there the tests cannot run.
#include "host/file_read.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr size_t page = 4096;

class cold_head : public ::testing::Test {
protected:
	void SetUp() override
	{
		const char *tmp = getenv("TMPDIR");
		path = std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") + "/piclog-head-XXXXXX";
		fd = mkstemp(&path[0]);
		ASSERT_LE(0, fd);
	}
	void TearDown() override
	{
		if (fd >= 0)
			close(fd);
		unlink(path.c_str());
	}

	// Writes bytes at offset, each page a byte of its own number.
	void write_pages(off_t offset, size_t pages)
	{
		for (size_t p = 0; p < pages; p++) {
			std::string bytes(page, static_cast<char>('a' + (offset / page + p) % 26));
			ASSERT_EQ(static_cast<ssize_t>(page), pwrite(fd, bytes.data(), page, offset + p * page));
		}
	}

	// Puts the file's pages out of the page cache; false where they stay.
	bool evict()
	{
		if (fsync(fd) != 0 || posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) != 0)
			return false;
		return !resident(0);
	}

	// Whether page number p of the file is in the page cache.
	bool resident(size_t p)
	{
		off_t size = lseek(fd, 0, SEEK_END);
		void *map = mmap(nullptr, static_cast<size_t>(size), PROT_READ, MAP_SHARED, fd, 0);
		EXPECT_NE(MAP_FAILED, map);
		if (map == MAP_FAILED)
			return false;
		std::vector<unsigned char> in((static_cast<size_t>(size) + page - 1) / page);
		EXPECT_EQ(0, mincore(map, static_cast<size_t>(size), in.data()));
		munmap(map, static_cast<size_t>(size));
		return p < in.size() && (in[p] & 1) != 0;
	}

	// Waits up to two seconds for page p to come into the cache: the disk's
	// answer to a request may still be on its way, behind a busy machine's.
	bool resident_soon(size_t p)
	{
		for (int tries = 0; tries < 200; tries++) {
			if (resident(p))
				return true;
			usleep(10000);
		}
		return false;
	}

	// Reads the head from a cold cache with reach, and whether page p then
	// comes into the cache. A machine short of memory may take a page back
	// as soon as it came: the read is tried five times.
	bool cold_read_brings(uint64_t reach, size_t p)
	{
		for (int tries = 0; tries < 5; tries++) {
			unsigned char head[page];
			if (!evict() || file_read_head(fd, head, page, reach) != page)
				return false;
			if (resident_soon(p))
				return true;
		}
		return false;
	}

	std::string path;
	int fd = -1;
};

// A sparse file: a head page, a hole of 29 pages, then two pages of data,
// as a photograph whose EXIF segment is a hole. The kernel reads a few pages
// ahead of any read of its own; past those the hole stays out of the cache.
TEST_F(cold_head, a_cold_head_asks_for_the_data_within_reach_and_no_hole)
{
	write_pages(0, 1);
	write_pages(30 * page, 2);
	if (!evict())
		GTEST_SKIP() << "this file system keeps its pages whatever it is told";

	unsigned char head[page];
	ASSERT_EQ(page, file_read_head(fd, head, page, 128 * 1024));
	EXPECT_EQ(std::string(page, 'a'), std::string(head, head + page));
	EXPECT_TRUE(resident_soon(30) || cold_read_brings(128 * 1024, 30));
	EXPECT_TRUE(resident_soon(31) || cold_read_brings(128 * 1024, 31));
	for (size_t hole = 8; hole < 30; hole++)
		EXPECT_FALSE(resident(hole)) << "page " << hole << " of the hole";

	// Within the reach, and no further.
	EXPECT_TRUE(cold_read_brings(30 * page + 1, 30));
	usleep(50000);
	EXPECT_FALSE(resident(31));
}

// Without a reach past the head, or with the head already in the cache,
// nothing more is asked for; and the bytes are the file's all the same,
// a short file's up to its end.
TEST_F(cold_head, a_warm_head_or_no_reach_asks_for_nothing_more)
{
	write_pages(0, 1);
	write_pages(30 * page, 1);
	if (!evict())
		GTEST_SKIP() << "this file system keeps its pages whatever it is told";

	unsigned char head[page];
	ASSERT_EQ(page, file_read_head(fd, head, page, 0));
	EXPECT_EQ('a', head[page - 1]);
	usleep(50000);
	EXPECT_FALSE(resident(30));

	// The head is in the cache now: a reach asks for nothing.
	ASSERT_EQ(page, file_read_head(fd, head, page, 128 * 1024));
	usleep(50000);
	EXPECT_FALSE(resident(30));

	unsigned char more[2 * page];
	ASSERT_EQ(0, ftruncate(fd, 100));
	ASSERT_TRUE(evict());
	EXPECT_EQ(100u, file_read_head(fd, more, sizeof more, 128 * 1024));
	EXPECT_EQ(100u, file_read_head(fd, more, sizeof more, 0));
}

}  // namespace
