// Any bytes from a keyboard: the first key is never longer than the bytes,
// is at least one byte once nothing more will come, and ends where it ends
// whatever comes after it, so a key read never takes a byte of the next key.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "fuzz_check.h"
#include "host/key_read.h"

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	size_t whole = key_read_length(data, size, true);
	fuzz_check(whole <= size);
	fuzz_check(size == 0 || whole >= 1);
	size_t waiting = key_read_length(data, size, false);
	fuzz_check(waiting == 0 || waiting == whole);
	// Each shorter run of the same bytes either waits for more or ends the
	// key at the same place.
	for (size_t n = 1; n < size; n++) {
		size_t got = key_read_length(data, n, false);
		fuzz_check(got == 0 || got == key_read_length(data, size, false));
		if (got == 0)
			fuzz_check(key_read_length(data, n, true) <= n);
	}
	return 0;
}
