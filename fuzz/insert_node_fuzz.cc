// Any sequence of names into the catalogue: the list holds every record
// once, sorted by folded name with equal names in arrival order, and its
// links agree walked from either end.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "catalogue.h"
#include "fuzz_check.h"
#include "run_state.h"

static std::string folded(const std::string &name);
static int sign(int v);

// The name with a to z as capitals, for an order worked out apart from
// compare_names.
static std::string
folded(const std::string &name)
{
	std::string f = name;
	for (char &c : f)
		if (c >= 'a' && c <= 'z')
			c = static_cast<char>(c - 'a' + 'A');
	return f;
}

static int
sign(int v)
{
	return (v > 0) - (v < 0);
}

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	// Names are the runs between zero bytes, as no file name holds one.
	std::vector<std::string> names;
	const char *p = reinterpret_cast<const char *>(data), *end = p + size;
	while (p < end && names.size() < 2000) {
		const char *stop = static_cast<const char *>(memchr(p, 0, static_cast<size_t>(end - p)));
		if (stop == nullptr)
			stop = end;
		names.emplace_back(p, stop);
		p = stop + 1;
	}

	for (size_t i = 0; i + 1 < names.size(); i++) {
		const std::string &a = names[i], &b = names[i + 1];
		int ab = compare_names(a, b);
		fuzz_check(sign(ab) == -sign(compare_names(b, a)));
		fuzz_check(compare_names(a, a) == 0);
		std::string fa = folded(a), fb = folded(b);
		// Folded bytes compare as unsigned values, and std::string compares
		// chars as unsigned too.
		fuzz_check(sign(ab) == sign(fa.compare(fb)));
	}

	release_catalogue();
	for (size_t i = 0; i < names.size(); i++) {
		file_node_t *node = new file_node_t;  // the catalogue owns it once inserted
		node->filename = names[i];
		node->probe.filesize = static_cast<int64_t>(i);  // arrival order
		fuzz_check(insert_node(node) == 0);
	}

	std::vector<size_t> want(names.size());
	for (size_t i = 0; i < want.size(); i++)
		want[i] = i;
	std::stable_sort(want.begin(), want.end(), [&](size_t a, size_t b) {
		return folded(names[a]).compare(folded(names[b])) < 0;
	});

	// Forward: every record once, in the order wanted, each linked back to
	// the one before it.
	size_t count = 0;
	const file_node_t *before = nullptr;
	for (const file_node_t *n = start_node; n != nullptr; n = n->next) {
		fuzz_check(count < want.size());
		fuzz_check(n->prior == before);
		fuzz_check(static_cast<size_t>(n->probe.filesize) == want[count]);
		fuzz_check(n->filename == names[want[count]]);
		if (before != nullptr)
			fuzz_check(compare_names(before->filename, n->filename) <= 0);
		before = n;
		count++;
	}
	fuzz_check(count == names.size());
	fuzz_check(last_node == before);

	// Backward: the same records in reverse.
	for (const file_node_t *n = last_node; n != nullptr; n = n->prior) {
		fuzz_check(count > 0);
		count--;
		fuzz_check(static_cast<size_t>(n->probe.filesize) == want[count]);
	}
	fuzz_check(count == 0);

	// Release the records as the report walks do; the next insertion starts
	// a new catalogue.
	release_catalogue();
	fuzz_check(start_node == nullptr && last_node == nullptr);
	return 0;
}
