// The walk of a real tree: which pictures it finds below the top, under
// which paths, whatever the number of walkers.
#include "scan/tree_walk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "catalogue.h"
#include "fixture.h"
#include "host/dir_read.h"

namespace {

namespace fs = std::filesystem;

using tree_walk = piclog_dir;

// Takes every record of the walk's chains, "KIND PATH" or "KIND PATH
// invalid", the kinds in their order, each chain in its own order (its kind
// read from its name in one list). Checks that each chain is linked both
// ways, from head to tail, and that its stretches begin, in order, in it,
// the first at its head, none longer than the catalogue's.
std::vector<std::string>
taken(tree_t *tree)
{
	std::vector<std::string> out;
	for (tree_chain_t &chain : tree->pictures) {
		size_t stretch = 0, since = 0;
		const file_node_t *prior = nullptr;
		file_node_t *next;
		for (file_node_t *n = chain.head; n != nullptr; prior = n, n = next) {
			next = n->next;
			EXPECT_EQ(prior, n->prior) << n->filename;
			if (stretch < chain.stretches.size() && chain.stretches[stretch] == n) {
				stretch++;
				since = 0;
			}
			EXPECT_NE(0u, stretch) << "the first stretch begins after the head";
			EXPECT_GT(catalogue_stretch, since++) << n->filename;
			const char *base = strrchr(n->filename.c_str(), '/');
			int kind = picture_kind_of(base ? base + 1 : n->filename.c_str());
			out.push_back(std::string(picture_kinds[kind].label) + " " + n->filename +
			              (n->probe.Invalid ? " invalid" : ""));
			if (prior != nullptr)
				delete prior;
		}
		EXPECT_EQ(prior, chain.tail);
		delete prior;
		EXPECT_EQ(chain.stretches.size(), stretch) << "stretches out of the chain or out of order";
		chain = tree_chain_t{};
	}
	return out;
}

std::vector<std::string>
walked(const std::string &top, int walkers, tree_t *tree, bool one_list = false)
{
	int fd = dir_open(top.c_str());
	EXPECT_LE(0, fd);
	walk_tree(fd, walkers, nullptr, one_list, tree);
	dir_close(fd);
	return taken(tree);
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

// A directory met by two paths is walked under the one the walk meets
// first, then named by the first in the catalogue's order: here "y/z",
// however the walk meets it, is named "a/deep", and its pictures take
// their places among the others under that name.
TEST_F(tree_walk, a_directory_met_again_is_named_by_its_first_path)
{
	const std::string gif = gif_bytes(320, 200, 0xF7);
	for (const char *d : {"y/z/inner", "a/deep", "b"})
		fs::create_directories(path(d));
	write_file(path("y/z/one.gif"), gif);
	write_file(path("y/z/inner/two.gif"), gif);
	write_file(path("b/three.gif"), gif);
	write_file(path("top.gif"), gif);
	std::string why;
	if (!bind_in_own_namespace(path("y/z"), path("a/deep"), &why))
		GTEST_SKIP() << "no bind mount here: " << why;
	const std::vector<std::string> want = {
		"Gif a/deep/inner/two.gif",
		"Gif a/deep/one.gif",
		"Gif b/three.gif",
		"Gif top.gif",
	};
	// Without walkers the directories are read in the order met, one level
	// after another, and the pictures come in one run.
	for (int walkers : {0, 8}) {
		SCOPED_TRACE(std::to_string(walkers) + " walkers");
		tree_t tree;
		EXPECT_EQ(want, walked(dir, walkers, &tree));
	}
	unbind(path("a/deep"));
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
		walk_tree(fd, c.walkers, nullptr, false, &tight);
		ASSERT_TRUE(limit_open_files(0));
		EXPECT_FALSE(tight.out_of_descriptors) << tight.starved_name;
		EXPECT_EQ(want, taken(&tight));
	}
	ASSERT_TRUE(limit_open_files(lowest_free + 1));
	tree_t none;
	walk_tree(fd, 4, nullptr, false, &none);
	ASSERT_TRUE(limit_open_files(0));
	dir_close(fd);
	EXPECT_TRUE(none.out_of_descriptors);
	EXPECT_EQ(EMFILE, none.starved_errno);
	taken(&none);
}

// Enough pictures for the merge to go in parts side by side. In one list
// the kinds interleave in the catalogue's order, each counted as its own;
// kind by kind, each is that order too.
TEST_F(tree_walk, one_list_is_every_kind_in_the_catalogues_order)
{
	const std::string gif = gif_bytes(320, 200, 0xF7), pcx = pcx_bytes(0, 0, 63, 63, 8, 1),
	                  puz = puz_bytes(16, 16, 1, 1);
	const char *const ext[] = {".gif", ".PCX", ".puz", ".GIF"};
	const std::string *data[] = {&gif, &pcx, &puz, &gif};
	std::vector<std::string> want;
	for (int d = 0; d < 50; d++) {
		std::string sub = (d % 2 ? "Dir" : "dir") + std::to_string(d % 25) + (d % 3 ? "/x" : "");
		fs::create_directories(path(sub));
		for (int p = 0; p < 100; p++) {
			std::string name = sub + "/p" + std::to_string(p) + ext[p % 4];
			write_file(path(name), *data[p % 4]);
			want.push_back(name);
		}
	}
	std::sort(want.begin(), want.end(), catalogue_before);
	for (int walkers : {1, 8}) {
		SCOPED_TRACE(std::to_string(walkers) + " walkers");
		tree_t one, apart;
		std::vector<std::string> listed = walked(dir, walkers, &one, true);
		std::vector<std::string> paths;
		for (const std::string &l : listed)
			paths.push_back(l.substr(4));
		EXPECT_EQ(want, paths);
		EXPECT_EQ(2500u, one.found[0]);
		EXPECT_EQ(1250u, one.found[1]);
		EXPECT_EQ(1250u, one.found[2]);
		std::vector<std::string> kinds = walked(dir, walkers, &apart);
		std::stable_sort(listed.begin(), listed.end(),
		                 [](const std::string &a, const std::string &b) {
			                 return a.compare(0, 3, b, 0, 3) < 0;
		                 });
		// Gif, Pcx, Puz: their labels sort as the kinds go.
		EXPECT_EQ(listed, kinds);
	}
}

// A directory renamed again and again while the walk reads the tree loses
// none of the directories below it, which never moved: each is opened by
// its own name in its parent's handle. The walk holds no handle after.
TEST_F(tree_walk, a_directory_renamed_during_the_walk_loses_nothing_below_it)
{
	const std::string gif = gif_bytes(320, 200, 0xF7);
	for (int d = 0; d < 200; d++) {
		std::string sub = "a/s" + std::to_string(d) + "/in";
		fs::create_directories(path(sub));
		write_file(path(sub + "/p.gif"), gif);
	}
	int lowest_free = lowest_free_descriptor();
	int fd = dir_open(dir.c_str());
	ASSERT_LE(0, fd);
	for (int walkers : {1, 8}) {
		for (int round = 0; round < 5; round++) {
			SCOPED_TRACE(std::to_string(walkers) + " walkers, round " + std::to_string(round));
			std::atomic<bool> done{false};
			std::atomic<long> moves{0};
			std::string a = path("a"), b = path("b");
			std::thread mover([&] {
				bool at_a = true;
				while (!done) {
					if (std::rename(at_a ? a.c_str() : b.c_str(), at_a ? b.c_str() : a.c_str()) == 0) {
						at_a = !at_a;
						moves++;
					}
				}
				if (!at_a)
					std::rename(b.c_str(), a.c_str());
			});
			// The walk starts once the renames are under way, so that they
			// go on while it reads, however fast it is.
			auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
			while (moves.load() == 0 && std::chrono::steady_clock::now() < deadline)
				std::this_thread::yield();
			long before = moves.load();
			tree_t tree;
			walk_tree(fd, walkers, nullptr, false, &tree);
			done = true;
			mover.join();
			EXPECT_LT(0, before);
			// Only the directory moved may be gone when its name is opened.
			bool moved_missed = false;
			for (const unreadable_dir_t &u : tree.unreadable) {
				EXPECT_TRUE(u.path == "a" || u.path == "b") << u.path << ": " << strerror(u.err);
				moved_missed = true;
			}
			EXPECT_EQ(moved_missed ? 0u : 200u, tree.found[0]);
			for (const std::string &t : taken(&tree)) {
				std::string p = t.substr(4);
				EXPECT_TRUE((p[0] == 'a' || p[0] == 'b') && p.compare(p.size() - 9, 9, "/in/p.gif") == 0) << p;
			}
		}
	}
	dir_close(fd);
	EXPECT_EQ(lowest_free, lowest_free_descriptor()) << "a handle is left open";
}
