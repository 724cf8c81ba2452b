// PENDING: the qoi decoder.
#include "headers.h"

int
decode_qoi(picture_bytes_t *, picture_values_t *)
{
	return -1;
}

