// Micro-benchmarks of sorted insertion: a whole catalogue of n records built
// with insert_node, for records arriving in name order, in reverse order, at
// random, and as three sorted runs one after the other (the three kinds of a
// directory in one list). A record that goes after the tail is appended at once, so a
// sorted build is linear; any other arrival searches the index, log n
// comparisons each, so the build is n log n. The per_insert counter shows the
// cost of one insertion directly.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "catalogue.h"
#include "run_state.h"

namespace {

enum arrival_t { sorted, reversed, shuffled, three_runs };

// n distinct names in mixed letter case, in the given arrival order.
std::vector<std::string>
make_names(size_t n, arrival_t arrival)
{
	static const char *const prefixes[] = {"IMG_", "img_", "Photo-", "DSC", "scan "};
	std::mt19937 rng(1991);
	std::vector<std::string> names;
	for (size_t i = 0; i < n; i++) {
		char name[64];
		snprintf(name, sizeof name, "%s%06zu.%s", prefixes[rng() % 5], i,
		         rng() % 2 ? "gif" : "GIF");
		names.push_back(name);
	}
	std::sort(names.begin(), names.end(), [](const std::string &a, const std::string &b) {
		return compare_names(a, b) < 0;
	});
	if (arrival == reversed) {
		std::reverse(names.begin(), names.end());
	} else if (arrival == shuffled) {
		std::shuffle(names.begin(), names.end(), rng);
	} else if (arrival == three_runs) {
		// Three sorted runs whose names interleave, one after the other: the
		// three kinds of one directory merged into one list.
		auto second = std::stable_partition(names.begin(), names.end(),
		                                    [&](const std::string &) { return rng() % 3 == 0; });
		std::stable_partition(second, names.end(),
		                      [&](const std::string &) { return rng() % 2 == 0; });
	}
	return names;
}

void
build_catalogue(benchmark::State &state, arrival_t arrival)
{
	size_t n = static_cast<size_t>(state.range(0));
	std::vector<std::string> names = make_names(n, arrival);
	std::vector<file_node_t *> nodes(n);
	for (auto _ : state) {
		state.PauseTiming();
		// An empty catalogue: the first insertion starts the list and its
		// index anew, as after a report walk.
		release_catalogue();
		for (size_t i = 0; i < n; i++) {
			nodes[i] = new file_node_t;
			nodes[i]->filename = names[i];
		}
		state.ResumeTiming();
		for (file_node_t *node : nodes)
			insert_node(node);
		benchmark::DoNotOptimize(start_node);
	}
	// A build that came out unsorted or short fails the benchmark, so that
	// no figure times a broken insertion.
	size_t count = 0;
	bool ordered = true;
	for (file_node_t *p = start_node; p != nullptr; p = p->next, count++)
		if (p->next != nullptr && compare_names(p->filename, p->next->filename) > 0)
			ordered = false;
	if (!ordered || count != n)
		state.SkipWithError("the catalogue is not the sorted list of every record");
	release_catalogue();

	state.SetComplexityN(state.range(0));
	state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
	state.counters["per_insert"] = benchmark::Counter(
		static_cast<double>(state.iterations() * n),
		benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void
BM_insert_sorted(benchmark::State &state)
{
	build_catalogue(state, sorted);
}

void
BM_insert_reversed(benchmark::State &state)
{
	build_catalogue(state, reversed);
}

void
BM_insert_random(benchmark::State &state)
{
	build_catalogue(state, shuffled);
}

void
BM_insert_three_runs(benchmark::State &state)
{
	build_catalogue(state, three_runs);
}

}  // namespace

BENCHMARK(BM_insert_sorted)->RangeMultiplier(10)->Range(1000, 100000)->Complexity(benchmark::oN);
BENCHMARK(BM_insert_reversed)->RangeMultiplier(10)->Range(1000, 100000)->Complexity(benchmark::oNLogN);
BENCHMARK(BM_insert_random)->RangeMultiplier(10)->Range(1000, 100000)->Complexity(benchmark::oNLogN);
BENCHMARK(BM_insert_three_runs)->RangeMultiplier(10)->Range(1000, 100000)->Complexity(benchmark::oNLogN);

BENCHMARK_MAIN();
