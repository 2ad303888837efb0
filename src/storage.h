// adjlist's storage: the table's type, whose lists are chains of chunks
// carved in order from one pool, and the stages through which their
// targets reach them.  Included by adjlist.cpp after the messages, which
// are all it needs of it: it reports running out of memory with
// die<OUT_OF_MEMORY>.  How large a chunk or a block is, and whether a block
// comes in 2 MiB pages, is plan.h's to say; this file maps, advises, carves
// and writes as it says.  The reading loop stores through the table's
// store and store_edges, and the report walks each list's chunks.
//
// Words, each with one meaning in this file:
//
//   pool   the memory of all the lists' targets: a chain of blocks
//   block  one mapping of the pool, with a head that names the one before;
//          chunks are carved from it in order, each after the last
//   chunk  a piece of a block that holds targets of one list, after a head
//          of one cache line that names the list's next chunk
//   stage  a list's next STAGE targets, held in cache until they go to the
//          list's last chunk together as whole cache lines
//
// A list's targets are not one array but the chunks of its chain, so that
// the pool can come in 2 MiB pages without a partly filled one for each
// list, and no list is ever copied or moved as it grows.

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>

#include "plan.h"
#include "messages.h" // die, and write_all for the trace

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace // NOLINT(cert-dcl59-cpp): included once, by adjlist.cpp alone
{

// ---- Chunks and lists ----------------------------------------------------

// A chunk's head, the cache line before its targets.
struct alignas(plan::LINE) chunk {
	chunk *next = nullptr; // the list's next chunk, or null
	uint64_t len = 0;      // targets in it: all it holds, until its list ends

	int32_t *targets() { return reinterpret_cast<int32_t *>(this + 1); }
	const int32_t *targets() const { return reinterpret_cast<const int32_t *>(this + 1); }
};
static_assert(sizeof(chunk) == plan::HEAD, "a head is a cache line");

// One list of the table: its chain of chunks, and where its next stage goes
// in the last of them.  A list with no chunk has at == end == null.
struct list {
	int32_t *at = nullptr;  // where the next stage goes
	int32_t *end = nullptr; // the end of the last chunk
	chunk *first = nullptr, *last = nullptr;
	uint32_t chunks = 0; // in its chain
	uint64_t before = 0; // targets in the chunks before the last

	// Its targets in its chunks, staged ones not included.
	uint64_t size() const { return last ? before + uint64_t(at - last->targets()) : 0; }
};

// ---- The pool ------------------------------------------------------------

// What the storage did, as the trace build tells it.
struct storage_took {
	int blocks = 0;      // blocks mapped in 4 KiB pages
	int huge_blocks = 0; // and in 2 MiB pages
	int refused = 0;     // blocks the kernel refused
	long chunks = 0;     // chunks carved
};
storage_took took;

// A block's head, the cache line at its start.
struct alignas(plan::LINE) block_head {
	block_head *before = nullptr; // the block mapped before it, or null
	size_t bytes = 0;             // its size
};

constexpr int POOL_FLAGS = MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE;

// Advice is only advice: where it fails, or the system has none, the pool
// is the same, in other pages.
void advise(char *p, size_t bytes, bool huge)
{
#if defined(MADV_HUGEPAGE) && defined(MADV_NOHUGEPAGE)
	(void)madvise(p, bytes, huge ? MADV_HUGEPAGE : MADV_NOHUGEPAGE);
#else
	(void)p;
	(void)bytes;
	(void)huge;
#endif
}

// Maps a block of b.bytes, on a 2 MiB page and in 2 MiB pages if b.huge,
// and in 4 KiB pages if not, even where 2 MiB pages are the default; null
// if the kernel refuses it, as under an address-space limit.
char *map_block(plan::block b)
{
	uint64_t align = b.huge ? plan::HUGE_PAGE : plan::PAGE;
	uint64_t mapped = b.bytes + align - plan::PAGE;
	if (mapped > uint64_t(PTRDIFF_MAX))
		return nullptr; // more than the machine addresses in one piece
	void *p = mmap(nullptr, size_t(mapped), PROT_READ | PROT_WRITE, POOL_FLAGS, -1, 0);
	if (p == MAP_FAILED)
		return nullptr;
	// The pages before the first 2 MiB page, and those after the block, go
	// back at once.
	char *raw = static_cast<char *>(p);
	char *base = raw + (align - uintptr_t(raw) % align) % align;
	if (base != raw)
		(void)munmap(raw, size_t(base - raw));
	if (base + b.bytes != raw + mapped)
		(void)munmap(base + b.bytes, size_t(raw + mapped - (base + b.bytes)));
	advise(base, size_t(b.bytes), b.huge);
	return base;
}

struct chunk_pool {
	char *at = nullptr, *end = nullptr; // what is left of the last block
	block_head *last = nullptr;         // the last block
	uint64_t pooled = 0;                // bytes of all the blocks

	// Carves bytes, a multiple of a cache line, from the last block, or
	// from a new one where they do not fit; null if no block that holds
	// them can be had.
	char *carve(uint64_t bytes)
	{
		if (uint64_t(end - at) < bytes && !grow(bytes))
			return nullptr;
		char *p = at;
		at += bytes;
		return p;
	}

	// Maps the next block, as large as plan::next_block says, and smaller
	// where that is refused; false if not even the least can be had.
	bool grow(uint64_t need)
	{
		plan::block b;
		char *base = nullptr;
		for (uint64_t refused = 0; base == nullptr; refused = b.bytes) {
			b = plan::next_block(pooled, need, refused);
			if (b.bytes == 0)
				return false;
			base = map_block(b);
			took.refused += base == nullptr;
		}
		// cppcheck-suppress legacyUninitvar ; a head made where the block begins
		auto *head = ::new (base) block_head;
		head->before = last;
		head->bytes = size_t(b.bytes);
		last = head;
		pooled += b.bytes;
		at = base + sizeof(block_head);
		end = base + b.bytes;
		took.blocks += !b.huge;
		took.huge_blocks += b.huge;
		return true;
	}

	// Gives every block back.
	void release()
	{
		for (block_head *b = last; b != nullptr;) {
			block_head *before = b->before;
			(void)munmap(static_cast<void *>(b), b->bytes);
			b = before;
		}
		*this = chunk_pool();
	}
};

// ---- The table -----------------------------------------------------------
//
// A target stored straight into a list writes to a cache line that the
// processor first reads for ownership: a line of fresh memory is zeroed by
// the kernel, evicted, read back and written again.  So targets are staged
// instead, STAGE for each list, and when a list's stage is full it goes to
// the list's last chunk as eight whole cache lines, with streaming stores
// that do not read them first; eight lines at a time rather than one take
// an eighth of the stage flushes, and more of the stores at once.  (Eight
// rather than four took 2% off the time of an even graph; the stages then
// fill 512 KiB, as much as the second-level cache holds on the machines
// measured, and sixteen gained less than 1% more.)  A chunk holds whole
// stages, so a stage always goes to one chunk; the last, partly filled
// stage of each list goes to it when the edges end.

template <int N> struct table {
	static constexpr unsigned STAGE = unsigned(plan::STAGE);
	static constexpr uint32_t STAGE_BYTES = uint32_t(plan::STAGE_BYTES);
	static constexpr uint64_t CHUNK_MOST = plan::chunk_most(N);
	static_assert(CHUNK_MOST % plan::STAGE_BYTES == 0, "a chunk holds whole stages");
	static_assert(uint64_t(N) * STAGE_BYTES < UINT32_MAX, "the stages' offsets");

	list lists[N];
	alignas(64) int32_t stage[N][STAGE];
	// Where list x's next target goes in its stage, as a byte offset into
	// stage: from x * STAGE_BYTES, empty, to (x + 1) * STAGE_BYTES, full.
	// One load gives a target its place and its test, a multiple of
	// STAGE_BYTES where the stage is empty or full, where a count would
	// take a shift and an addition more.  Not of the targets' type, so
	// that storing a target does not make the compiler load it again.
	uint32_t slot[N];
	chunk_pool pool;

	// The table is in static storage, its stages zeroed with it.
	// cppcheck-suppress uninitMemberVar
	table() noexcept { reset_stages(); }

	list &operator[](int x) { return lists[x]; }
	const list &operator[](int x) const { return lists[x]; }

	void reset_stages() noexcept
	{
		for (int x = 0; x < N; x++)
			slot[x] = uint32_t(x) * STAGE_BYTES;
	}

	// How many targets stage[x] holds, STAGE when it is full.
	unsigned staged(int x) const
	{
		return (slot[x] - uint32_t(x) * STAGE_BYTES) / uint32_t(sizeof(int32_t));
	}
	void set_staged(int x, unsigned count)
	{
		slot[x] = uint32_t(x) * STAGE_BYTES + count * uint32_t(sizeof(int32_t));
	}

	// The targets in all the lists, staged ones included.
	uint64_t stored() const
	{
		uint64_t sum = 0;
		for (int x = 0; x < N; x++)
			sum += lists[x].size() + staged(x);
		return sum;
	}

	// Only the reading loop stores, and the list that could not grow has
	// not changed, so the edge being stored is the one after all those
	// stored.
	[[noreturn]] __attribute__((cold, noinline)) void out_of_memory() const
	{
		die<OUT_OF_MEMORY>(stored() + 1);
	}

	// Gives list x its next chunk, of bytes of targets.
	__attribute__((noinline)) void next_chunk(int x, uint64_t bytes)
	{
		list &l = lists[x];
		char *p = pool.carve(plan::HEAD + bytes);
		if (p == nullptr)
			out_of_memory();
		// cppcheck-suppress legacyUninitvar ; a head made where the chunk begins
		auto *c = ::new (p) chunk;
		c->len = bytes / sizeof(int32_t);
		if (l.last) {
			l.before += l.last->len;
			l.last->next = c;
		} else {
			l.first = c;
		}
		l.last = c;
		l.at = c->targets();
		l.end = l.at + c->len;
		l.chunks++;
		took.chunks++;
	}

	// Writes the full stage of list x to its last chunk, whole cache lines,
	// and the stage is empty again.
	void write_stage(int x)
	{
		list &l = lists[x];
		if (l.at == l.end)
			next_chunk(x, plan::chunk_bytes(l.chunks, CHUNK_MOST));
#ifdef __SSE2__
		for (unsigned i = 0; i < STAGE; i += 4) {
			__m128i four =
			        _mm_load_si128(reinterpret_cast<const __m128i *>(&stage[x][i]));
			_mm_stream_si128(reinterpret_cast<__m128i *>(l.at + i), four);
		}
#else
		std::memcpy(l.at, stage[x], sizeof stage[x]); // no streaming store here
#endif
		l.at += STAGE;
		set_staged(x, 0);
	}

	// Stores y in list x when its stage is empty or full: a full one goes
	// to its chunk first.  Kept out of the storing loops, whose registers
	// it would otherwise take.
	__attribute__((noinline)) void store_slow(int x, int32_t y)
	{
		if (staged(x) == STAGE)
			write_stage(x);
		stage[x][0] = y;
		set_staged(x, 1);
	}

	// Stores y as the last target of list x.
	void store(int x, int32_t y)
	{
		uint32_t at = slot[x];
		if (at % STAGE_BYTES != 0) {
			std::memcpy(reinterpret_cast<char *>(stage) + at, &y, sizeof y);
			slot[x] = at + uint32_t(sizeof y);
		} else {
			store_slow(x, y);
		}
	}

	// Whether v is a list of the table, in one compare.
	static constexpr bool is_list(int32_t v) { return uint32_t(v) < uint32_t(N); }

	// Stores the edges at t, pairs of source and target up to end, while
	// their source is x, and returns where they stop.  The stage's count
	// is kept here (through memory, each edge's count would wait for the
	// store of the one before), and four edges at a time are checked and
	// staged together.
	const int32_t *store_run(int x, const int32_t *t, const int32_t *end)
	{
		int32_t *s = stage[x];
		unsigned count = staged(x);
		while (t != end && t[0] == x) {
			if (count == STAGE) {
				set_staged(x, count); // counted, should no chunk be had
				write_stage(x);
				count = 0;
			}
			// As many edges as the stage has room for, and the run may hold.
			size_t k = std::min<size_t>(STAGE - count, size_t(end - t) / 2);
#ifdef __SSE2__
			const __m128i xs = _mm_set1_epi32(x);
			for (; k >= 4; k -= 4, t += 8, count += 4) {
				__m128 lo = _mm_castsi128_ps(
				        _mm_loadu_si128(reinterpret_cast<const __m128i *>(t)));
				__m128 hi = _mm_castsi128_ps(
				        _mm_loadu_si128(reinterpret_cast<const __m128i *>(t + 4)));
				__m128i sources = _mm_castps_si128(
				        _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0)));
				if (_mm_movemask_epi8(_mm_cmpeq_epi32(sources, xs)) != 0xffff)
					break;
				__m128i targets = _mm_castps_si128(
				        _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1)));
				_mm_storeu_si128(reinterpret_cast<__m128i *>(s + count), targets);
			}
#endif
			for (; k > 0 && t[0] == x; k--, t += 2)
				s[count++] = t[1];
		}
		set_staged(x, count);
		return t;
	}

	// Stores the edges at t, pairs of source and target up to end, up to
	// the first whose source is not a list, and returns where they stop.
	// Not inlined: within the reading loop, among the paths of the slow
	// reads, the compiler kept the stages' addresses and the run's end out
	// of registers, and this loop, a few instructions an edge, took 2% more
	// of the reading's time on an even graph.
	__attribute__((noinline)) const int32_t *store_pairs(const int32_t *t, const int32_t *end)
	{
		// Four edges at a time, with one test of their sources: where N is
		// a power of two, four numbers are lists when the or of their bits
		// is one (a negative one's sign bit makes the or too large).
		// The slots and stages are held in registers: through this, the
		// compiler added their offset in the table to every edge's source.
		// This is store's body again, not a call of a store through such
		// registers: store is inlined in the reading loop, where two more
		// registers held took 3% more time on star from its run of one
		// source.
		uint32_t *const slots = slot;
		char *const stages = reinterpret_cast<char *>(stage);
		auto put = [&](int32_t x, int32_t y) {
			uint32_t at = slots[uint32_t(x)];
			if (at % STAGE_BYTES != 0) {
				std::memcpy(stages + at, &y, sizeof y);
				slots[uint32_t(x)] = at + uint32_t(sizeof y);
			} else {
				store_slow(x, y);
			}
		};
		if constexpr ((N & (N - 1)) == 0)
			for (; end - t >= 8 && is_list(t[0] | t[2] | t[4] | t[6]); t += 8) {
				put(t[0], t[1]);
				put(t[2], t[3]);
				put(t[4], t[5]);
				put(t[6], t[7]);
			}
		for (; t != end && is_list(t[0]); t += 2)
			put(t[0], t[1]);
		return t;
	}

	// Every edge of the reading loop is stored here: the edges at t, pairs
	// of source and target up to end, up to the first whose source is not a
	// list; returns where they stop.  Edges of one source at the head, as
	// in a star or an input sorted by source, are stored as a run.
	const int32_t *store_edges(const int32_t *t, const int32_t *end)
	{
		if (end - t > 2 && t[2] == t[0] && is_list(t[0]))
			t = store_run(t[0], t, end);
		return store_pairs(t, end);
	}

	// Puts every staged target in its list, and ends each list's last
	// chunk where its targets do, before the lists are read.
	void end_lists()
	{
		for (int x = 0; x < N; x++) {
			list &l = lists[x];
			unsigned count = staged(x);
			if (count == 0)
				continue;
			// Not counted as stored while it waits for a chunk.
			set_staged(x, 0);
			if (l.at == l.end)
				next_chunk(x, plan::last_chunk_bytes(count));
			std::memcpy(l.at, stage[x], count * sizeof(int32_t));
			l.at += count;
		}
		for (list &l : lists)
			if (l.last)
				l.last->len = uint64_t(l.at - l.last->targets());
#ifdef __SSE2__
		_mm_sfence(); // the streaming stores are done before the lists are read
#endif
	}

	// The table as it is before a run: empty lists, empty stages, and no
	// pool.
	void reset()
	{
		pool.release();
		std::fill(std::begin(lists), std::end(lists), list());
		reset_stages();
		took = storage_took();
	}
};

#ifdef ADJLIST_TRACE
// What the storage did, as a last line on standard error: for the tests, in
// a build of its own.
void write_took()
{
	char line[256];
	int len = std::snprintf(line, sizeof line,
	                        "took: blocks=%d huge-blocks=%d refused=%d chunks=%ld\n",
	                        took.blocks, took.huge_blocks, took.refused, took.chunks);
	(void)write_all(STDERR_FILENO, line, size_t(len));
}
#endif

} // namespace
