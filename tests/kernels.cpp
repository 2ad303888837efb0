// The kernels of the program as a build that names no list of kernels has
// them, best first, a line each: the name, then "yes" where the processor
// can run it and "no" where it cannot.  tests/kernel.py checks from this
// which kernel each build must pick.

#include <cstdio>

#include "program.h" // the program without its main

int main()
{
	for (const kernel &k : kernels)
		std::printf("%s %s\n", k.name, k.here() ? "yes" : "no");
	return std::fflush(stdout) == 0 ? 0 : 1;
}
