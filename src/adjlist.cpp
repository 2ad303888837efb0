// adjlist: read a directed graph as an edge list on standard input and
// write its adjacency lists on standard output, one line per vertex.
//
// Input:  n m x1 y1 x2 y2 ... xm ym   (decimal integers, any whitespace)
// Output: "k: " then each target of vertex k followed by a space, for k = 1..n
//
// Input is read in blocks straight from descriptor 0 and output is built in
// a block and written to descriptor 1, flushed at the end of every line.
// Anything that breaks the format or the limits is refused with one line on
// standard error and status 1, before a byte of the report is written.
//
// The sections, in the order of a run: messages (in messages.h); the
// table, whose type, with the pool and the stages that hold its lists'
// targets, is in storage.h, and the rules that size them in plan.h; input;
// the scanners (kernels for each instruction set, in kernel_*.h, picked
// once at start-up, after format.h: how a field of the report is written);
// reading numbers; the reading loop; output; main.

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <type_traits>
#include <utility>

// The kernels a build allows (see "Scanners"): where the build names a
// list of them (CMake's ADJLIST_KERNELS, as sse2,plain), CMake defines
// ADJLIST_KERNEL_LIST, and ADJLIST_ALLOW_NAME as 1 for each kernel NAME of
// the list, and ADJLIST_ONLY_PLAIN where plain is all it names; elsewhere
// every kernel the compiler can build is allowed.  The plain kernel is
// always there.
#ifdef ADJLIST_KERNEL_LIST
#define ADJLIST_ALLOWS(name) ADJLIST_ALLOW_##name // 0 where the list does not name it
#else
#define ADJLIST_ALLOWS(name) 1
#endif

// SSE2 is part of every x86-64 processor, and of the 32-bit x86 builds made
// with -msse2: the lists' streaming stores, the queue of numbers and the
// window scanners need it.  Elsewhere, or where the build allows the plain
// kernel alone, numbers are read a byte at a time.
#if defined(__SSE2__) && !ADJLIST_ONLY_PLAIN
#include <emmintrin.h>
#define ADJLIST_SSE2 1
#endif

// Bytes read at a time, from a file and from a pipe (see "Input"); a build
// that sets one sets both.
#ifndef ADJLIST_IBUF
#define ADJLIST_IBUF (1 << 18)
#define ADJLIST_PIPE_IBUF (1 << 20)
#endif
#ifndef ADJLIST_OBUF
#define ADJLIST_OBUF (1 << 18)
#endif
#ifndef ADJLIST_VERSION
#define ADJLIST_VERSION "(version unknown)" // CMake sets it: project()'s, or Git's past it
#endif
// CMake sets both from LICENSE: its copyright line, and the name and gist
// of its terms.
#ifndef ADJLIST_COPYRIGHT
#define ADJLIST_COPYRIGHT "Copyright: see LICENSE"
#define ADJLIST_LICENSE "(see LICENSE)"
#endif

// The messages, and how a line of standard error is written.
#include "messages.h"

namespace
{

// ---- The table -----------------------------------------------------------

constexpr int32_t NMAX = 1024;

// What a number of the input stands for: names it in a refusal, and picks
// its limits.
enum what { VERTEX_COUNT, EDGE_COUNT, SOURCE, TARGET };

// The numbers of the input, in the order of enum what: the words that name
// one where it is due (formatted as a message is, see "Messages"), and the
// limits it must lie in.  Every vertex has a list of the table: the vertex
// count is at most NMAX - 1, and a source is 0 to NMAX - 1.
// (cppcheck takes the members that constant expressions read for unused.)
struct number_kind {
	enum what id;     // cppcheck-suppress unusedStructMember
	const char *name; // cppcheck-suppress unusedStructMember
	int32_t lo, hi;   // cppcheck-suppress unusedStructMember
};
constexpr number_kind number_kinds[] = {
        {VERTEX_COUNT, "the vertex count", INT32_MIN, NMAX - 1},
        {EDGE_COUNT, "the edge count", INT32_MIN, INT32_MAX},
        {SOURCE, "the source of edge {edge}", 0, NMAX - 1},
        {TARGET, "the target of edge {edge}", INT32_MIN, INT32_MAX},
};

static_assert(rows_in_order(number_kinds) && std::size(number_kinds) == TARGET + 1);

constexpr const number_kind &kind_of(enum what w) { return number_kinds[w]; }

// Whether v is a source, a list of the table, in one compare: the test by
// which every fast path hands a source out of its limits to the slow path,
// which refuses it.
template <class T> constexpr bool is_source(T v)
{
	static_assert(std::is_integral_v<T> && sizeof(T) >= sizeof(int32_t), "a number as read");
	static_assert(kind_of(SOURCE).lo == 0, "a source below 0 is one above, unsigned");
	using U = std::make_unsigned_t<T>;
	return U(v) <= U(kind_of(SOURCE).hi);
}

// Whether v lies within the limits of a number of kind w.
template <class T> constexpr bool within_limits(enum what w, T v)
{
	return w == SOURCE ? is_source(v) : v >= kind_of(w).lo && v <= kind_of(w).hi;
}

// 10^0 to 10^10: the digit count of a number written, and the weight of
// the first eight digits of a long number read.
const uint64_t powers_of_ten[] = {1,       10,       100,       1000,       10000,      100000,
                                  1000000, 10000000, 100000000, 1000000000, 10000000000};

// Offending text is shown cut to this many bytes, with everything but
// printable ASCII escaped, so that no control sequence reaches a terminal.
constexpr int SHOW = 32;

void show_byte(char *out, int &len, unsigned c)
{
	static const char hex[] = "0123456789abcdef";
	if (c == '"' || c == '\\') {
		out[len++] = '\\';
		out[len++] = char(c);
	} else if (c >= 0x20 && c < 0x7f) {
		out[len++] = char(c);
	} else {
		out[len++] = '\\';
		out[len++] = 'x';
		out[len++] = hex[c >> 4];
		out[len++] = hex[c & 15];
	}
}

// The graph comes on standard input only.  A file named here would
// otherwise be passed over without a word, and another graph's report taken
// for its own.  A first "--", the end of options, is taken as such, and
// whatever follows it is refused all the same.
void refuse_arguments(int argc, char **argv)
{
	int first = argc > 1 && std::strcmp(argv[1], "--") == 0 ? 2 : 1;
	if (argc <= first)
		return;
	const char *arg = argv[first];
	char text[SHOW * 4 + 4];
	int len = 0, i = 0;
	// cppcheck-suppress arrayIndexThenCheck ; arg is read no further than its NUL
	for (; arg[i] != 0 && i < SHOW; i++)
		show_byte(text, len, (unsigned char)arg[i]);
	text[len] = 0;
	die<ARGUMENTS>(text, arg[i] != 0 ? "..." : "");
}

} // namespace

// The table's type: lists in chunks of one pool, and their stages.
#include "storage.h"

namespace
{

// The table, of storage.h's type, with the vertex count.
table<NMAX> a; // a[x]: targets of the edges leaving x, in input order
int32_t n;     // vertex count; vertices 1..n are reported

// The storing loop stops at the first source that is not a list of the
// table, which the slow path then refuses: the two tests must agree.
static_assert(decltype(a)::is_list(NMAX - 1) && !decltype(a)::is_list(NMAX) &&
                      !decltype(a)::is_list(-1) && is_source(NMAX - 1) && !is_source(NMAX) &&
                      !is_source(-1),
              "a list of the table is a source");

// ---- Input ---------------------------------------------------------------
//
// ibuf[0..end) holds the current block and ibuf[end] a NUL sentinel, which
// is neither whitespace nor a digit, so the scanning loops stop at the end of
// the block without a bounds test per byte.  A NUL byte that is really in
// the input is told apart by its position.
//
// Line numbers are only needed for messages, so they are not counted while
// scanning: the line feeds of a block are counted when it is discarded, and
// those before the current position when a message needs them.

// A file is read 256 KiB at a time (blocks of 128 KiB and 1 MiB made no
// difference).  A pipe is read up to 1 MiB at a time, as much as it is
// grown to hold (see "main"): in a quarter of the reads, and a quarter of
// the wake-ups of the program that fills it, it took 0.98 of the time of
// reads of 256 KiB from the same pipe.
constexpr size_t IBUF_MOST = std::max(ADJLIST_IBUF, ADJLIST_PIPE_IBUF);

// The block and its sentinel, with room around it for the scanners' loads:
// 64 bytes from the end of the block, and 16 bytes that end at any byte
// from 15 before the start to 64 after the end.
unsigned char ibuf_room[16 + IBUF_MOST + 80];
unsigned char *const ibuf = ibuf_room + 16;

struct input {
	size_t block = ADJLIST_IBUF;         // bytes asked of each read
	const unsigned char *p = ibuf;       // next unread byte
	const unsigned char *end = ibuf;     // end of the block
	bool eof = false;                    // read() has returned 0
	unsigned long long lines = 0;        // line feeds in the discarded blocks
	unsigned char last = 0;              // last byte of the discarded blocks
	const unsigned char *mark = nullptr; // start of the number being read slowly, or null
	unsigned long long mark_line = 0;    // its line, once its block has been discarded
};
input in;

// The input as it is before a run: nothing read.
[[maybe_unused]] void reset_input()
{
	n = 0;
	in = input();
	ibuf[0] = 0; // the sentinel of the empty block
}

// The whitespace of formatted extraction: space, \t, \n, \v, \f, \r.
constexpr bool is_space(unsigned c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

constexpr bool is_digit(unsigned c) { return c - '0' < 10; }

// ---- Scanners ------------------------------------------------------------
//
// Numbers are parsed ahead, a window of 64 bytes at a time, by a kernel for
// the instruction set at hand.  A byte loop spends most of its time on
// mispredicted branches, since where a number ends varies from one to the
// next.  A scanner instead turns a window into bit masks (digits,
// whitespace, signs), finds its numbers from those with bit operations and
// converts them, one or several at a time.  Whatever a window does not
// handle plainly (a block edge, a number too long or out of range, a byte
// of no class) ends its run, and is read by read_int_plain and
// read_int_slow from the start of the number.
//
// A kernel is a row of the table below: its name, a check that the
// processor has what it needs, and its functions, each of which takes its
// input and gives its output as arguments:
//
//   scan(p, end, q, next)  queues at q the values of the numbers that lie
//       whole in the text from p on, window after window, up to the first
//       that needs care, while q has room for another window's numbers
//       (it holds QUEUE); returns how many, and sets next to the byte after
//       the last one (to p if none).  The text ends at end, followed by a
//       byte that is no digit; 16 bytes before p and 80 after end may be
//       loaded.  Null in a kernel that has no scanner: numbers are then
//       read a byte at a time.
//   count_lf(b, e)  the line feeds in b..e.
//   put_fields(p, t, end, ahead)  writes the fields of the targets t..end
//       at p, which has FIELD bytes of room for each, and returns their
//       end; it reads ahead the lines ahead bytes from the targets it takes.
//       Null in a kernel that leaves the report to format.h's ways.
//
// The first row whose check holds is picked at start-up, of the rows of
// the kernels that the build allows (ADJLIST_ALLOWS, in the head) and the
// compiler can build.  Each row names the processor's features that its
// kernel needs, as /proc/cpuinfo names them, those it takes from the rows
// below it included: the rows are in order of preference where each one
// needs more than the next, which tests/kernel.py checks, with the check
// of each row against the processor.  The kernels of each instruction set
// are in a file of their own, kernel_NAME.h: its functions are in the
// namespace NAME, and they, with the shared pieces of window.h that it
// includes, are compiled for that instruction set alone, between
// ADJLIST_KERNEL_BEGIN(NAME) and ADJLIST_TARGET_END.  The file lists the
// features once, as ADJLIST_NEEDS_NAME (below), and the region, the check
// and the row take them from there.

#if ADJLIST_SSE2
constexpr int WINDOW = 64;
// Windows are scanned one after another until the queue holds this many
// numbers, less room for one more window (at most 32 numbers, and 8 more
// that a vector store may write past them).  A long queue takes the
// mispredicted ends of the scanner's loop and of the storing loop's runs
// less often: 640 numbers rather than 160 take 1% off the time of a graph
// of short numbers, and 2% off one of long ones.
constexpr int QUEUE = 640;
constexpr int ROOM_LEFT = WINDOW / 2 + 8;
// A window holds at most one number in two bytes; the queue holds a window's
// numbers past the point where scanning stops, and whole edges in runs.
static_assert(WINDOW / 2 + 8 <= ROOM_LEFT && ROOM_LEFT < QUEUE && QUEUE % 2 == 0,
              "the queue's spare room");
#endif

unsigned long long count_lf_plain(const unsigned char *b, const unsigned char *e)
{
	return static_cast<unsigned long long>(std::count(b, e, '\n'));
}

} // namespace

// The functions from ADJLIST_TARGET_BEGIN(isa) to ADJLIST_TARGET_END are
// compiled for the instruction sets isa names, as in "avx2,bmi,popcnt":
// clang's attribute region, or GCC's target options.
#define ADJLIST_PRAGMA(text) _Pragma(#text)
#if defined(__clang__)
#define ADJLIST_TARGET_BEGIN(isa)                                                                  \
	ADJLIST_PRAGMA(clang attribute push(__attribute__((target(isa))), apply_to = function))
#define ADJLIST_TARGET_END _Pragma("clang attribute pop")
#else
#define ADJLIST_TARGET_BEGIN(isa) _Pragma("GCC push_options") ADJLIST_PRAGMA(GCC target(isa))
#define ADJLIST_TARGET_END _Pragma("GCC pop_options")
#endif

// What a kernel needs of the processor is written once, in its file, as
// ADJLIST_NEEDS_NAME(F): F(isa, info) for each feature beyond SSE2, which
// every kernel is built on, isa as the compiler names it (in a target and
// to __builtin_cpu_supports), info as /proc/cpuinfo does.  Its target
// region, its check and its row's features all come from that list, so
// that none of them can leave out what the others name.
#define ADJLIST_ISA_OF(isa, info) "," #isa
#define ADJLIST_HAS_ISA(isa, info) &&__builtin_cpu_supports(#isa)
#define ADJLIST_INFO_OF(isa, info) " " #info
#define ADJLIST_KERNEL_BEGIN(name) ADJLIST_TARGET_BEGIN("sse2" ADJLIST_NEEDS_##name(ADJLIST_ISA_OF))
#define ADJLIST_KERNEL_HERE(name) (__builtin_cpu_init(), true ADJLIST_NEEDS_##name(ADJLIST_HAS_ISA))
#define ADJLIST_KERNEL_NEEDS(name) "sse2" ADJLIST_NEEDS_##name(ADJLIST_INFO_OF)

// How a field of the report is written; before the kernels, which may
// write fields their own way.
#include "format.h"

#include "kernel_sse2.h"
#include "kernel_avx2.h"
#include "kernel_avx512.h"

namespace
{

struct kernel {
	const char *name;
	// cppcheck-suppress unusedStructMember ; read by the tests (adjlist-kernels)
	const char *needs; // the processor's features, separated by spaces
	bool (*here)();
	// cppcheck-suppress unusedStructMember ; not called where numbers are read plainly
	int (*scan)(const unsigned char *p, const unsigned char *end, int32_t *q,
	            const unsigned char *&next);
	unsigned long long (*count_lf)(const unsigned char *b, const unsigned char *e);
	char *(*put_fields)(char *p, const int32_t *t, const int32_t *end, ptrdiff_t ahead);
};

bool always() { return true; }

// Best first; the last can always run.
const kernel kernels[] = {
#if ADJLIST_KERNEL_AVX512
        {"avx512", ADJLIST_KERNEL_NEEDS(avx512), avx512::here, avx512::scan, avx512::count_lf,
         avx512::put_fields},
#endif
#if ADJLIST_KERNEL_AVX2
        {"avx2", ADJLIST_KERNEL_NEEDS(avx2), avx2::here, avx2::scan, avx2::count_lf,
         avx2::put_fields},
#endif
#if ADJLIST_KERNEL_SSE2
        {"sse2", ADJLIST_KERNEL_NEEDS(sse2), sse2::here, sse2::scan, sse2::count_lf, nullptr},
#endif
        {"plain", "", always, nullptr, count_lf_plain, nullptr},
};

const kernel *pick_kernel() noexcept
{
	return std::find_if(std::begin(kernels), std::end(kernels) - 1,
	                    [](const kernel &k) { return k.here(); });
}

const kernel *kern = pick_kernel(); // the kernel of this run

// ---- Reading numbers -----------------------------------------------------

// Discards the current block, which must be used up, and reads the next.
// Returns false at end of input.
bool refill()
{
	if (in.eof)
		return false;
	if (in.mark) {
		in.mark_line = 1 + in.lines + kern->count_lf(ibuf, in.mark);
		in.mark = nullptr;
	}
	in.lines += kern->count_lf(ibuf, in.end);
	if (in.end != ibuf)
		in.last = in.end[-1];
	ssize_t got;
	while ((got = read(STDIN_FILENO, ibuf, in.block)) < 0) {
		bool again = errno == EINTR || ((errno == EAGAIN || errno == EWOULDBLOCK) &&
		                                wait_for(STDIN_FILENO, POLLIN));
		if (!again)
			die<READ_ERROR>(std::strerror(errno));
	}
	in.p = ibuf;
	in.end = ibuf + got;
	ibuf[got] = 0;
	if (got == 0)
		in.eof = true;
	return got > 0;
}

// Line of the next unread byte; at end of input, the line of the last byte.
unsigned long long line_here()
{
	if (in.p == in.end && in.eof)
		return 1 + in.lines - (in.last == '\n');
	return 1 + in.lines + kern->count_lf(ibuf, in.p);
}

// Line of the mark, which may lie in a block already discarded.
unsigned long long mark_line_now()
{
	return in.mark ? 1 + in.lines + kern->count_lf(ibuf, in.mark) : in.mark_line;
}

int peek_byte() { return in.p != in.end || refill() ? *in.p : EOF; }

// What was due, for messages: "the vertex count", "the source of edge 7".
const char *name_of(enum what w, long long k)
{
	static char name[64];
	const field edge(k);
	(void)fill(name, sizeof name, kind_of(w).name, &edge, 1);
	return name;
}

// Reads one number the slow way, a byte at a time, refilling as it goes.
// It serves numbers that straddle two blocks, and every refusal: the fast
// path hands anything unusual over to it from the start of the number.
int32_t read_int_slow(enum what w, long long k, int32_t lo, int32_t hi)
{
	int c;
	while ((c = peek_byte()) != EOF && is_space(unsigned(c)))
		in.p++;
	if (c == EOF)
		die<END_OF_INPUT>(line_here(), name_of(w, k));
	// Lines are counted only for a message, but the number may run on into
	// the next block: refill() notes the line of the mark before it goes.
	in.mark = in.p;

	char text[SHOW * 4 + 4];
	int len = 0, taken = 0;
	auto take = [&](int ch) {
		if (taken++ < SHOW)
			show_byte(text, len, unsigned(ch));
		in.p++;
	};

	bool neg = c == '-';
	if (c == '-' || c == '+')
		take(c);
	uint64_t v = 0;
	int digits = 0;
	while ((c = peek_byte()) != EOF && is_digit(unsigned(c)) && taken <= SHOW) {
		v = std::min<uint64_t>(v * 10 + unsigned(c - '0'), uint64_t(1) << 32);
		digits++;
		take(c);
	}
	if (digits == 0) {
		while ((c = peek_byte()) != EOF && !is_space(unsigned(c)) && taken <= SHOW)
			take(c);
		text[len] = 0;
		die<NOT_A_NUMBER>(mark_line_now(), name_of(w, k), text, taken > SHOW ? "..." : "");
	}
	int64_t r = neg ? -int64_t(v) : int64_t(v);
	if (r < INT32_MIN || r > INT32_MAX || taken > SHOW) {
		// More than SHOW bytes of digits: too long to show, and only
		// leading zeros could keep it in range, so read the rest.
		while (r >= INT32_MIN && r <= INT32_MAX && (c = peek_byte()) != EOF &&
		       is_digit(unsigned(c))) {
			v = std::min<uint64_t>(v * 10 + unsigned(c - '0'), uint64_t(1) << 32);
			r = neg ? -int64_t(v) : int64_t(v);
			in.p++;
		}
		if (r < INT32_MIN || r > INT32_MAX) {
			text[len] = 0;
			die<OUT_OF_32_BIT>(mark_line_now(), name_of(w, k), text,
			                   taken > SHOW ? "..." : "");
		}
	}
	if (r < lo || r > hi) {
		if (lo == INT32_MIN)
			die<ABOVE_LIMIT>(mark_line_now(), name_of(w, k), r, hi);
		die<OUTSIDE>(mark_line_now(), name_of(w, k), r, lo, hi);
	}
	in.mark = nullptr;
	return int32_t(r);
}

// Reads the next number, which must lie in lo..hi, a byte at a time.  The
// common case, a number that ends inside the current block, is done here;
// everything else goes to read_int_slow from the start of the number.
inline int32_t read_int_plain(enum what w, long long k, int32_t lo, int32_t hi)
{
	const unsigned char *p = in.p;
	while (is_space(*p))
		p++;
	in.p = p;
	if (p == in.end)
		return read_int_slow(w, k, lo, hi);

	bool neg = *p == '-';
	p += *p == '-' || *p == '+';
	const unsigned char *digits = p;
	uint64_t v = 0;
	// Past ten digits only leading zeros keep a number in range: leave
	// those to the slow path, and v stays far from overflow.
	while (is_digit(*p) && p - digits < 11)
		v = v * 10 + unsigned(*p++ - '0');
	int64_t r = neg ? -int64_t(v) : int64_t(v);
	if (p == digits || p == in.end || is_digit(*p) || r < lo || r > hi)
		return read_int_slow(w, k, lo, hi);
	in.p = p;
	return int32_t(r);
}

// ---- The reading loop ----------------------------------------------------

#if ADJLIST_SSE2
// The numbers the scanner parsed ahead: val[next..count) are still to be
// taken, and from is where the text of val[0] began to be looked for, from
// which a number out of its limits is read again.  The input's cursor is
// past them.  Their counts are not of the lists' type, so that the compiler
// need not load them again after each target stored.
struct number_queue {
	int32_t val[QUEUE];
	long next = 0, count = 0;
	const unsigned char *from = nullptr;
};
number_queue q;

// Refills the queue, which must be used up, from the input's cursor on;
// false if no number could be queued there.
inline bool refill_queue()
{
	const unsigned char *next = in.p;
	q.next = 0;
	q.count = kern->scan ? kern->scan(in.p, in.end, q.val, next) : 0;
	q.from = in.p;
	in.p = next;
	return q.count > 0;
}
#endif

// The queue as it is before a run: empty.
[[maybe_unused]] void reset_queue()
{
#if ADJLIST_SSE2
	q = number_queue();
#endif
}

// Reads the next number, a w, which must lie within its limits.
inline int32_t read_int(enum what w, long long k)
{
	const int32_t lo = kind_of(w).lo, hi = kind_of(w).hi;
#if ADJLIST_SSE2
	if (q.next == q.count && !refill_queue())
		return read_int_plain(w, k, lo, hi);
	int32_t v = q.val[q.next];
	if (!within_limits(w, v)) {
		// Read the text again up to this number, which the slow path
		// then reads again and reports.
		in.p = q.from;
		for (long i = q.next; i > 0; i--)
			read_int_plain(w, k, INT32_MIN, INT32_MAX);
		q.next = q.count = 0;
		return read_int_slow(w, k, lo, hi);
	}
	q.next++;
	return v;
#else
	return read_int_plain(w, k, lo, hi);
#endif
}

// Reads edge k: its source, which must be a vertex, then its target.  The
// edges that lie whole in the queue are taken by store_edges instead.
inline void read_edge(long long k, int32_t &x, int32_t &y)
{
	x = read_int(SOURCE, k);
	y = read_int(TARGET, k);
}

// Reads and stores edges k to last.  The edges that lie whole in the queue
// are taken in runs, with one look at the queue for the run and at each
// edge's source only; the others, and a source out of range, go through
// read_edge.
void store_edges(long long k, long long last)
{
	while (k <= last) {
#if ADJLIST_SSE2
		if (q.next == q.count)
			refill_queue();
		long edges = long(std::min<long long>((q.count - q.next) / 2, last - k + 1));
		const int32_t *t = q.val + q.next;
		t = a.store_edges(t, t + 2 * edges);
		long stored = (t - (q.val + q.next)) / 2;
		q.next += 2 * stored;
		k += stored;
		if (stored == edges && edges > 0)
			continue;
#endif
		int32_t x, y;
		read_edge(k, x, y);
		a.store(x, y);
		k++;
	}
}

// Reads the vertex count into n, and returns the edge count.
int32_t read_counts()
{
	n = read_int(VERTEX_COUNT, 0);
	return read_int(EDGE_COUNT, 0);
}

// Reads and stores the m edges, and puts every staged target in its list.
void read_edges(int32_t m)
{
	store_edges(1, m); // wider than m, so that the loop ends when m is INT32_MAX
	a.end_lists();
}

// ---- Output --------------------------------------------------------------

char obuf[ADJLIST_OBUF];
char *op = obuf; // the end of what obuf holds

// The output as it is before a run: nothing held.
[[maybe_unused]] void reset_output() { op = obuf; }

void flush_out()
{
	if (!write_all(STDOUT_FILENO, obuf, size_t(op - obuf)))
		die<WRITE_ERROR>(std::strerror(errno));
	op = obuf;
}

// Targets looked at together to tell whether all are small: 1 KiB, which
// the writing loop then reads again from the nearest cache.
constexpr ptrdiff_t PART = 256;

// The report reads the lists ahead of the fields it writes (see
// READ_AHEAD), in the order it writes them: on along a list's chain of
// chunks, and past its last chunk into the next list's.  The cursor walks
// the chains a cache line at a time, asking for each line as it goes.
struct read_ahead_cursor {
	int32_t v = 0;                              // the list whose chain it walks
	const chunk *c = nullptr;                   // its chunk; null past list n
	const int32_t *p = nullptr, *end = nullptr; // where in c
};
read_ahead_cursor ahead;

// Moves the cursor on to the next chunk of the lists up to n.
void ahead_to_next_chunk()
{
	const chunk *c = ahead.c ? ahead.c->next : nullptr;
	while (c == nullptr && ahead.v < n)
		c = a[++ahead.v].first;
	ahead.c = c;
	ahead.p = c ? c->targets() : nullptr;
	ahead.end = c ? ahead.p + c->len : nullptr;
}

// Moves the cursor on by up to most targets, as far as its chunk goes, and
// returns how far, with by set to the bytes from t, the target being
// written, to where the cursor was: the lines to read ahead of the targets
// from t on are at the same distance.  Past list n, by is 0: what is ahead
// is in cache already.
inline ptrdiff_t read_ahead_by(const int32_t *t, ptrdiff_t most, ptrdiff_t &by)
{
	if (ahead.p == ahead.end)
		ahead_to_next_chunk();
	if (ahead.c == nullptr) {
		by = 0;
		return most;
	}
	ptrdiff_t run = std::min(most, ahead.end - ahead.p);
	by = intptr_t(ahead.p) - intptr_t(t);
	ahead.p += run;
	return run;
}

// Writes the fields of the targets t..end, flushing the block when it is
// full, and reads as many targets ahead as it writes.
inline void put_fields(const int32_t *t, const int32_t *end)
{
	// A copy of op, which the fields' stores could otherwise be changing.
	char *o = op;
	while (t != end) {
		ptrdiff_t fit = (obuf + sizeof obuf - o) / FIELD;
		if (fit == 0) {
			op = o;
			flush_out();
			o = op;
			continue;
		}
		// As many fields as surely fit, with no look at the room left, in
		// parts whose lines ahead are in one chunk.
		const int32_t *stop = end - t > fit ? t + fit : end;
		while (t != stop) {
			ptrdiff_t by;
			const int32_t *part = t + read_ahead_by(t, std::min(PART, stop - t), by);
			if (kern->put_fields) {
				o = kern->put_fields(o, t, part, by);
				t = part;
				continue;
			}
			read_ahead(t, part, by);
			// A part whose targets are all below SMALL, as in most
			// graphs, takes no look at signs or lengths.
			uint32_t bits = 0;
			for (const int32_t *u = t; u != part; u++)
				bits |= uint32_t(*u);
			if (LITTLE_ENDIAN_WORDS && bits < SMALL) {
				o = put_small_fields(o, t, part);
				t = part;
			} else if (LITTLE_ENDIAN_WORDS) {
				o = put_wide_fields(o, t, part);
				t = part;
			} else {
				for (; t != part; t++)
					o = put_field(o, *t);
			}
		}
	}
	op = o;
}

// Writes one line per vertex, 1 to n, each flushed at its end.
void write_report()
{
	// The cursor starts READ_AHEAD bytes on, the lines it passes asked for.
	ahead = read_ahead_cursor();
	for (ptrdiff_t left = READ_AHEAD / ptrdiff_t(sizeof(int32_t)); left > 0;) {
		ptrdiff_t by;
		ptrdiff_t run = read_ahead_by(nullptr, left, by);
		if (ahead.c == nullptr)
			break;
		read_ahead(ahead.p - run, ahead.p, 0);
		left -= run;
	}
	for (int32_t v = 1; v <= n; v++) {
		op = put_uint(op, uint32_t(v));
		*op++ = ':';
		*op++ = ' ';
		for (const chunk *c = a[v].first; c != nullptr; c = c->next) {
			const int32_t *t = c->targets();
			put_fields(t, t + c->len);
		}
		*op++ = '\n';
		flush_out();
	}
}

} // namespace

// ---- main ----------------------------------------------------------------
//
// The tests, the fuzz target and the benchmark's floor build this file
// with ADJLIST_NO_MAIN and run the stages themselves: read_counts,
// read_edges and write_report, after reset_input, reset_queue, a.reset()
// and reset_output where they run more than once.

#ifndef ADJLIST_NO_MAIN
// Puts text on standard output through obuf, as the report goes.
void put_text(const char *text)
{
	for (size_t len = std::strlen(text); len > 0;) {
		size_t take = std::min(len, size_t(obuf + sizeof obuf - op));
		std::memcpy(op, text, take);
		op += take;
		text += take;
		len -= take;
		if (op == obuf + sizeof obuf)
			flush_out();
	}
}

// --help and --version, as the first argument, are answered on standard
// output whatever follows them, and the run ends there; true if arg is one
// of them.
bool answer_option(const char *arg)
{
	if (std::strcmp(arg, "--version") == 0) {
		// The version line first, as scripts read it; then the kernel,
		// which is this build's too, and the terms.
		put_text("adjlist " ADJLIST_VERSION "\nkernel: ");
		put_text(kern->name);
		put_text("\n" ADJLIST_COPYRIGHT "\n"
		         "License " ADJLIST_LICENSE "\n"
		         "There is NO WARRANTY, to the extent permitted by law.\n");
	} else if (std::strcmp(arg, "--help") == 0) {
		put_text(
		        "Usage: adjlist < GRAPH\n"
		        "Reads a directed graph from standard input, as the vertex count n, the\n"
		        "edge count m and m edges, each a source and a target, all decimal\n"
		        "integers separated by whitespace.  Writes the adjacency list of each\n"
		        "vertex k from 1 to n to standard output, a line each: \"k: \", then each\n"
		        "target of an edge from k, in input order, followed by a space.\n"
		        "\n"
		        "  --help     print this help and exit\n"
		        "  --version  print the version, the kernel and the license, and exit\n"
		        "  --         end the options; an argument after it is refused\n"
		        "\n"
		        "Exit status: 0 once the report is written; 1, with one line on standard\n"
		        "error, where the input or an argument is refused, reading or writing\n"
		        "fails, or memory runs out.\n"
		        "The manual page, adjlist(1), is the full reference: man adjlist\n");
	} else {
		return false;
	}
	flush_out();
	return true;
}

// A pipe holds 64 KiB unless it is grown, so a large input or report
// crosses it in pieces of at most that, each a wake-up of the process on
// the other end.  Grown to 1 MiB, the input from `cat` took 0.71 to 0.93
// of the time, and the report into `cat` 0.84 to 0.89, as the host's load
// went (see bench/README.md).  Where no stream is a pipe, two calls of
// fstat are all it costs.
//
// 1 MiB is the most that a process without privileges may ask for unless
// the administrator set another (/proc/sys/fs/pipe-max-size).  Where the
// system allows less (a lower pipe-max-size, or a user whose pipe budget is
// spent), it refuses with EPERM, and half as much is asked for, down to the
// pipe's size; where it cannot grow pipes at all, the pipe is left as it
// is: the run is only slower.  More than 1 MiB, where it is allowed, is not
// asked for: finding out would mean reading a file.
constexpr int PIPE_MOST = 1 << 20;

// Grows fd's pipe to most, or to the most the system allows below it,
// which most is then lowered to; returns whether fd is a pipe.  A pipe is
// never shrunk: whoever made it larger had a reason.
bool grow_pipe(int fd, int &most)
{
	struct stat st;
	if (fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode))
		return false;
#ifdef F_SETPIPE_SZ
	for (int now = fcntl(fd, F_GETPIPE_SZ); most > now; most /= 2)
		if (fcntl(fd, F_SETPIPE_SZ, most) >= 0 || errno != EPERM)
			break;
#endif
	return true;
}

// Both standard streams' pipes grown, and a pipe read in larger blocks.
void grow_pipes()
{
	int most = PIPE_MOST;
	if (grow_pipe(STDIN_FILENO, most))
		in.block = ADJLIST_PIPE_IBUF;
	(void)grow_pipe(STDOUT_FILENO, most);
}

int main(int argc, char **argv)
{
	// A file-size limit makes a write fail with EFBIG, reported as any
	// other write error, instead of killing the program without a word.
	(void)std::signal(SIGXFSZ, SIG_IGN);
	if (argc > 1 && answer_option(argv[1]))
		return 0;
	refuse_arguments(argc, argv);
	grow_pipes();
#ifdef ADJLIST_TRACE
	(void)std::atexit(write_took);
#endif

	// Reading: every edge is stored before a byte of the report is written.
	int32_t m = read_counts();
	read_edges(m);

	// Writing: one line per vertex, flushed at its end.
	write_report();
	return 0;
}
#endif
