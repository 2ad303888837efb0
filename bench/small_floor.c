/* The floor under adjlist on a small input: what a program that writes a
 * report of 1023 lines, a write for each, cannot avoid.  It reads the
 * whole input in blocks of 256 KiB, then formats the 1023 lines of an empty
 * report, "1: " to "1023: ", with printf's formatting into a buffer, and
 * writes each with a write of its own, as adjlist flushes each line.  It
 * parses and stores nothing, and it is a C program linked with the C
 * library alone, so that it starts as fast as a program can here.  On
 * the input 1023 0 it writes adjlist's report, byte for byte.
 *
 * usage: adjlist-small-floor < graph > report
 */
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

static char block[1 << 18];

static void fail(const char *what)
{
	fprintf(stderr, "adjlist-small-floor: %s: %s\n", what, strerror(errno));
	_exit(1);
}

int main(void)
{
	for (;;) {
		ssize_t got = read(STDIN_FILENO, block, sizeof block);
		if (got == 0)
			break;
		if (got < 0 && errno != EINTR)
			fail("read");
	}
	char line[16];
	for (int v = 1; v <= 1023; v++) {
		int len = snprintf(line, sizeof line, "%d: \n", v);
		const char *p = line;
		while (len > 0) {
			ssize_t put = write(STDOUT_FILENO, p, (size_t)len);
			if (put < 0) {
				if (errno == EINTR)
					continue;
				fail("write");
			}
			p += put;
			len -= (int)put;
		}
	}
	return 0;
}
