// PENDING: the ico decoder.
#include "headers.h"

int
decode_ico(picture_bytes_t *, picture_values_t *)
{
	return -1;
}

