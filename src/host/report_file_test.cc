// The report file's stream on a real file: its identity, and a buffer large
// enough that a big report costs few writes.
#include "host/report_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

TEST(report_file, holds_sixty_kilobytes_of_rows_before_writing_and_knows_its_file)
{
	const char *tmp = getenv("TMPDIR");
	std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/piclog-report-XXXXXX";
	ASSERT_NE(nullptr, mkdtemp(dir.data()));
	std::string name = dir + "/report.txt";

	file_id_t id{};
	out_stream_t *out = report_file_create(name.c_str(), true, &id);
	ASSERT_NE(nullptr, out);
	// The new file is the one written; the name stays free until the end.
	struct stat st;
	ASSERT_EQ(0, fstat(out->fd, &st));
	EXPECT_EQ(st.st_dev, id.dev);
	EXPECT_EQ(st.st_ino, id.ino);
	EXPECT_NE(0, lstat(name.c_str(), &st));

	// A thousand rows of 60 bytes: with a buffer of the file system's block
	// size they would be on disk already, in a dozen writes.
	const std::string row(58, 'r');
	for (int i = 0; i < 1000; i++)
		fprintf(out->fp, "%s\n\r", row.c_str());
	ASSERT_EQ(0, fstat(out->fd, &st));
	EXPECT_EQ(0, st.st_size);

	ASSERT_EQ(0, report_file_commit(out));
	ASSERT_EQ(0, stat(name.c_str(), &st));
	EXPECT_EQ(60000, st.st_size);
	EXPECT_EQ(id.ino, st.st_ino);
	std::filesystem::remove_all(dir);
}

TEST(report_file, exclusive_create_over_a_dangling_link_fails_and_creates_nothing)
{
	const char *tmp = getenv("TMPDIR");
	std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/piclog-report-XXXXXX";
	ASSERT_NE(nullptr, mkdtemp(dir.data()));
	std::string link = dir + "/report.txt", target = dir + "/planted.txt";
	ASSERT_EQ(0, symlink(target.c_str(), link.c_str()));

	file_id_t id{};
	out_stream_t *out = report_file_create(link.c_str(), true, &id);
	EXPECT_EQ(nullptr, out);
	if (out)
		out_stream_close(out);
	struct stat st;
	EXPECT_NE(0, lstat(target.c_str(), &st)) << "the link's target was created";
	std::filesystem::remove_all(dir);
}

// A commit that fails removes what it made itself: the new file beside the
// old one, and a report file this run created, whatever the caller does
// after.
TEST(report_file, failed_commit_leaves_the_old_file_and_nothing_beside_it)
{
	const char *tmp = getenv("TMPDIR");
	std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/piclog-report-XXXXXX";
	ASSERT_NE(nullptr, mkdtemp(dir.data()));
	for (bool existing : {false, true}) {
		SCOPED_TRACE(existing ? "an existing file" : "a new file");
		std::string name = dir + "/report.txt";
		if (existing) {
			FILE *old = fopen(name.c_str(), "wb");
			ASSERT_NE(nullptr, old);
			fputs("old", old);
			fclose(old);
		}
		file_id_t id{};
		out_stream_t *out = report_file_create(name.c_str(), !existing, &id);
		ASSERT_NE(nullptr, out);
		fputs("new", out->fp);
		// The descriptor goes behind the stream's back: its flush fails.
		close(out->fd);
		EXPECT_EQ(-1, report_file_commit(out));
		std::vector<std::string> left;
		for (const auto &e : std::filesystem::directory_iterator(dir))
			left.push_back(e.path().filename().string());
		EXPECT_EQ(existing ? std::vector<std::string>{"report.txt"} : std::vector<std::string>{}, left);
		std::filesystem::remove(name);
	}
	std::filesystem::remove_all(dir);
}

// A file that comes under a new report's name while the report is written
// is not replaced: the commit fails with EEXIST, that file stays, and the
// new one goes.
TEST(report_file, a_file_come_under_a_new_name_meanwhile_is_not_replaced)
{
	const char *tmp = getenv("TMPDIR");
	std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/piclog-report-XXXXXX";
	ASSERT_NE(nullptr, mkdtemp(dir.data()));
	std::string name = dir + "/report.txt";
	file_id_t id{};
	out_stream_t *out = report_file_create(name.c_str(), true, &id);
	ASSERT_NE(nullptr, out);
	fputs("new", out->fp);
	FILE *other = fopen(name.c_str(), "wb");
	ASSERT_NE(nullptr, other);
	fputs("another's", other);
	fclose(other);
	errno = 0;
	EXPECT_EQ(-1, report_file_commit(out));
	EXPECT_EQ(EEXIST, errno);
	std::vector<std::string> left;
	for (const auto &e : std::filesystem::directory_iterator(dir))
		left.push_back(e.path().filename().string());
	EXPECT_EQ(std::vector<std::string>{"report.txt"}, left);
	FILE *in = fopen(name.c_str(), "rb");
	ASSERT_NE(nullptr, in);
	char got[16] = {};
	EXPECT_EQ(9u, fread(got, 1, sizeof got, in));
	fclose(in);
	EXPECT_STREQ("another's", got);
	std::filesystem::remove_all(dir);
}
