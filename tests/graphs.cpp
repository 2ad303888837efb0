// The graphs of tests/old_kernel.py, each made to take the storage down one
// of its paths, and the sum of a report, so that a guest with a shell and
// nothing else can make the input and reduce the report to one line.
//
// usage: adjlist-graphs names        the graphs' names, one a line
//        adjlist-graphs write NAME   the graph NAME on standard output
//        adjlist-graphs sum          "BYTES HASH" of standard input: its
//                                    byte count and 64-bit FNV-1a hash
//
// It is linked statically for the guest, and the host runs the same binary,
// so the graphs are the same bytes on both.  Every graph has n = 1023.

#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace
{

// Standard output, a large block at a time.
char obuf[1 << 20];
size_t used = 0;

void flush()
{
	for (size_t done = 0; done < used;) {
		ssize_t k = write(STDOUT_FILENO, obuf + done, used - done);
		if (k < 0 && errno == EINTR)
			continue;
		if (k <= 0) {
			std::fprintf(stderr, "adjlist-graphs: write error: %s\n",
			             std::strerror(errno));
			_exit(1);
		}
		done += size_t(k);
	}
	used = 0;
}

// An edge line, "x y\n": the longest is 4 + 1 + 11 + 1 bytes.
void put_edge(int32_t x, int32_t y)
{
	if (used + 32 > sizeof obuf)
		flush();
	char digits[24], *end = digits + sizeof digits, *p = end;
	*--p = '\n';
	uint32_t v = y < 0 ? 0u - uint32_t(y) : uint32_t(y);
	do
		*--p = char('0' + v % 10);
	while (v /= 10);
	if (y < 0)
		*--p = '-';
	*--p = ' ';
	v = uint32_t(x);
	do
		*--p = char('0' + v % 10);
	while (v /= 10);
	std::memcpy(obuf + used, p, size_t(end - p));
	used += size_t(end - p);
}

void put_counts(int n, long long m)
{
	used += size_t(std::snprintf(obuf + used, 64, "%d %lld\n", n, m));
}

// splitmix64: a fixed sequence on every machine, unlike the distributions
// of <random>, whose output the standard leaves to the library.
struct rng {
	uint64_t s;
	uint64_t next()
	{
		uint64_t z = (s += 0x9e3779b97f4a7c15);
		z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
		z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
		return z ^ (z >> 31);
	}
	// In lo..hi; the bias of a modulus this small is of no matter here.
	int32_t in(int32_t lo, int32_t hi)
	{
		return int32_t(int64_t(lo) + int64_t(next() % uint64_t(int64_t(hi) - lo + 1)));
	}
};

// One list's share of the edges rises part way through: vertex 7 takes every
// 11th edge up to edge 3,000,000, then 9 edges in 10, and the rest leave
// 0..1023 in turn.  Packed on its small share, vertex 7's list soon leaves
// its packed slice for a room of its own, which is asked for 2 MiB pages a
// piece at a time as the list grows into it; when that room is full, its
// pages are moved to a larger one in one call.  Debian 12's kernel holds
// that room as more than one mapping, refuses the move, and unmaps the
// destination first: the list must still be copied into a room that is
// there.
void mid_share(long long m)
{
	int32_t other = 0;
	for (long long i = 1; i <= m; i++) {
		bool seven = i <= 3000000 ? i % 11 == 0 : i % 10 != 0;
		int32_t x = seven ? 7 : other;
		if (!seven)
			other = (other + 1) % 1024;
		put_edge(x, int32_t(i));
	}
}

// The lists are packed on shares that do not hold: up to edge 15,000,000
// every 5th edge leaves one of 1001..1023 in turn and the rest leave
// 1..1000 in turn, then every edge leaves 1..1000.  The claim is past the
// dense first slices, so the lists are packed only some 18 million edges
// in; lists 1..1000 then outgrow their packed slices, and each leaves the
// packed room for a room of its own.
void packed_out(long long m)
{
	int32_t low = 0, high = 0;
	for (long long i = 1; i <= m; i++) {
		int32_t x;
		if (i <= 15000000 && i % 5 == 0) {
			x = 1001 + high;
			high = (high + 1) % 23;
		} else {
			x = 1 + low;
			low = (low + 1) % 1000;
		}
		put_edge(x, int32_t(1 + i % 1023));
	}
}

// One list of every edge: with a quarter of the edges or more when the lists
// are packed, it leaves the sparse first room for a room of its own instead,
// and from there moves to a larger room with its pages, 2 MiB pages and
// 4 KiB pages.
void star(long long m)
{
	rng r{25};
	for (long long i = 1; i <= m; i++)
		put_edge(1, r.in(1, 1023));
}

// Sources at random over 1..1023.  Below about 11.5 million edges claimed
// (600,000): dense first slices in 2 MiB pages, packed once 524,288 edges
// are read, and near the end each list, with no room in its packed slice
// for another stage, moves to a room of its own.  Above it (12,000,000): a
// sparse first room in 4 KiB pages, populated ahead of the lists at the
// looks, and packed late.
void uniform(long long m)
{
	rng r{uint64_t(m)};
	for (long long i = 1; i <= m; i++) {
		int32_t x = r.in(1, 1023);
		put_edge(x, r.in(1, 1023));
	}
}

// As uniform, with targets over the whole 32-bit range: dense first slices,
// packed.
void wide(long long m)
{
	rng r{32};
	for (long long i = 1; i <= m; i++) {
		int32_t x = r.in(1, 1023);
		put_edge(x, r.in(INT32_MIN, INT32_MAX));
	}
}

struct graph {
	const char *name;
	long long m;
	void (*edges)(long long m);
};

const graph graphs[] = {
        {"mid-share", 26000000, mid_share}, {"packed-out", 30000000, packed_out},
        {"star", (1 << 25) + 1, star},      {"uniform-600k", 600000, uniform},
        {"uniform-12m", 12000000, uniform}, {"wide", 10000000, wide},
};

// The byte count and 64-bit FNV-1a hash of standard input.
int sum()
{
	static unsigned char block[1 << 20];
	uint64_t bytes = 0, hash = 0xcbf29ce484222325;
	for (;;) {
		ssize_t k = read(STDIN_FILENO, block, sizeof block);
		if (k < 0 && errno == EINTR)
			continue;
		if (k < 0) {
			std::fprintf(stderr, "adjlist-graphs: read error: %s\n",
			             std::strerror(errno));
			return 1;
		}
		if (k == 0)
			break;
		for (ssize_t i = 0; i < k; i++)
			hash = (hash ^ block[i]) * 0x100000001b3;
		bytes += uint64_t(k);
	}
	std::printf("%" PRIu64 " %016" PRIx64 "\n", bytes, hash);
	return std::fflush(stdout) == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
	if (argc == 2 && std::strcmp(argv[1], "names") == 0) {
		for (const graph &g : graphs)
			std::printf("%s\n", g.name);
		return std::fflush(stdout) == 0 ? 0 : 1;
	}
	if (argc == 2 && std::strcmp(argv[1], "sum") == 0)
		return sum();
	if (argc == 3 && std::strcmp(argv[1], "write") == 0) {
		for (const graph &g : graphs) {
			if (std::strcmp(argv[2], g.name) != 0)
				continue;
			put_counts(1023, g.m);
			g.edges(g.m);
			flush();
			return 0;
		}
		std::fprintf(stderr, "adjlist-graphs: no graph named '%s'\n", argv[2]);
		return 2;
	}
	std::fprintf(stderr, "usage: adjlist-graphs names | write NAME | sum\n");
	return 2;
}
