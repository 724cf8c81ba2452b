/*
 * Runs part once for each index below parts, on threads where possible, and returns when all have
 * finished.
 */
#include "side_by_side.h"

#include <system_error>
#include <thread>
#include <vector>

void
side_by_side(size_t parts, const std::function<void(size_t)> &part)
{
	std::vector<std::thread> threads;
	for (size_t p = 0; p < parts; p++) {
		try {
			if (p + 1 < parts) {
				threads.emplace_back(part, p);
				continue;
			}
		} catch (const std::system_error &) {
		}
		// Reached by the last part, and by one whose thread could not be started.
		part(p);
	}
	for (std::thread &t : threads)
		t.join();
}
