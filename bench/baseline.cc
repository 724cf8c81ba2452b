// The benchmark's yardstick: the least a correct program does to list the
// pictures of the current directory the way piclog's first report style does
// on a redirected standard output. One pass over the directory; for each
// match one open, one read of the header, one status and one close; one sort;
// one buffered stream for the whole listing. Its output is byte for byte
// piclog's, which the benchmark checks before it times either.
//
// Usage: piclog_baseline [THREADS]. With THREADS above 1 (the default is 1)
// the headers are read after the directory pass by that many threads side
// by side, each taking the next unread picture: the parallel yardstick.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

namespace {

struct picture_t {
	std::string name;
	int kind;            // 0 GIF, 1 PCX, 2 PUZ: the section it is listed in
	bool invalid;
	int64_t size;
	char date[11];       // MM-DD-YYYY
	char res[64];        // WxHxC
};

}  // namespace

static int kind_of(const char *name);
static int fold(unsigned char c);
static bool before(const picture_t &a, const picture_t &b);
static uint64_t power_of_two(int e);
static void probe(picture_t *p);

static int
fold(unsigned char c)
{
	return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
}

// The kind whose extension ends name, in any letter case, or -1.
static int
kind_of(const char *name)
{
	static const char *const ext[] = {".GIF", ".PCX", ".PUZ"};
	size_t n = strlen(name);
	if (n < 4)
		return -1;
	for (int k = 0; k < 3; k++) {
		int i = 0;
		while (i < 4 && fold(name[n - 4 + i]) == ext[k][i])
			i++;
		if (i == 4)
			return k;
	}
	return -1;
}

// Section, then folded name, then the name's bytes: the directory order that
// equal folded names keep.
static bool
before(const picture_t &a, const picture_t &b)
{
	if (a.kind != b.kind)
		return a.kind < b.kind;
	size_t n = std::min(a.name.size(), b.name.size());
	for (size_t i = 0; i < n; i++) {
		int d = fold(a.name[i]) - fold(b.name[i]);
		if (d != 0)
			return d < 0;
	}
	if (a.name.size() != b.name.size())
		return a.name.size() < b.name.size();
	return a.name < b.name;
}

static uint64_t
power_of_two(int e)
{
	if (e <= 0)
		return 1;
	return e >= 64 ? 0 : uint64_t{1} << e;
}

static void
probe(picture_t *p)
{
	p->invalid = true;
	int fd = open(p->name.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
	if (fd < 0)
		return;
	unsigned char h[128] = {0};
	size_t want = p->kind == 0 ? 11 : 128;
	struct stat st;
	if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
		close(fd);
		return;
	}
	ssize_t got = read(fd, h, want);
	close(fd);
	p->size = st.st_size;
	struct tm tm;
	time_t t = st.st_mtim.tv_sec;
	localtime_r(&t, &tm);
	snprintf(p->date, sizeof p->date, "%02u-%02u-%04u", tm.tm_mon + 1, tm.tm_mday,
	         tm.tm_year + 1900);
	auto u16 = [&](int at) { return static_cast<uint16_t>(h[at] | h[at + 1] << 8); };
	int32_t w, ht;
	uint64_t colours;
	bool sig;
	if (p->kind == 0) {
		sig = memcmp(h, "GIF", 3) == 0;
		w = u16(6), ht = u16(8), colours = power_of_two((h[10] & 7) + 1);
	} else if (p->kind == 1) {
		sig = h[0] == 10;
		w = static_cast<uint16_t>(u16(8) - u16(4)) + 1;
		ht = static_cast<uint16_t>(u16(10) - u16(6)) + 1;
		colours = power_of_two(static_cast<int8_t>(h[3]) * static_cast<int8_t>(h[65]));
	} else {
		sig = memcmp(h, "PUZ", 3) == 0;
		w = u16(12), ht = u16(14);
		colours = power_of_two(static_cast<int8_t>(h[3]) * static_cast<int8_t>(h[65]));
	}
	snprintf(p->res, sizeof p->res, "%" PRId32 "x%" PRId32 "x%" PRIu64, w, ht, colours);
	p->invalid = !(sig && got == static_cast<ssize_t>(want));
}

int
main(int argc, char **argv)
{
	int threads = argc > 1 ? atoi(argv[1]) : 1;
	tzset();
	static char buffer[1 << 16];
	setvbuf(stdout, buffer, _IOFBF, sizeof buffer);

	std::vector<picture_t> found;
	DIR *dir = opendir(".");
	if (dir == nullptr)
		return 1;
	while (struct dirent *d = readdir(dir)) {
		if (d->d_name[0] == '.')
			continue;
		int kind = kind_of(d->d_name);
		if (kind < 0)
			continue;
		if (d->d_type != DT_REG) {
			struct stat st;
			if (d->d_type != DT_LNK && d->d_type != DT_UNKNOWN)
				continue;
			if (stat(d->d_name, &st) != 0 || !S_ISREG(st.st_mode))
				continue;
		}
		found.push_back({d->d_name, kind, true, 0, "", ""});
		if (threads <= 1)
			probe(&found.back());
	}
	closedir(dir);
	if (threads > 1) {
		std::atomic<size_t> next{0};
		std::vector<std::thread> pool;
		for (int t = 0; t < threads; t++)
			pool.emplace_back([&] {
				for (size_t i; (i = next.fetch_add(1)) < found.size();)
					probe(&found[i]);
			});
		for (std::thread &t : pool)
			t.join();
	}
	std::sort(found.begin(), found.end(), before);

	fputs("\n         PICLOG    -    Imagelister   -    Version 1.3  -  5-11-91"
	      "\n         Catalogues the GIF, PCX and PUZ pictures of a directory"
	      "\n         Free software; report problems to the piclog maintainers"
	      "\n"
	      "\n         Filename        Resolution       File Date      Size      "
	      "\n        -----------------------------------------------------------"
	      "\n",
	      stdout);
	long count[3] = {0, 0, 0};
	size_t i = 0;
	for (int kind = 0; kind < 3; kind++) {
		if (i == found.size() || found[i].kind != kind)
			fputs("\n", stdout);
		for (; i < found.size() && found[i].kind == kind; i++) {
			const picture_t &p = found[i];
			if (p.invalid)
				printf("         %s\t\tInvalid Filetype\n", p.name.c_str());
			else
				printf("         %-12s    %-14s   %9s   %7" PRId64 " \n", p.name.c_str(),
				       p.res, p.date, p.size);
			count[kind]++;
		}
	}
	if (found.empty())
		fputs("\n\t No Graphics Files found ", stderr);
	printf("\n\n\tFiles processed: Gif= %ld, Pcx= %ld, Puz= %ld\n\n", count[0], count[1],
	       count[2]);
	return fflush(stdout) == 0 && !ferror(stdout) ? 0 : 1;
}
