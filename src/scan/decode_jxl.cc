// PENDING: the jxl decoder.
#include "headers.h"

int
decode_jxl(picture_bytes_t *, picture_values_t *)
{
	return -1;
}

