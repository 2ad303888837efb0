// The kernels of the program as a build that names no list of kernels has
// them, a line each: first the rows of its table, best first, as
//
//     row NAME yes|no NEEDS...
//
// ("yes" where the processor can run it, then the features it needs), then
// each kernel file that CMake found, as "file NAME built" where the
// compiler built it and "file NAME unbuilt" where it cannot for this
// processor.  tests/kernel.py checks from this the table and which kernel
// each build must pick.

#include <cstdio>

#include "program.h" // the program without its main

// ADJLIST_KERNEL_FILES, from CMake: {"NAME", ADJLIST_KERNEL_NAME}, for
// each src/kernel_NAME.h; a file that adjlist.cpp does not include leaves
// its macro undefined, and this program does not build.
#include "kernel_files.h"

namespace
{
struct kernel_file {
	const char *name;
	bool built;
};
const kernel_file kernel_files[] = {ADJLIST_KERNEL_FILES};
} // namespace

int main()
{
	for (const kernel &k : kernels)
		std::printf("row %s %s %s\n", k.name, k.here() ? "yes" : "no", k.needs);
	for (const kernel_file &f : kernel_files)
		std::printf("file %s %s\n", f.name, f.built ? "built" : "unbuilt");
	return std::fflush(stdout) == 0 ? 0 : 1;
}
