// The walk of a real tree: which pictures it finds below the top, under
// which paths, whatever the number of walkers.
#include "scan/tree_walk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "catalogue.h"
#include "fixture.h"
#include "host/dir_read.h"

namespace {

namespace fs = std::filesystem;

using tree_walk = piclog_dir;

// Every picture the walk found, "KIND PATH" or "KIND PATH invalid", in the
// catalogue's order within each kind, the kinds in their order.
std::vector<std::string>
walked(const std::string &top, int walkers, tree_t *tree)
{
	int fd = dir_open(top.c_str());
	EXPECT_LE(0, fd);
	walk_tree(fd, walkers, nullptr, tree);
	dir_close(fd);
	std::vector<std::string> out;
	for (int k = 0; k < kind_count; k++) {
		file_node_t *next;
		for (file_node_t *n = tree->pictures[k]; n != nullptr; n = next) {
			next = n->next;
			out.push_back(std::string(picture_kinds[k].label) + " " + n->filename +
			              (n->probe.Invalid ? " invalid" : ""));
			delete n;
		}
		tree->pictures[k] = nullptr;
	}
	return out;
}

}  // namespace

TEST_F(tree_walk, every_picture_below_the_top_by_its_path)
{
	const std::string gif = gif_bytes(320, 200, 0xF7);
	for (const char *d : {"animals/cats/tabby", "Animals", "x.gif", ".hidden", "empty/deeper"})
		fs::create_directories(path(d));
	write_file(path("top.gif"), gif);
	write_file(path("animals/a.pcx"), pcx_bytes(0, 0, 63, 63, 8, 1));
	write_file(path("animals/cats/TOM.GIF"), gif);
	write_file(path("animals/cats/tabby/tom.gif"), gif);
	write_file(path("animals/cats/tabby/broken.gif"), "GIF8");
	write_file(path("Animals/tom.gif"), gif);
	write_file(path("x.gif/inside.puz"), puz_bytes(16, 16, 1, 1));
	write_file(path(".hidden/secret.gif"), gif);
	write_file(path("animals/.dot.gif"), gif);
	write_file(path("notes.txt"), "no picture");
	fs::create_directory_symlink("animals", path("link-to-animals"));
	fs::create_symlink("top.gif", path("alias.gif"));
	const std::vector<std::string> want = {
		"Gif alias.gif",
		"Gif animals/cats/tabby/broken.gif invalid",
		"Gif animals/cats/tabby/tom.gif",
		"Gif animals/cats/TOM.GIF",
		"Gif Animals/tom.gif",
		"Gif top.gif",
		"Pcx animals/a.pcx",
		"Puz x.gif/inside.puz",
	};
	for (int walkers : {0, 1, 8}) {
		SCOPED_TRACE(std::to_string(walkers) + " walkers");
		tree_t tree;
		EXPECT_EQ(want, walked(dir, walkers, &tree));
		EXPECT_TRUE(tree.unreadable.empty());
		EXPECT_EQ(0, tree.top_errno);
	}
}

TEST(catalogue_before, folded_order_then_bytes)
{
	// "Cats" and "cats" fold alike: their pictures interleave by the rest of
	// the path, and only equal folded paths fall back to their bytes.
	std::vector<std::string> paths = {"cats/b.gif", "Cats/x.gif", "Cats/a.gif", "cats/x.gif",
	                                  "cats-and-dogs/a.gif", "cats/a/b.gif"};
	std::sort(paths.begin(), paths.end(), catalogue_before);
	EXPECT_EQ((std::vector<std::string>{"cats-and-dogs/a.gif", "Cats/a.gif", "cats/a/b.gif",
	                                    "cats/b.gif", "Cats/x.gif", "cats/x.gif"}),
	          paths);
}

// Each walker holds at most three descriptors: its directory, the reading
// of it and a picture. Walkers within the descriptors free find every
// picture valid, however few those are; with none free at all the walk
// ends, and says why, rather than take a picture for invalid.
TEST_F(tree_walk, walkers_within_the_descriptors_free_lose_nothing)
{
	const std::string gif = gif_bytes(320, 200, 0xF7);
	for (int d = 0; d < 20; d++) {
		std::string sub = "d" + std::to_string(d) + "/e";
		fs::create_directories(path(sub));
		for (int p = 0; p < 20; p++)
			write_file(path(sub + "/p" + std::to_string(p) + ".gif"), gif);
	}
	tree_t spare;
	std::vector<std::string> want = walked(dir, 8, &spare);
	ASSERT_EQ(400u, want.size());
	int lowest_free = lowest_free_descriptor();
	ASSERT_LE(0, lowest_free);
	int fd = dir_open(dir.c_str());  // takes lowest_free
	ASSERT_LE(0, fd);
	struct {
		int walkers, free;
	} cases[] = {{1, 3}, {4, 12}};
	for (const auto &c : cases) {
		SCOPED_TRACE(std::to_string(c.walkers) + " walkers, " + std::to_string(c.free) + " descriptors");
		ASSERT_TRUE(limit_open_files(lowest_free + 1 + c.free));
		tree_t tight;
		walk_tree(fd, c.walkers, nullptr, &tight);
		ASSERT_TRUE(limit_open_files(0));
		EXPECT_FALSE(tight.out_of_descriptors) << tight.starved_name;
		std::vector<std::string> got;
		for (int k = 0; k < kind_count; k++)
			for (file_node_t *n = tight.pictures[k], *next; n != nullptr; n = next) {
				next = n->next;
				got.push_back(std::string(picture_kinds[k].label) + " " + n->filename +
				              (n->probe.Invalid ? " invalid" : ""));
				delete n;
			}
		EXPECT_EQ(want, got);
	}
	ASSERT_TRUE(limit_open_files(lowest_free + 1));
	tree_t none;
	walk_tree(fd, 4, nullptr, &none);
	ASSERT_TRUE(limit_open_files(0));
	dir_close(fd);
	EXPECT_TRUE(none.out_of_descriptors);
	EXPECT_EQ(EMFILE, none.starved_errno);
	for (int k = 0; k < kind_count; k++)
		for (file_node_t *n = none.pictures[k], *next; n != nullptr; n = next) {
			next = n->next;
			delete n;
		}
}
