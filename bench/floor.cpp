// The floor under adjlist: the work that any program doing its job has to
// do, and nothing else.  It reads the whole input in the same blocks,
// stores one 4-byte target per edge in the same lists (a, as adjlist keeps
// them: staged, and written a cache line at a time with streaming stores),
// and writes as many bytes as the report, one write per line.  It parses
// and formats nothing: the sources are made up, spread evenly over
// the 1023 lists or all on list 1, and the lines hold whatever the output
// buffer holds.  How far adjlist runs above it is what parsing, checking and
// formatting cost.
//
// usage: adjlist-floor spread|one EDGES REPORT_BYTES < graph > report
#include <sys/stat.h>

#include "../tests/program.h" // the program without its main

int main(int argc, char **argv)
{
	if (argc != 4) {
		std::fprintf(stderr, "usage: adjlist-floor spread|one EDGES REPORT_BYTES\n");
		return 2;
	}
	bool one = std::strcmp(argv[1], "one") == 0;
	long long edges = std::atoll(argv[2]), report = std::atoll(argv[3]);
	struct stat st;
	long long total = fstat(STDIN_FILENO, &st) == 0 && st.st_size > 0 ? st.st_size : 0;

	// The edges are stored as the input that holds them is read: up to due.
	uint64_t rng = 1;
	long long stored = 0;
	auto store_due = [&](long long due) {
		for (; stored < due; stored++) {
			rng = rng * 6364136223846793005u + 1442695040888963407u;
			uint32_t x = one ? 1 : 1 + uint32_t((rng >> 32) * (NMAX - 1) >> 32);
			a.store(int32_t(x), int32_t(stored));
		}
	};
	long long seen = 0;
	ssize_t got;
	while ((got = read(STDIN_FILENO, ibuf, ADJLIST_IBUF)) > 0) {
		seen += got;
		store_due(total ? std::min(edges, edges * seen / total) : 0);
	}
	store_due(edges);
	a.end_lists();

	// Each line as long as its share of the report.
	long long left = report;
	for (int32_t v = 1; v < NMAX; v++) {
		long long line = v == NMAX - 1 ? left : report * (long long)a[v].size() / edges;
		left -= line;
		while (line > 0) {
			long long part = std::min<long long>(line, sizeof obuf);
			op = obuf + part;
			flush_out();
			line -= part;
		}
	}
	return 0;
}
