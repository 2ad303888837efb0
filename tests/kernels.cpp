// The kernels of the program as a build that names no list of kernels has
// them, best first, a line each: the name, then "yes" where the processor
// can run it and "no" where it cannot.  tests/kernel.py checks from this
// which kernel each build must pick.

#include <cstdio>

// The program without its main; what of it this file does not call is
// left unused.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#define ADJLIST_NO_MAIN
#include "../src/adjlist.cpp"
#pragma GCC diagnostic pop

int main()
{
	for (const kernel &k : kernels)
		std::printf("%s %s\n", k.name, k.here() ? "yes" : "no");
	return std::fflush(stdout) == 0 ? 0 : 1;
}
