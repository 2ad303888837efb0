// The limit under any program doing adjlist's job: what no way of doing it
// can avoid, done as cheaply as this machine allows.  It reads the whole
// input in blocks of 256 KiB; as the input comes in, it writes 4 bytes an
// edge of fresh memory, in order, with streaming stores, into 2 MiB pages
// (4 KiB pages with --small-pages); it reads that memory back once; and it
// writes as many bytes as the report in as many lines, one write per line.
// It parses, checks, scatters and formats nothing, and the bytes it writes
// are made up.  Unlike the floor it owes nothing to adjlist's source: how
// far the floor runs above it is what adjlist's way of storing costs.
//
// usage: adjlist-limit [--small-pages] EDGES REPORT_BYTES LINES < graph > report
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

static const size_t BLOCK = 1 << 18;
static const uint64_t HUGE_PAGE = 1 << 21;
static char block[BLOCK];

static void fail(const char *what)
{
	std::fprintf(stderr, "adjlist-limit: %s: %s\n", what, std::strerror(errno));
	std::exit(1);
}

static void put_all(const char *p, size_t len)
{
	while (len > 0) {
		ssize_t put = write(STDOUT_FILENO, p, len);
		if (put < 0) {
			if (errno == EINTR)
				continue;
			fail("write");
		}
		p += put;
		len -= size_t(put);
	}
}

static long long number(const char *s)
{
	char *end;
	errno = 0;
	long long v = std::strtoll(s, &end, 10);
	return errno || end == s || *end || v < 0 ? -1 : v;
}

// Room for the edges, in order from the start of a 2 MiB boundary, so
// that every page but the last is filled whole.
static uint32_t *map_room(uint64_t bytes, bool small_pages)
{
	uint64_t size = (bytes + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
	if (size + HUGE_PAGE > SIZE_MAX) {
		errno = ENOMEM;
		fail("mmap");
	}
	void *p = mmap(nullptr, size + HUGE_PAGE, PROT_READ | PROT_WRITE,
	               MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
	if (p == MAP_FAILED)
		fail("mmap");
	char *room = (char *)((uintptr_t(p) + HUGE_PAGE - 1) & ~uintptr_t(HUGE_PAGE - 1));
	// Advice that cannot be taken leaves the pages as they are: the limit
	// would then be measured in the other size, so it is said.
#if defined(MADV_HUGEPAGE) && defined(MADV_NOHUGEPAGE)
	if (madvise(room, size, small_pages ? MADV_NOHUGEPAGE : MADV_HUGEPAGE) != 0)
		std::fprintf(stderr, "adjlist-limit: madvise: %s\n", std::strerror(errno));
#else
	if (!small_pages)
		std::fprintf(stderr, "adjlist-limit: no 2 MiB pages to ask for here\n");
#endif
	return (uint32_t *)room;
}

int main(int argc, char **argv)
{
	bool small_pages = argc > 1 && std::strcmp(argv[1], "--small-pages") == 0;
	long long edges = -1, report = -1, lines = -1;
	if (argc == 4 + small_pages) {
		edges = number(argv[1 + small_pages]);
		report = number(argv[2 + small_pages]);
		lines = number(argv[3 + small_pages]);
	}
	if (edges < 0 || report < 0 || lines < 1) {
		std::fprintf(stderr,
		             "usage: adjlist-limit [--small-pages] EDGES REPORT_BYTES LINES\n");
		return 2;
	}
	struct stat st;
	long long total = fstat(STDIN_FILENO, &st) == 0 && st.st_size > 0 ? st.st_size : 0;
	uint32_t *room = edges ? map_room(uint64_t(edges) * 4, small_pages) : nullptr;

	// The edges are written as the input that would hold them is read, so
	// that memory grows with the input as a real program's does.  Whole
	// cache lines go with streaming stores, which do not read the line
	// first; only the last few edges are stored plainly.
	long long stored = 0;
#ifdef __SSE2__
	__m128i value = _mm_setr_epi32(0, 1, 2, 3);
	const __m128i four = _mm_set1_epi32(4);
#endif
	auto store_due = [&](long long due) {
		for (; stored + 16 <= due; stored += 16) {
#ifdef __SSE2__
			__m128i *line = (__m128i *)(room + stored);
			for (int i = 0; i < 4; i++) {
				_mm_stream_si128(line + i, value);
				value = _mm_add_epi32(value, four);
			}
#else
			for (int i = 0; i < 16; i++)
				room[stored + i] = uint32_t(stored + i);
#endif
		}
		if (due == edges)
			for (; stored < edges; stored++)
				room[stored] = uint32_t(stored);
	};
	long long seen = 0;
	for (;;) {
		ssize_t got = read(STDIN_FILENO, block, BLOCK);
		if (got == 0)
			break;
		if (got < 0) {
			if (errno == EINTR)
				continue;
			fail("read");
		}
		seen += got;
		if (total)
			store_due(std::min(
			        edges, (long long)(double(edges) * double(seen) / double(total))));
	}
	store_due(edges);
#ifdef __SSE2__
	_mm_sfence();
#endif

	// Read back once, as the report would be made from it; the sum goes
	// into the bytes written, so that neither pass can be left out.
	uint32_t sum = 0;
	for (long long i = 0; i < edges; i++)
		sum += room[i];

	// Lines of about even length, each one write where it fits in a block
	// (the tail of a buffer that ends with a line feed), and a line longer
	// than that in blocks before its tail, as a program writing it from a
	// buffer of its own would.
	long long longest = report / lines + (report % lines != 0);
	size_t most = size_t(std::min<long long>(std::max(longest, 1LL), BLOCK));
	std::vector<char> buf(most, char('a' + sum % 26));
	buf.back() = '\n';
	for (long long k = 0; k < lines; k++) {
		long long left = report / lines + (k < report % lines);
		while (left > 0) {
			size_t part = size_t(std::min<long long>(left, (long long)most));
			// The last part of the line is the tail; those before it
			// are whole blocks without the line feed.
			const char *p =
			        left == (long long)part ? buf.data() + most - part : buf.data();
			if (left > (long long)part && part == most)
				part = most - 1;
			put_all(p, part);
			left -= (long long)part;
		}
	}
	return 0;
}
