// Writes a random graph in adjlist's input format on standard output.
//
// usage: adjlist-gen KIND EDGES [SEED]
//   uniform  sources uniform in 0..1023, targets in 1..1023, "x y" a line
//   wide     the same, targets uniform over the whole 32-bit range
//   star     every edge leaves vertex 1: one list of EDGES targets
//   messy    as uniform, separated by runs of spaces, tabs, CR LF, blank lines
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

int main(int argc, char **argv)
{
	if (argc < 3) {
		std::fprintf(stderr, "usage: adjlist-gen uniform|wide|star|messy EDGES [SEED]\n");
		return 2;
	}
	std::string kind = argv[1];
	long long m = std::atoll(argv[2]);
	std::mt19937_64 rng(argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1);
	std::uniform_int_distribution<int32_t> source(0, 1023), target(1, 1023);
	std::uniform_int_distribution<int32_t> any(INT32_MIN, INT32_MAX);
	static const char *gaps[] = {" ", "\t", "  \t ", "\r\n", "\r\n\r\n", " \t\r\n\t "};
	std::uniform_int_distribution<int> gap(0, 5);

	static char buf[1 << 16];
	std::setvbuf(stdout, buf, _IOFBF, sizeof buf);
	std::printf("1023 %lld\n", m);
	for (long long i = 0; i < m; i++) {
		int32_t x = kind == "star" ? 1 : source(rng);
		int32_t y = kind == "wide" ? any(rng) : target(rng);
		if (kind == "messy")
			std::printf("%d%s%d%s", x, gaps[gap(rng)], y, gaps[gap(rng)]);
		else
			std::printf("%d %d\n", x, y);
	}
	return std::fclose(stdout) == 0 ? 0 : 1;
}
