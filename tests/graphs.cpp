// Graphs that take the storage down each of its paths, with what adjlist
// must make of each, from a plain model of the program; and the sum of a
// report, so that a guest with a shell and nothing else (tests/
// old_kernel.py) can make the input and reduce the report to one line.
//
// usage: adjlist-graphs names [GROUP]  the graphs' names, one a line: those
//                                      of tests/old_kernel.py, or of GROUP
//                                      (ctest, big or all)
//        adjlist-graphs write NAME     the graph NAME on standard output
//        adjlist-graphs expect NAME    what adjlist must make of it, as the
//                                      lines "report BYTES HASH", "status
//                                      S", "stderr LINE", "edges READ" and
//                                      "took WORDS" (tests/graphs.py)
//        adjlist-graphs sum            "BYTES HASH" of standard input: its
//                                      byte count and 64-bit FNV-1a hash
//        adjlist-graphs peak FILE PROGRAM...
//                                      runs PROGRAM, writes its peak
//                                      resident memory in KiB to FILE, and
//                                      exits with its status as a shell
//                                      gives it (128 + N for signal N)
//
// It is linked statically for the guest, and the host runs the same binary,
// so the graphs are the same bytes on both.  Every graph has n = 1023, an
// edge a line.

#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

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

void put_text(const char *text)
{
	size_t len = std::strlen(text);
	if (used + len > sizeof obuf)
		flush();
	std::memcpy(obuf + used, text, len);
	used += len;
}

// Where a graph's edges go: written out, or stored by the model.
struct sink {
	virtual void edge(int32_t x, int32_t y) = 0;
};

struct text : sink {
	void edge(int32_t x, int32_t y) override { put_edge(x, y); }
};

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
// 0..1023 in turn.  On its small share, list 7 reaches chunks of 8 KiB
// with the others' chunks between its own; on its large one it carves some
// 10,000 more of them nearly in a row, through a dozen blocks of 2 MiB
// pages, while the others' lists stop at a few chunks of 8 KiB: one long chain
// across blocks, its links all that keep its targets in order.
void mid_share(long long m, sink &out)
{
	int32_t other = 0;
	for (long long i = 1; i <= m; i++) {
		bool seven = i <= 3000000 ? i % 11 == 0 : i % 10 != 0;
		int32_t x = seven ? 7 : other;
		if (!seven)
			other = (other + 1) % 1024;
		out.edge(x, int32_t(i));
	}
}

// Shares that stop: up to edge 15,000,000 every 5th edge leaves one of
// 1001..1023 in turn and the rest leave 1..1000 in turn, then every edge
// leaves 1..1000.  Lists 1001..1023 run ahead, to some 60 chunks of 8 KiB
// each, and then stop, their last chunks partly filled, while lists
// 1..1000, taking edges in turn, cross each chunk size together and go on
// carving chunks of their own past them.
void shares_that_stop(long long m, sink &out)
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
		out.edge(x, int32_t(1 + i % 1023));
	}
}

// One list of every edge: 4 chunks of 512 B to 4 KiB hold its first 1,920
// targets, and 16,384 of 8 KiB the rest.  Its 128 MiB take the pool past
// many blocks: the first MiB in 4 KiB pages, eight of 8 MiB, then blocks of
// an eighth of the pool so far (10, 10, 12, 14, 14 and 16 MiB), each in
// 2 MiB pages and on one.
void star(long long m, sink &out)
{
	rng r{25};
	for (long long i = 1; i <= m; i++)
		out.edge(1, r.in(1, 1023));
}

// Sources at random over 1..1023.  With 600,000 edges, each list's 586 or
// so fill three chunks, to 2 KiB, which the first MiB does not hold: the
// pool grows by one block of 2 MiB pages.  With 12,000,000, each list
// reaches chunks of 8 KiB, at random moments, and the pool seven blocks.
void uniform(long long m, sink &out)
{
	rng r{uint64_t(m)};
	for (long long i = 1; i <= m; i++) {
		int32_t x = r.in(1, 1023);
		out.edge(x, r.in(1, 1023));
	}
}

// As uniform, with targets over the whole 32-bit range, negative ones and
// the longest among them, stored as they were read.
void wide(long long m, sink &out)
{
	rng r{32};
	for (long long i = 1; i <= m; i++) {
		int32_t x = r.in(1, 1023);
		out.edge(x, r.in(INT32_MIN, INT32_MAX));
	}
}

// Heavy lists among light ones, their chunks side by side in the pool:
// lists 2 and 3 take a fifth of the edges each and 1..1023 half of them
// in turn, so that each chunk of theirs is carved between chunks of
// lists that are still filling theirs (a stage written past its chunk's
// end, or into a head, would land in a neighbour's targets); vertex 0
// takes a tenth (its list is stored like any other, and never written).
// Each target is its edge's number, so that a target lost or moved shows.
void dense_neighbours(long long m, sink &out)
{
	int32_t other = 0;
	for (long long i = 1; i <= m; i++) {
		int32_t x = i % 5 == 1 ? 2 : i % 5 == 3 ? 3 : i % 10 == 0 ? 0 : 1 + other;
		if (x == 1 + other)
			other = (other + 1) % 1023;
		out.edge(x, int32_t(i));
	}
}

// Vertex 0 takes a tenth of the edges, the rest leave 1..1023 at random:
// list 0, never written, takes some 680 chunks of 8 KiB among the others'
// and must be stored, counted and given back like any other.
void zero_heavy(long long m, sink &out)
{
	rng r{0};
	for (long long i = 1; i <= m; i++)
		out.edge(i % 10 == 0 ? 0 : r.in(1, 1023), int32_t(i));
}

// Three long lists taking turns: lists 5, 6 and 7 take runs of 300 edges in
// turn, each run's targets its source, two runs in three; between the
// runs, 200 edges at random.  The runs are stored as runs, a stage at a
// time, and end stages and chunks part way through: the three lists carve
// their chunks, of every size, from within their runs.  Every 37th edge of a run
// leaves vertex 8 for the run's source instead, at every place of a group
// of four edges that are stored together.
void three_turns(long long m, sink &out)
{
	rng r{3};
	long long i = 1;
	for (int32_t turn = 0; i <= m; turn = (turn + 1) % 3) {
		int32_t x = 5 + turn;
		for (int k = 0; k < 300 && i <= m; k++, i++)
			out.edge(i % 37 == 0 ? 8 : x, x);
		for (int k = 0; k < 200 && i <= m; k++, i++) {
			// The target drawn first, in statements of their own: the
			// order in which a call's arguments are worked out is the
			// compiler's, and every build must write the same graph.
			int32_t y = r.in(-5, 5);
			out.edge(r.in(1, 1023), y);
		}
	}
}

// Every list at once: the edges leave 0..1023 in turn, 8,200 from each, each
// target its edge's number.  All 1,024 lists start each new chunk within the
// same 1,024 edges, eight times, from their first chunk of 8 KiB on:
// a run of carves that crosses the end of the first MiB, and of the blocks
// after it, part way through.
void every_list_at_once(long long m, sink &out)
{
	for (long long i = 1; i <= m; i++)
		out.edge(int32_t((i - 1) % 1024), int32_t(i));
}

// Lists HEAVY + 1..1023 take a target each, then lists 1..HEAVY take the
// rest in turn, each target its edge's number.  Every list holds a staged
// target before the heavy ones grow, but only the heavy ones carve chunks
// as the edges are read, and their memory must stay within the rule all
// the while, not only by the end of a long input; the light ones carve
// theirs after the last edge, and not at all where the input ends short.
template <int HEAVY> void heavy(long long m, sink &out)
{
	for (long long i = 1; i <= m; i++) {
		long long x = i <= 1023 - HEAVY ? HEAVY + i : 1 + (i - (1024 - HEAVY)) % HEAVY;
		out.edge(int32_t(x), int32_t(i));
	}
}

// The graphs of a few edges at random that end in a refusal, or that claim
// more or fewer edges than they give.
void few(long long m, sink &out)
{
	rng r{7};
	for (long long i = 1; i <= m; i++) {
		int32_t y = r.in(INT32_MIN, INT32_MAX); // first, as in three_turns
		out.edge(r.in(0, 1023), y);
	}
}

struct graph {
	const char *name;
	const char *group; // "guest" (tests/old_kernel.py's, and ctest's), "ctest" or "big"
	long long claim;   // the edge count of the first line
	long long given;   // the edges written
	void (*edges)(long long given, sink &out);
	// Where fewer edges are given than claimed, the line written after
	// them, and the message it is refused with (printf: the line, the
	// edge), or "" for the end of the input.
	const char *after, *refused;
	const char *took; // what adjlist-trace says its storage did
};

const char *const END = "line %lld: expected the source of edge %lld, found end of input";

const graph graphs[] = {
        {"mid-share", "guest", 26000000, 26000000, mid_share, "", "",
         "blocks=1 huge-blocks=12 refused=0 chunks=16385"},
        {"shares-that-stop", "guest", 30000000, 30000000, shares_that_stop, "", "",
         "blocks=1 huge-blocks=13 refused=0 chunks=18541"},
        {"star", "guest", (1 << 25) + 1, (1 << 25) + 1, star, "", "",
         "blocks=1 huge-blocks=14 refused=0 chunks=16388"},
        {"uniform-600k", "guest", 600000, 600000, uniform, "", "",
         "blocks=1 huge-blocks=1 refused=0 chunks=3069"},
        {"uniform-12m", "guest", 12000000, 12000000, uniform, "", "",
         "blocks=1 huge-blocks=6 refused=0 chunks=9207"},
        {"wide", "guest", 10000000, 10000000, wide, "", "",
         "blocks=1 huge-blocks=5 refused=0 chunks=8186"},
        {"dense-neighbours", "ctest", 2000000, 2000000, dense_neighbours, "", "",
         "blocks=1 huge-blocks=1 refused=0 chunks=4583"},
        {"three-turns", "ctest", 8000000, 8000000, three_turns, "", "",
         "blocks=1 huge-blocks=5 refused=0 chunks=7458"},
        {"zero-heavy", "ctest", 14000000, 14000000, zero_heavy, "", "",
         "blocks=1 huge-blocks=8 refused=0 chunks=10831"},
        {"every-list-at-once", "ctest", 1024 * 8200, 1024 * 8200, every_list_at_once, "", "",
         "blocks=1 huge-blocks=5 refused=0 chunks=8192"},
        // Claims that lie, which size nothing: more edges than given, and
        // the most there can be, where the run ends with the pool grown as
        // far as the edges read took it; and fewer, where the claimed edges
        // fit in the first MiB, all in 4 KiB pages, or take 2 MiB pages.
        {"claims-more", "ctest", 5000000, 1000000, few, "", END,
         "blocks=1 huge-blocks=1 refused=0 chunks=3129"},
        {"claims-the-most", "ctest", 2147483647, 1200000, few, "", END,
         "blocks=1 huge-blocks=1 refused=0 chunks=4096"},
        {"claims-fewer-in-4k-pages", "ctest", 50000, 100000, few, "", "",
         "blocks=1 huge-blocks=0 refused=0 chunks=1024"},
        {"claims-fewer-in-2m-pages", "ctest", 600000, 800000, few, "", "",
         "blocks=1 huge-blocks=1 refused=0 chunks=3072"},
        // Each kind of refusal, once the pool has grown into 2 MiB pages.
        {"refused-word-after-growth", "ctest", 5000000, 1000000, few, "x 1\n",
         "line %lld: expected the source of edge %lld, found \"x\"",
         "blocks=1 huge-blocks=1 refused=0 chunks=3129"},
        {"refused-range-after-growth", "ctest", 5000000, 1000000, few, "1 2147483648\n",
         "line %lld: expected the target of edge %lld, found \"2147483648\" (out of the 32-bit"
         " range)",
         "blocks=1 huge-blocks=1 refused=0 chunks=3129"},
        {"refused-source-after-growth", "ctest", 5000000, 1000000, few, "1024 1\n",
         "line %lld: expected the source of edge %lld, found 1024 (outside 0 to 1023)",
         "blocks=1 huge-blocks=1 refused=0 chunks=3129"},
        // Heavy lists after a target for every list: their memory is held
        // to the rule of the edges read so far while they run; where the
        // input ends short, the light lists carve no chunk.
        {"heavy-32", "ctest", 11500000, 11500000, heavy<32>, "", "",
         "blocks=1 huge-blocks=6 refused=0 chunks=6719"},
        {"heavy-32-claims-more", "ctest", 11500000, 589824, heavy<32>, "", END,
         "blocks=1 huge-blocks=1 refused=0 chunks=384"},
        {"heavy-100-claims-more", "ctest", 16000000, 4000000, heavy<100>, "", END,
         "blocks=1 huge-blocks=2 refused=0 chunks=2300"},
};

const graph *find(const char *name)
{
	for (const graph &g : graphs)
		if (std::strcmp(name, g.name) == 0)
			return &g;
	std::fprintf(stderr, "adjlist-graphs: no graph named '%s'\n", name);
	return nullptr;
}

void write_graph(const graph &g)
{
	put_counts(1023, g.claim);
	text out;
	g.edges(g.given, out);
	if (g.given < g.claim)
		put_text(g.after);
	flush();
}

// The 64-bit FNV-1a hash, a byte at a time.
struct fnv {
	uint64_t bytes = 0, hash = 0xcbf29ce484222325;
	void add(const char *p, size_t len)
	{
		for (size_t i = 0; i < len; i++)
			hash = (hash ^ uint8_t(p[i])) * 0x100000001b3;
		bytes += len;
	}
};

// The model: the lists of the first claim edges, each target in the order
// read, and the report written a number at a time with printf.
struct model : sink {
	long long claim, read = 0;
	std::vector<int32_t> lists[1024];
	explicit model(long long edges) : claim(edges) {}
	void edge(int32_t x, int32_t y) override
	{
		if (read < claim) {
			lists[x].push_back(y);
			read++;
		}
	}
};

int expect(const graph &g)
{
	model mine(g.claim);
	g.edges(g.given, mine);
	fnv report;
	std::string stderr_line;
	int status = 0;
	if (g.given < g.claim) {
		// The edges are a line each after the counts; the end of the
		// input is on the line of the last edge, which ends in a line end.
		char line[256];
		long long at = g.after[0] ? g.given + 2 : g.given + 1;
		std::snprintf(line, sizeof line, g.refused, at, g.given + 1);
		stderr_line = std::string("adjlist: ") + line;
		status = 1;
	} else {
		char field[32];
		for (int v = 1; v <= 1023; v++) {
			report.add(field, size_t(std::snprintf(field, sizeof field, "%d: ", v)));
			for (int32_t y : mine.lists[v])
				report.add(field,
				           size_t(std::snprintf(field, sizeof field, "%d ", y)));
			report.add("\n", 1);
		}
	}
	std::printf("report %" PRIu64 " %016" PRIx64
	            "\nstatus %d\nstderr %s\nedges %lld\ntook %s\n",
	            report.bytes, report.hash, status, stderr_line.c_str(), mine.read, g.took);
	return std::fflush(stdout) == 0 ? 0 : 1;
}

// The byte count and 64-bit FNV-1a hash of standard input.
int sum()
{
	static char block[1 << 20];
	fnv total;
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
		total.add(block, size_t(k));
	}
	std::printf("%" PRIu64 " %016" PRIx64 "\n", total.bytes, total.hash);
	return std::fflush(stdout) == 0 ? 0 : 1;
}

// Runs argv[0] with its arguments, as a guest's shell has no way to give a
// program's peak memory.
int peak(const char *file, char **argv)
{
	pid_t child = fork();
	if (child == 0) {
		execvp(argv[0], argv);
		std::fprintf(stderr, "adjlist-graphs: cannot run %s: %s\n", argv[0],
		             std::strerror(errno));
		_exit(127);
	}
	int status = 0;
	struct rusage usage = {};
	if (child < 0 || wait4(child, &status, 0, &usage) != child) {
		std::fprintf(stderr, "adjlist-graphs: cannot run %s\n", argv[0]);
		return 127;
	}
	FILE *out = std::fopen(file, "w");
	if (!out || std::fprintf(out, "%ld\n", usage.ru_maxrss) < 0 || std::fclose(out) != 0) {
		std::fprintf(stderr, "adjlist-graphs: cannot write %s\n", file);
		return 127;
	}
	return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

} // namespace

int main(int argc, char **argv)
{
	if (argc >= 4 && std::strcmp(argv[1], "peak") == 0)
		return peak(argv[2], argv + 3);
	if ((argc == 2 || argc == 3) && std::strcmp(argv[1], "names") == 0) {
		const char *group = argc == 3 ? argv[2] : "guest";
		for (const graph &g : graphs)
			if (std::strcmp(group, "all") == 0 || std::strcmp(group, g.group) == 0 ||
			    (std::strcmp(group, "ctest") == 0 &&
			     std::strcmp(g.group, "guest") == 0))
				std::printf("%s\n", g.name);
		return std::fflush(stdout) == 0 ? 0 : 1;
	}
	if (argc == 2 && std::strcmp(argv[1], "sum") == 0)
		return sum();
	if (argc == 3 && std::strcmp(argv[1], "write") == 0) {
		const graph *g = find(argv[2]);
		if (!g)
			return 2;
		write_graph(*g);
		return 0;
	}
	if (argc == 3 && std::strcmp(argv[1], "expect") == 0) {
		const graph *g = find(argv[2]);
		return g ? expect(*g) : 2;
	}
	std::fprintf(stderr, "usage: adjlist-graphs names [GROUP] | write NAME | expect NAME | sum"
	                     " | peak FILE PROGRAM...\n");
	return 2;
}
