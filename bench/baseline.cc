// The benchmark's yardstick: the least a correct program does to list the
// pictures of the current directory, or of the tree below it, the way piclog
// does on a redirected standard output. For each picture one open, one read
// of the header, one status and one close; one sort; the listing written in
// a few large writes. Its output is byte for byte piclog's, which the
// benchmark checks before it times either.
//
// Usage: piclog_baseline [-o] [-r] [-s STYLE] [-w] [THREADS]
//   THREADS  readers side by side (default 1). In a directory one reader
//            reads each header as the directory pass finds it; more read
//            them while the pass goes on, each taking the next unread
//            picture from one atomic counter. In a tree the readers also
//            walk the directories.
//   -o       each reader takes a descriptor table of its own at its start
//            (unshare(CLONE_FILES)), so that its opens and closes do not
//            queue on the process's one table; the current directory and
//            every descriptor open before stay shared.
//   -s 2     one list of all kinds (report style 2), not one section a kind.
//   -w       the name column as wide as the widest name, at least 12; without
//            it a name longer than 12 pushes the rest of its row out.
//   -r       the tree: every directory below the current one whose name does
//            not begin with '.', symbolic links never followed, each picture
//            named by its path; always one list of all kinds with the wide
//            name column. The readers walk the directories side by side from
//            one shared queue and read each picture's header as they find it;
//            one thread makes the dates; then a sample sort: each reader
//            makes the keys of its finds and deals them into buckets cut at
//            sampled splitters, and each bucket is sorted and made into rows
//            by a thread of its own. One writev writes every bucket in order.
//
// In a directory, after the readers, one thread makes a key of each name,
// sorts, and makes the dates and the rows into one buffer of 256 KiB,
// written each time it fills.
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "scan/headers.h"

namespace {

// What one picture's header and status gave; the date is made from mtime
// after the readers are done.
struct header_t {
	bool invalid = true;
	uint8_t month = 0;     // 1-12, 0 where the date could not be made
	uint8_t day = 0;       // 1-31
	int64_t year = 0;      // as the calendar counts, 0 where the date could not be made
	int64_t mtime = 0;     // seconds since the epoch
	int64_t size = 0;      // bytes
	uint32_t width = 0;    // pixels
	uint32_t height = 0;   // pixels
	uint64_t colours = 0;  // 2 to the exponent, 0 where that overflows
};

// A picture of the current directory; its name lives in the names arena.
struct entry_t {
	const char *name;  // NUL-terminated
	size_t len;        // bytes of name
	int kind;          // 0 GIF, 1 PCX, 2 PUZ: the section it is listed in
	header_t head;
};

// A picture in the order being sorted: its folded key first, so that most
// comparisons end on one integer.
struct order_t {
	uint64_t key;           // the first 8 bytes of the name folded, big-endian, 0 past its end
	const char *name;       // NUL-terminated
	size_t len;             // bytes of name
	const header_t *head;
};

// The pictures of a directory as the directory pass finds them, and the
// readers that read their headers while the pass goes on: the pass fills
// entries in blocks that never move and publishes how many it has filled;
// each reader takes the next entry from next and fills its head, waiting
// for the pass where it has caught up.
constexpr size_t block_log = 12;                 // 4,096 entries a block
constexpr size_t blocks_most = size_t{1} << 16;  // room for 268 million pictures
struct found_t {
	std::unique_ptr<entry_t *[]> blocks{new entry_t *[blocks_most]};  // those made, in order
	std::vector<std::unique_ptr<entry_t[]>> owned;  // the same blocks, released with the list
	std::atomic<size_t> published{0};  // entries the readers may take
	std::atomic<bool> done{false};     // the pass is over and every entry published
	std::atomic<size_t> next{0};       // the next entry a reader takes
	bool own_table = false;
	std::atomic<bool> shared_table{false};  // a reader was refused a table of its own
};

// A picture of the tree; its path lives in its reader's arena.
struct tree_picture_t {
	const char *path;  // from the top, '/' between the parts, NUL-terminated
	size_t len;        // bytes of path
	header_t head;
};

// One reader of the tree: what it found, its finds dealt into buckets, and
// the rows of the bucket it sorts.
struct reader_t {
	std::vector<tree_picture_t> found;            // in the order found
	std::vector<std::unique_ptr<char[]>> chunks;  // the arena of the paths
	size_t chunk_left = 0;
	char *chunk_at = nullptr;
	size_t widest = 0;                  // the longest path found
	long count[3] = {0, 0, 0};          // pictures found of each kind
	std::vector<order_t> dealt;         // its finds, bucket by bucket
	std::vector<size_t> bucket_at;      // where each bucket starts in dealt, and its end
	std::unique_ptr<char[]> rows;       // the rows of the bucket of its number
	size_t rows_len = 0;
};

// The directories still to read, shared by the readers of a tree.
struct walk_t {
	int top = -1;  // the current directory, open before any reader starts
	bool own_table = false;
	std::mutex lock;
	std::condition_variable more;
	std::deque<std::string> queue;  // paths from the top, "" for the top
	size_t pending = 0;             // directories queued or being read
	std::atomic<bool> unreadable{false};
	std::atomic<bool> shared_table{false};  // a reader was refused a table of its own
};

// The offsets from UTC of the hours met, for the one thread that makes the
// dates: a picture's local date is its time moved by its hour's offset,
// unless the clocks change within that hour.
constexpr int hour_slots_log = 16;  // room for the 11,000 hours of the benchmark's pictures and more
struct hour_cache_t {
	int64_t hour[size_t{1} << hour_slots_log];
	int32_t offset[size_t{1} << hour_slots_log];  // seconds east of UTC
	bool used[size_t{1} << hour_slots_log];
};

}  // namespace

static int kind_of(const char *name);
static int fold(unsigned char c);
static uint64_t word_at(const char *p);
static uint64_t fold_word(uint64_t x);
static uint64_t fold_key(const char *name, size_t len);
static int compare_after_key(const char *a, size_t na, const char *b, size_t nb);
static bool sorted_before(const order_t &a, const order_t &b);
static uint64_t power_of_two(int e);
static void read_picture(int dir, const char *name, int kind, header_t *p);
static bool take_own_table();
static void civil_date(int64_t days, header_t *h);
static bool hour_offset(hour_cache_t *cache, int64_t hour, int32_t *offset);
static void make_date(hour_cache_t *cache, header_t *h);
static std::string heading(size_t width);
static char *put_decimal(char *to, uint64_t v);
static char *put_row(char *to, const char *name, size_t len, const header_t &h, size_t width);
static std::string summary(const long count[3]);
static bool write_all(std::vector<iovec> *iov);
static entry_t *entry_at(found_t *f, size_t i);
static void read_pictures(found_t *f);
static int list_directory(int threads, bool own_table, int style, bool wide);
static const char *keep_path(reader_t *r, const std::string &dir, const char *name);
static void push_directory(walk_t *w, std::string path);
static void read_directory(walk_t *w, reader_t *r, const std::string &path);
static void walk_tree(walk_t *w, reader_t *r);
static void deal_finds(reader_t *r, const std::vector<order_t> *splitters);
static void sort_bucket(std::vector<reader_t> *readers, size_t bucket, size_t width);
static int list_tree(int threads, bool own_table);

static int
fold(unsigned char c)
{
	return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
}

// The 8 bytes at p, the first the highest, so that words compare as the
// bytes do.
static uint64_t
word_at(const char *p)
{
	uint64_t w = 0;
	for (int i = 0; i < 8; i++)
		w = w << 8 | static_cast<unsigned char>(p[i]);
	return w;
}

// Eight bytes folded at once: each byte from 'a' to 'z' less 0x20. A byte's
// high bit in ge_a says it is at least 'a' in its low seven bits, in le_z
// at most 'z'; a byte of 0x80 or more is left as it is.
static uint64_t
fold_word(uint64_t x)
{
	const uint64_t high = 0x8080808080808080u;
	uint64_t ge_a = (x | high) - 0x6161616161616161u;
	uint64_t le_z = ~((x | high) - 0x7B7B7B7B7B7B7B7Bu);
	uint64_t lower = ge_a & le_z & ~x & high;
	return x - (lower >> 2);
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

// The first 8 bytes of name folded, packed big-endian, zeros past its end:
// names that differ there compare as their keys do, since a name holds no
// NUL and a zero sorts below every byte, as the shorter name sorts first.
static uint64_t
fold_key(const char *name, size_t len)
{
	uint64_t key = 0;
	for (size_t i = 0; i < 8; i++)
		key = key << 8 | (i < len ? static_cast<uint64_t>(fold(name[i])) : 0);
	return key;
}

// piclog's order of two names whose keys are equal: a-z folded to capitals,
// compared as unsigned bytes, the shorter first; names that fold equal in
// the order of their bytes. Equal keys mean equal folded first 8 bytes, or
// names of one length under 8 that fold equal, so the folded comparison
// goes on from there, 8 bytes at a time.
static int
compare_after_key(const char *a, size_t na, const char *b, size_t nb)
{
	size_t n = std::min(na, nb);
	size_t i = std::min<size_t>(8, n);
	for (; i + 8 <= n; i += 8) {
		uint64_t x = fold_word(word_at(a + i)), y = fold_word(word_at(b + i));
		if (x != y)
			return x < y ? -1 : 1;
	}
	for (; i < n; i++) {
		int d = fold(a[i]) - fold(b[i]);
		if (d != 0)
			return d;
	}
	if (na != nb)
		return na < nb ? -1 : 1;
	return memcmp(a, b, n);
}

static bool
sorted_before(const order_t &a, const order_t &b)
{
	if (a.key != b.key)
		return a.key < b.key;
	return compare_after_key(a.name, a.len, b.name, b.len) < 0;
}

static uint64_t
power_of_two(int e)
{
	if (e <= 0)
		return 1;
	return e >= 64 ? 0 : uint64_t{1} << e;
}

// The four calls of one picture, name taken in the directory open as dir.
static void
read_picture(int dir, const char *name, int kind, header_t *p)
{
	p->invalid = true;
	int fd = openat(dir, name, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
	if (fd < 0)
		return;
	unsigned char h[128] = {0};
	size_t want = kind == 0 ? 11 : 128;
	struct stat st;
	if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
		close(fd);
		return;
	}
	ssize_t got = read(fd, h, want);
	close(fd);
	p->size = st.st_size;
	p->mtime = st.st_mtim.tv_sec;
	bool sig;
	if (kind == 0) {
		sig = memcmp(h, "GIF", 3) == 0;
		p->width = get_u16le(h + 6), p->height = get_u16le(h + 8);
		p->colours = power_of_two((h[10] & 7) + 1);
	} else if (kind == 1) {
		sig = h[0] == 10;
		p->width = static_cast<uint16_t>(get_u16le(h + 8) - get_u16le(h + 4)) + 1u;
		p->height = static_cast<uint16_t>(get_u16le(h + 10) - get_u16le(h + 6)) + 1u;
		p->colours = power_of_two(static_cast<int8_t>(h[3]) * static_cast<int8_t>(h[65]));
	} else {
		sig = memcmp(h, "PUZ", 3) == 0;
		p->width = get_u16le(h + 12), p->height = get_u16le(h + 14);
		p->colours = power_of_two(static_cast<int8_t>(h[3]) * static_cast<int8_t>(h[65]));
	}
	p->invalid = !(sig && got == static_cast<ssize_t>(want));
}

// A descriptor table of the calling thread's own; false where the system
// refuses, and the thread goes on with the shared one.
static bool
take_own_table()
{
	return unshare(CLONE_FILES) == 0;
}

// The date days after 1970-01-01 on the proleptic Gregorian calendar, in
// eras of 400 years of 146097 days counted from 0000-03-01.
static void
civil_date(int64_t days, header_t *h)
{
	int64_t z = days + 719468;
	int64_t era = (z >= 0 ? z : z - 146096) / 146097;
	int64_t doe = z - era * 146097;
	int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
	int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
	int64_t mp = (5 * doy + 2) / 153;
	h->day = static_cast<uint8_t>(doy - (153 * mp + 2) / 5 + 1);
	h->month = static_cast<uint8_t>(mp < 10 ? mp + 3 : mp - 9);
	h->year = yoe + era * 400 + (h->month <= 2 ? 1 : 0);
}

// The offset from UTC of every second of the hour, when its first and last
// second have the same: remembered, or asked of localtime_r and remembered.
// False in an hour in which the clocks change.
static bool
hour_offset(hour_cache_t *cache, int64_t hour, int32_t *offset)
{
	size_t slot = static_cast<size_t>(static_cast<uint64_t>(hour) * 0x9E3779B97F4A7C15u >>
	                                  (64 - hour_slots_log));
	if (!cache->used[slot] || cache->hour[slot] != hour) {
		struct tm first, last;
		time_t a = static_cast<time_t>(hour * 3600), b = a + 3599;
		if (localtime_r(&a, &first) == nullptr || localtime_r(&b, &last) == nullptr ||
		    first.tm_gmtoff != last.tm_gmtoff || first.tm_gmtoff <= INT32_MIN ||
		    first.tm_gmtoff >= INT32_MAX)
			return false;
		cache->used[slot] = true;
		cache->hour[slot] = hour;
		cache->offset[slot] = static_cast<int32_t>(first.tm_gmtoff);
	}
	*offset = cache->offset[slot];
	return true;
}

// The local date of h's mtime, as localtime_r gives it: from its hour's
// offset, or asked of localtime_r where the clocks change within the hour
// or the time is too far out for the hour's arithmetic.
static void
make_date(hour_cache_t *cache, header_t *h)
{
	int64_t t = h->mtime;
	constexpr int64_t far = int64_t{1} << 50;
	int32_t offset;
	if (t > -far && t < far && hour_offset(cache, t >= 0 ? t / 3600 : (t - 3599) / 3600, &offset)) {
		int64_t local = t + offset;
		civil_date(local >= 0 ? local / 86400 : (local - 86399) / 86400, h);
		return;
	}
	struct tm tm;
	time_t tt = static_cast<time_t>(t);
	if (localtime_r(&tt, &tm) == nullptr) {
		h->month = h->day = 0, h->year = 0;
		return;
	}
	h->month = static_cast<uint8_t>(tm.tm_mon + 1), h->day = static_cast<uint8_t>(tm.tm_mday);
	h->year = int64_t{tm.tm_year} + 1900;
}

// The banner and the column headings; the "Filename" field and the dashed
// line widen with a name column wider than 12.
static std::string
heading(size_t width)
{
	size_t more = width > 12 ? width - 12 : 0;
	return "\n         PICLOG    -    Imagelister   -    Version 1.3  -  5-11-91"
	       "\n         Catalogues the GIF, PCX and PUZ pictures of a directory"
	       "\n         Free software; report problems to the piclog maintainers"
	       "\n"
	       "\n         Filename        " +
	       std::string(more, ' ') +
	       "Resolution       File Date      Size      "
	       "\n        -----------------------------------------------------------" +
	       std::string(more, '-') + "\n";
}

// Writes the decimal digits of v at to; returns the end.
static char *
put_decimal(char *to, uint64_t v)
{
	char digits[20];
	int n = 0;
	do {
		digits[n++] = static_cast<char>('0' + v % 10);
		v /= 10;
	} while (v != 0);
	while (n > 0)
		*to++ = digits[--n];
	return to;
}

// Room one row may take beyond the name column: the spaces and tabs, a
// resolution of three 20-digit numbers, a date of a 20-digit year and a
// size of 20 digits.
constexpr size_t row_room = 9 + 4 + 62 + 3 + 27 + 3 + 20 + 2;

// One row at to, as
//   "         %s%*s    %-14s   %9s   %7" PRId64 " \n"
// would write it (the name padded to width), or the name and "Invalid
// Filetype"; returns the end. A date takes at least 10 of its 9 places.
static char *
put_row(char *to, const char *name, size_t len, const header_t &h, size_t width)
{
	memset(to, ' ', 9);
	to += 9;
	memcpy(to, name, len);
	to += len;
	if (h.invalid) {
		memcpy(to, "\t\tInvalid Filetype\n", 19);
		return to + 19;
	}
	size_t pad = (len < width ? width - len : 0) + 4;
	memset(to, ' ', pad);
	to += pad;
	char *res = to;
	to = put_decimal(to, h.width);
	*to++ = 'x';
	to = put_decimal(to, h.height);
	*to++ = 'x';
	to = put_decimal(to, h.colours);
	pad = (to - res < 14 ? 14 - static_cast<size_t>(to - res) : 0) + 3;
	memset(to, ' ', pad);
	to += pad;
	*to++ = static_cast<char>('0' + h.month / 10);
	*to++ = static_cast<char>('0' + h.month % 10);
	*to++ = '-';
	*to++ = static_cast<char>('0' + h.day / 10);
	*to++ = static_cast<char>('0' + h.day % 10);
	*to++ = '-';
	if (h.year >= 0 && h.year <= 9999) {
		unsigned y = static_cast<unsigned>(h.year);
		for (int d = 3; d >= 0; d--, y /= 10)
			to[d] = static_cast<char>('0' + y % 10);
		to += 4;
	} else if (h.year < 0) {
		*to++ = '-';
		to = put_decimal(to, 0 - static_cast<uint64_t>(h.year));
	} else {
		to = put_decimal(to, static_cast<uint64_t>(h.year));
	}
	memset(to, ' ', 3);
	to += 3;
	char size[20];
	char *end = put_decimal(size, static_cast<uint64_t>(h.size));
	size_t digits = static_cast<size_t>(end - size);
	if (digits < 7) {
		memset(to, ' ', 7 - digits);
		to += 7 - digits;
	}
	memcpy(to, size, digits);
	to += digits;
	*to++ = ' ';
	*to++ = '\n';
	return to;
}

static std::string
summary(const long count[3])
{
	char text[128];
	snprintf(text, sizeof text, "\n\n\tFiles processed: Gif= %ld, Pcx= %ld, Puz= %ld\n\n",
	         count[0], count[1], count[2]);
	return text;
}

// Writes the buffers to standard output, in order, with one writev; another
// only where the descriptor took less.
static bool
write_all(std::vector<iovec> *iov)
{
	size_t at = 0;
	while (at < iov->size() && (*iov)[at].iov_len == 0)
		at++;
	while (at < iov->size()) {
		int n = static_cast<int>(std::min<size_t>(iov->size() - at, IOV_MAX));
		ssize_t done = writev(STDOUT_FILENO, &(*iov)[at], n);
		if (done < 0 && errno == EINTR)
			continue;
		if (done < 0)
			return false;
		size_t left = static_cast<size_t>(done);
		while (at < iov->size() && left >= (*iov)[at].iov_len)
			left -= (*iov)[at++].iov_len;
		if (left > 0) {
			(*iov)[at].iov_base = static_cast<char *>((*iov)[at].iov_base) + left;
			(*iov)[at].iov_len -= left;
		}
	}
	return true;
}

static entry_t *
entry_at(found_t *f, size_t i)
{
	return &f->blocks[i >> block_log][i & ((size_t{1} << block_log) - 1)];
}

// One reader of a directory: its own table, then the next picture until
// the pass is over and none is left, each into that picture's own entry.
// Where it has caught up with the pass it gives way to the other threads,
// the pass's first, until more is published.
static void
read_pictures(found_t *f)
{
	if (f->own_table && !take_own_table())
		f->shared_table = true;
	for (;;) {
		size_t i = f->next.fetch_add(1, std::memory_order_relaxed);
		while (i >= f->published.load(std::memory_order_acquire)) {
			// The pass publishes its last entries before it says it is done.
			if (f->done.load(std::memory_order_acquire) &&
			    i >= f->published.load(std::memory_order_acquire))
				return;
			sched_yield();
		}
		entry_t *e = entry_at(f, i);
		read_picture(AT_FDCWD, e->name, e->kind, &e->head);
	}
}

// The current directory: one pass, each header read as found (one thread),
// or by the readers as the pass publishes them; then in this thread the
// keys, one sort, and the dates and the rows.
static int
list_directory(int threads, bool own_table, int style, bool wide)
{
	found_t found;
	found.own_table = own_table;
	std::vector<std::unique_ptr<char[]>> names;  // the arena of the names
	char *name_at = nullptr;
	size_t name_left = 0;
	size_t n = 0;
	long count[3] = {0, 0, 0};
	bool full = false;
	DIR *dir = opendir(".");
	if (dir == nullptr)
		return 1;
	std::vector<std::thread> pool;
	for (int t = 0; t < threads && threads > 1; t++)
		pool.emplace_back(read_pictures, &found);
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
		size_t len = strlen(d->d_name);
		if (name_left < len + 1) {
			names.emplace_back(new char[1 << 20]);
			name_at = names.back().get();
			name_left = 1 << 20;
		}
		if ((n >> block_log) >= blocks_most) {
			full = true;
			break;
		}
		if ((n & ((size_t{1} << block_log) - 1)) == 0) {
			found.owned.emplace_back(new entry_t[size_t{1} << block_log]);
			found.blocks[n >> block_log] = found.owned.back().get();
		}
		entry_t *e = entry_at(&found, n);
		memcpy(name_at, d->d_name, len + 1);
		e->name = name_at, e->len = len, e->kind = kind;
		name_at += len + 1;
		name_left -= len + 1;
		count[kind]++;
		n++;
		if (threads <= 1)
			read_picture(AT_FDCWD, e->name, kind, &e->head);
		else if (n % 64 == 0)
			found.published.store(n, std::memory_order_release);
	}
	closedir(dir);
	found.published.store(n, std::memory_order_release);
	found.done.store(true, std::memory_order_release);
	for (std::thread &t : pool)
		t.join();
	if (found.shared_table) {
		fputs("piclog_baseline: a reader was refused a descriptor table of its own\n", stderr);
		return 1;
	}
	if (full) {
		fputs("piclog_baseline: more pictures than it has room for\n", stderr);
		return 1;
	}

	// In style 1 the kinds are listed one after the other, each sorted by
	// name: the order is laid out kind by kind and each kind sorted alone.
	bool by_kind = style == 1;
	std::vector<order_t> order(n);
	size_t start[4] = {0, 0, 0, n};
	if (by_kind)
		start[1] = static_cast<size_t>(count[0]), start[2] = start[1] + static_cast<size_t>(count[1]);
	size_t at[3] = {start[0], start[1], start[2]};
	size_t width = 12, longest = 0;
	for (size_t i = 0; i < n; i++) {
		const entry_t *e = entry_at(&found, i);
		order[at[by_kind ? e->kind : 0]++] = {fold_key(e->name, e->len), e->name, e->len, &e->head};
		longest = std::max(longest, e->len);
	}
	if (wide)
		width = std::max(width, longest);
	for (int k = 0; k < (by_kind ? 3 : 1); k++)
		std::sort(order.begin() + static_cast<long>(start[k]),
		          order.begin() + static_cast<long>(by_kind ? start[k + 1] : n), sorted_before);

	// The rows go out from one buffer of 256 KiB and a row, written each
	// time it fills: it stays in the processor's cache, where a buffer of
	// the whole listing would cost a fresh page every 4 KiB.
	constexpr size_t flush_at = size_t{1} << 18;
	std::string top = heading(width), bottom = summary(count);
	size_t room = std::max(flush_at, top.size()) + std::max(longest, width) + row_room + 3 +
	              bottom.size();
	std::unique_ptr<char[]> listing(new char[room]);
	char *to = listing.get();
	memcpy(to, top.data(), top.size());
	to += top.size();
	bool written = true;
	hour_cache_t *cache = new hour_cache_t();
	// An empty section of style 1 is one empty line.
	for (int k = 0; k < (by_kind ? 3 : 1); k++) {
		size_t end = by_kind ? start[k + 1] : n;
		if (by_kind && start[k] == end)
			*to++ = '\n';
		for (size_t i = start[k]; i < end; i++) {
			if (static_cast<size_t>(to - listing.get()) >= flush_at) {
				std::vector<iovec> iov{{listing.get(), static_cast<size_t>(to - listing.get())}};
				written = write_all(&iov) && written;
				to = listing.get();
			}
			// The sorted order visits the entries and names out of the
			// order they were made in: each is asked for 8 rows ahead.
			if (i + 8 < end) {
				__builtin_prefetch(order[i + 8].head);
				__builtin_prefetch(order[i + 8].name);
			}
			header_t h = *order[i].head;
			make_date(cache, &h);
			to = put_row(to, order[i].name, order[i].len, h, width);
		}
	}
	delete cache;
	memcpy(to, bottom.data(), bottom.size());
	to += bottom.size();
	if (n == 0)
		fputs("\n\t No Graphics Files found ", stderr);
	std::vector<iovec> iov{{listing.get(), static_cast<size_t>(to - listing.get())}};
	written = write_all(&iov) && written;
	return written ? 0 : 1;
}

// Copies dir/name into the reader's arena; the copy lives as long as the reader.
static const char *
keep_path(reader_t *r, const std::string &dir, const char *name)
{
	size_t n = strlen(name);
	size_t len = dir.size() + (dir.empty() ? 0 : 1) + n;
	if (r->chunk_left < len + 1) {
		size_t size = std::max<size_t>(len + 1, 1 << 20);
		r->chunks.emplace_back(new char[size]);
		r->chunk_at = r->chunks.back().get();
		r->chunk_left = size;
	}
	char *at = r->chunk_at;
	if (!dir.empty()) {
		memcpy(at, dir.data(), dir.size());
		at[dir.size()] = '/';
	}
	memcpy(at + len - n, name, n + 1);
	r->chunk_at += len + 1;
	r->chunk_left -= len + 1;
	r->widest = std::max(r->widest, len);
	return at;
}

static void
push_directory(walk_t *w, std::string path)
{
	{
		std::lock_guard<std::mutex> hold(w->lock);
		w->queue.push_back(std::move(path));
		w->pending++;
	}
	w->more.notify_one();
}

// Reads one directory of the tree: each subdirectory is queued as it is
// found, each picture's header read at once. The directory is opened by its
// path from the top, whose descriptor every reader's table holds: a
// descriptor one reader opens after taking a table of its own is seen by
// no other.
static void
read_directory(walk_t *w, reader_t *r, const std::string &path)
{
	int fd = openat(w->top, path.empty() ? "." : path.c_str(),
	                O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
	DIR *dir = fd < 0 ? nullptr : fdopendir(fd);
	if (dir == nullptr) {
		if (fd >= 0)
			close(fd);
		fprintf(stderr, "piclog_baseline: cannot read directory %s\n", path.c_str());
		w->unreadable = true;
		return;
	}
	for (;;) {
		// readdir leaves errno alone at the end: only a failure sets it.
		errno = 0;
		struct dirent *d = readdir(dir);
		if (d == nullptr)
			break;
		if (d->d_name[0] == '.')
			continue;
		unsigned char type = d->d_type;
		if (type == DT_UNKNOWN) {
			struct stat st;
			if (fstatat(fd, d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
				continue;
			type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK
			       : S_ISREG(st.st_mode)                                ? DT_REG
			                                                            : DT_UNKNOWN;
		}
		if (type == DT_DIR) {
			push_directory(w, path.empty() ? std::string(d->d_name) : path + "/" + d->d_name);
			continue;
		}
		int kind = kind_of(d->d_name);
		if (kind < 0 || (type != DT_REG && type != DT_LNK))
			continue;
		if (type == DT_LNK) {
			// A link to a regular file is a picture; one to a directory is
			// neither walked nor listed.
			struct stat st;
			if (fstatat(fd, d->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode))
				continue;
		}
		tree_picture_t p;
		read_picture(fd, d->d_name, kind, &p.head);
		p.path = keep_path(r, path, d->d_name);
		p.len = strlen(p.path);
		r->found.push_back(p);
		r->count[kind]++;
	}
	if (errno != 0) {
		fprintf(stderr, "piclog_baseline: cannot read directory %s\n", path.c_str());
		w->unreadable = true;
	}
	closedir(dir);
}

// One reader's walk: directories from the shared queue until none is queued
// and none is being read (a directory being read may queue more).
static void
walk_tree(walk_t *w, reader_t *r)
{
	if (w->own_table && !take_own_table())
		w->shared_table = true;
	for (;;) {
		std::string path;
		{
			std::unique_lock<std::mutex> hold(w->lock);
			w->more.wait(hold, [w] { return !w->queue.empty() || w->pending == 0; });
			if (w->queue.empty())
				break;
			path = std::move(w->queue.front());
			w->queue.pop_front();
		}
		read_directory(w, r, path);
		std::lock_guard<std::mutex> hold(w->lock);
		if (--w->pending == 0)
			w->more.notify_all();
	}
}

// One reader's finds keyed and dealt into the buckets the splitters cut,
// bucket b holding what sorts from splitter b - 1 to before splitter b:
// counted first, then laid out bucket by bucket in dealt.
static void
deal_finds(reader_t *r, const std::vector<order_t> *splitters)
{
	size_t buckets = splitters->size() + 1;
	std::vector<order_t> keyed(r->found.size());
	std::vector<uint32_t> bucket_of(r->found.size());
	r->bucket_at.assign(buckets + 1, 0);
	for (size_t i = 0; i < r->found.size(); i++) {
		const tree_picture_t &p = r->found[i];
		keyed[i] = {fold_key(p.path, p.len), p.path, p.len, &p.head};
		bucket_of[i] = static_cast<uint32_t>(
		    std::upper_bound(splitters->begin(), splitters->end(), keyed[i], sorted_before) -
		    splitters->begin());
		r->bucket_at[bucket_of[i] + 1]++;
	}
	for (size_t b = 0; b < buckets; b++)
		r->bucket_at[b + 1] += r->bucket_at[b];
	std::vector<size_t> at(r->bucket_at.begin(), r->bucket_at.end() - 1);
	r->dealt.resize(keyed.size());
	for (size_t i = 0; i < keyed.size(); i++)
		r->dealt[at[bucket_of[i]]++] = keyed[i];
}

// Bucket number bucket gathered from every reader, sorted, and made into
// rows in the buffer of the reader of that number.
static void
sort_bucket(std::vector<reader_t> *readers, size_t bucket, size_t width)
{
	std::vector<order_t> order;
	size_t total = 0;
	for (const reader_t &r : *readers)
		total += r.bucket_at[bucket + 1] - r.bucket_at[bucket];
	order.reserve(total);
	for (const reader_t &r : *readers)
		order.insert(order.end(), r.dealt.begin() + static_cast<long>(r.bucket_at[bucket]),
		             r.dealt.begin() + static_cast<long>(r.bucket_at[bucket + 1]));
	std::sort(order.begin(), order.end(), sorted_before);
	size_t room = 0;
	for (const order_t &o : order)
		room += std::max(o.len, width) + row_room;
	reader_t &mine = (*readers)[bucket];
	mine.rows.reset(new char[room]);
	char *to = mine.rows.get();
	for (const order_t &o : order)
		to = put_row(to, o.name, o.len, *o.head, width);
	mine.rows_len = static_cast<size_t>(to - mine.rows.get());
}

// The tree below the current directory, walked and listed side by side.
static int
list_tree(int threads, bool own_table)
{
	size_t n = static_cast<size_t>(std::max(1, threads));
	walk_t walk;
	walk.own_table = own_table;
	walk.top = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (walk.top < 0)
		return 1;
	push_directory(&walk, "");
	std::vector<reader_t> readers(n);
	std::vector<std::thread> pool;
	for (size_t t = 0; t < n; t++)
		pool.emplace_back(walk_tree, &walk, &readers[t]);
	for (std::thread &t : pool)
		t.join();
	pool.clear();
	if (walk.shared_table) {
		fputs("piclog_baseline: a reader was refused a descriptor table of its own\n", stderr);
		return 1;
	}

	// The dates in this thread; the width, the counts and the samples of
	// each reader's finds, 64 of each, sorted: every 64th of them splits.
	size_t width = 12, total = 0;
	long count[3] = {0, 0, 0};
	hour_cache_t *cache = new hour_cache_t();
	std::vector<order_t> samples;
	for (reader_t &r : readers) {
		for (tree_picture_t &p : r.found)
			make_date(cache, &p.head);
		width = std::max(width, r.widest);
		total += r.found.size();
		for (int k = 0; k < 3; k++)
			count[k] += r.count[k];
		for (size_t s = 0; s < 64 && !r.found.empty(); s++) {
			const tree_picture_t &p = r.found[(2 * s + 1) * r.found.size() / 128];
			samples.push_back({fold_key(p.path, p.len), p.path, p.len, &p.head});
		}
	}
	delete cache;
	std::sort(samples.begin(), samples.end(), sorted_before);
	std::vector<order_t> splitters;
	for (size_t b = 1; b < n && !samples.empty(); b++)
		splitters.push_back(samples[b * samples.size() / n]);
	// With no pictures, every bucket is empty: one bucket each still.
	while (splitters.size() + 1 < n)
		splitters.push_back({0, "", 0, nullptr});

	for (size_t t = 0; t < n; t++)
		pool.emplace_back(deal_finds, &readers[t], &splitters);
	for (std::thread &t : pool)
		t.join();
	pool.clear();
	for (size_t b = 0; b < n; b++)
		pool.emplace_back(sort_bucket, &readers, b, width);
	for (std::thread &t : pool)
		t.join();

	std::string top = heading(width), bottom = summary(count);
	std::vector<iovec> iov;
	iov.push_back({&top[0], top.size()});
	for (reader_t &r : readers)
		iov.push_back({r.rows.get(), r.rows_len});
	iov.push_back({&bottom[0], bottom.size()});
	if (total == 0)
		fputs("\n\t No Graphics Files found ", stderr);
	bool written = write_all(&iov);
	close(walk.top);
	return written && !walk.unreadable ? 0 : 1;
}

int
main(int argc, char **argv)
{
	int threads = 1, style = 1;
	bool own_table = false, tree = false, wide = false;
	int opt;
	while ((opt = getopt(argc, argv, "ors:w")) != -1) {
		switch (opt) {
		case 'o':
			own_table = true;
			break;
		case 'r':
			tree = true;
			break;
		case 's':
			style = atoi(optarg);
			break;
		case 'w':
			wide = true;
			break;
		default:
			fputs("usage: piclog_baseline [-o] [-r] [-s STYLE] [-w] [THREADS]\n", stderr);
			return 2;
		}
	}
	if (optind < argc)
		threads = atoi(argv[optind]);
	if (threads < 1 || threads > 1000 || (style != 1 && style != 2)) {
		fputs("usage: piclog_baseline [-o] [-r] [-s STYLE] [-w] [THREADS]\n", stderr);
		return 2;
	}
	tzset();
	return tree ? list_tree(threads, own_table) : list_directory(threads, own_table, style, wide);
}
