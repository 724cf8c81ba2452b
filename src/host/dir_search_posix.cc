// Directory search on POSIX: one read of the directory per run, filtered by
// pattern for each kind, so a run lists the directory as it first found it.
#include "host/dir_search.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

struct raw_entry_t {
	std::string name;
	unsigned char type;  // d_type as the directory reported it
	uint64_t ino;        // d_ino
};

// The current directory as first read: later searches filter this copy
// instead of reading the directory again.
struct dir_snapshot_t {
	bool valid = false;
	int read_errno = 0;     // why the directory could not be read in full; 0 when it was
	uint64_t dev, ino;      // the directory read
	std::vector<raw_entry_t> entries;
};

}  // namespace

static dir_snapshot_t snapshot;

static void read_dir(const struct stat &dir_st);
static int fold(int c);

static int
fold(int c)
{
	return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
}

bool
dir_search_match(const char *pattern, const char *name)
{
	// Greedy match with one backtrack point: the last '*' seen.
	const char *star = nullptr, *resume = nullptr;
	while (*name) {
		if (*pattern == '*') {
			star = ++pattern;
			resume = name;
		} else if (*pattern == '?' ||
		           (*pattern && fold((unsigned char)*pattern) == fold((unsigned char)*name))) {
			pattern++;
			name++;
		} else if (star) {
			pattern = star;
			name = ++resume;
		} else {
			return false;
		}
	}
	while (*pattern == '*')
		pattern++;
	return *pattern == '\0';
}

static void
read_dir(const struct stat &dir_st)
{
	snapshot.valid = false;
	snapshot.entries.clear();
	DIR *dir = opendir(".");
	snapshot.read_errno = dir == nullptr ? errno : 0;
	if (dir != nullptr) {
		for (;;) {
			// readdir tells its end from its failure by errno alone.
			errno = 0;
			struct dirent *d = readdir(dir);
			if (d == nullptr)
				break;
			// Names that begin with a full stop are hidden on this host.
			if (d->d_name[0] == '.')
				continue;
			snapshot.entries.push_back({d->d_name, d->d_type, d->d_ino});
		}
		snapshot.read_errno = errno;
		closedir(dir);
	}
	// Byte order of name makes every run list equal folded names alike.
	std::sort(snapshot.entries.begin(), snapshot.entries.end(),
	          [](const raw_entry_t &a, const raw_entry_t &b) { return a.name < b.name; });
	snapshot.dev = dir_st.st_dev;
	snapshot.ino = dir_st.st_ino;
	snapshot.valid = true;
}

int
dir_search(const char *pattern, const file_id_t *skip, std::vector<dir_entry_t> *found)
{
	found->clear();
	struct stat dir_st;
	if (stat(".", &dir_st) != 0)
		return -1;
	if (!snapshot.valid || snapshot.dev != dir_st.st_dev || snapshot.ino != dir_st.st_ino)
		read_dir(dir_st);
	for (const raw_entry_t &e : snapshot.entries) {
		if (!dir_search_match(pattern, e.name.c_str()))
			continue;
		uint64_t dev = dir_st.st_dev, ino = e.ino;
		if (e.type != DT_REG) {
			// A link is followed; a dangling one, or one to anything but a
			// regular file, is passed over. So is anything else that is not
			// a regular file, before it is ever opened.
			if (e.type != DT_LNK && e.type != DT_UNKNOWN)
				continue;
			struct stat st;
			if (stat(e.name.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
				continue;
			dev = st.st_dev;
			ino = st.st_ino;
		}
		if (skip && skip->dev == dev && skip->ino == ino)
			continue;
		found->push_back({e.name});
	}
	if (snapshot.read_errno != 0) {
		errno = snapshot.read_errno;
		return -1;
	}
	return 0;
}

void
dir_search_forget()
{
	snapshot.valid = false;
	snapshot.entries.clear();
	snapshot.entries.shrink_to_fit();
}
