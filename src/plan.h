// adjlist's storage rules: how large a list's next chunk is, how large the
// pool's next block is and whether it comes in 2 MiB pages, and what memory
// that leaves a run at most.  Each is a pure function of what the storage
// has seen, with its constants derived beside it; storage.h carries out
// what they answer and decides nothing, and tests/plan.cpp asks them
// questions without running the program.
//
// The rule they keep: at every moment of a run, resident memory is at most
// 4.4 bytes an edge read and MEMORY_SLACK, whatever count the input claims,
// and within PROGRAM_MOST in all up to SMALL_EDGES edges.  4 bytes an edge
// are the targets; the rest is the program with its buffers and stages,
// the last chunk of each list, partly filled, the chunks' heads, and the
// pool's last 2 MiB page.

#include <cstdint>

#ifndef ADJLIST_SMALL_POOL
#define ADJLIST_SMALL_POOL (uint64_t(1) << 20)
#endif
#ifndef ADJLIST_SMALL_BLOCK
#define ADJLIST_SMALL_BLOCK ADJLIST_SMALL_POOL
#endif
#ifndef ADJLIST_CHUNK_MOST
#define ADJLIST_CHUNK_MOST 0 // derived from the rule, below
#endif

namespace // NOLINT(cert-dcl59-cpp): included once, by adjlist.cpp alone
{
namespace plan
{

constexpr uint64_t KIB = 1024;
constexpr uint64_t MIB = KIB * KIB;
constexpr uint64_t PAGE = 4 * KIB;
constexpr uint64_t HUGE_PAGE = 2 * MIB;
constexpr uint64_t LINE = 64;

template <class T> constexpr T round_up(T v, T to) { return (v + to - 1) / to * to; }
template <class T> constexpr T round_down(T v, T to) { return v / to * to; }

// ---- The memory rule ----------------------------------------------------

constexpr uint64_t MEMORY_SLACK = 64 * MIB;
// The program, its buffers and its stages: some 5 MiB as measured, and
// the whole of a run up to SMALL_EDGES edges, which take no 2 MiB page.
constexpr uint64_t PROGRAM_MOST = 16 * MIB;
constexpr uint64_t SMALL_EDGES = 16368;

// The most memory a run may hold with edges read.
constexpr uint64_t memory_most(uint64_t edges)
{
	return edges <= SMALL_EDGES ? PROGRAM_MOST : edges * 44 / 10 + MEMORY_SLACK;
}

// ---- Chunks -------------------------------------------------------------
//
// A list's targets reach it a stage at a time, STAGE of them in whole cache
// lines (see storage.h), so a chunk holds whole stages, after a head of one
// cache line that names the next chunk.  A list's first chunk holds one
// stage, and each one after it twice the one before, up to chunk_most: a
// list never has more than its own length unfilled, and the chunks of a
// long one are few (one in 8 KiB, 0.8% of its bytes, is head).

constexpr uint64_t STAGE = 128; // targets
constexpr uint64_t STAGE_BYTES = STAGE * sizeof(int32_t);
constexpr uint64_t HEAD = LINE;
static_assert(STAGE_BYTES % LINE == 0, "a stage is whole cache lines");

// The heads of a list's chunks up to one of most bytes: one each for one
// stage, two, four, and so on up to most.
constexpr uint64_t heads_to(uint64_t most)
{
	uint64_t heads = HEAD;
	for (uint64_t bytes = STAGE_BYTES; bytes < most; bytes *= 2)
		heads += HEAD;
	return heads;
}

// Where a block ends, a chunk that does not fit is carved from the next,
// and what is left is never filled: at most a chunk and its head, a block
// of the pool's head, in each of the blocks; and the pool grows by an
// eighth at a time (see blocks below), so that a run has at most
// BLOCKS_MOST blocks.
constexpr uint64_t BLOCKS_MOST = 96;

// What the pool holds beside the targets, at most, with lists lists whose
// chunks go up to most bytes: each list's last chunk, empty but for one
// stage, with the heads of the chunks up to it; the ends of the blocks; and
// the 2 MiB page that the last chunk carved begins, which is resident whole.
constexpr uint64_t pool_slack(uint64_t lists, uint64_t most)
{
	return lists * (most - STAGE_BYTES + heads_to(most)) + BLOCKS_MOST * (most + 2 * HEAD) +
	       HUGE_PAGE;
}

// The largest chunk that the rule allows: the largest power of two for
// which every list's last chunk and the rest of pool_slack fit in what
// MEMORY_SLACK leaves beside the program.  For 1024 lists, 32 KiB (34 MiB
// of slack where 48 are left), where 64 KiB would take 67.
constexpr uint64_t chunk_allowed(uint64_t lists)
{
	uint64_t most = STAGE_BYTES;
	while (PROGRAM_MOST + pool_slack(lists, 2 * most) <= MEMORY_SLACK)
		most *= 2;
	return most;
}
static_assert(chunk_allowed(1024) == 32 * KIB, "1024 lists may take chunks of up to 32 KiB");

// The largest chunk taken: CHUNK_MOST, or less where the rule allows less.
// Chunks of up to 8 KiB took the time of chunks of up to 32 KiB (0.98 and
// 0.97 of it on 10 million and 100 million even edges), and the last chunk
// of each list holds a quarter as much unfilled: 43 MiB in all where 32 KiB
// took 67, on 10 million edges.  A test build may set it lower.
constexpr uint64_t CHUNK_MOST = ADJLIST_CHUNK_MOST != 0 ? ADJLIST_CHUNK_MOST : 8 * KIB;
constexpr uint64_t chunk_most(uint64_t lists)
{
	return CHUNK_MOST < chunk_allowed(lists) ? CHUNK_MOST : chunk_allowed(lists);
}

// Bytes of targets in a list's chunk number k, from 0, where chunks go up
// to most bytes.
constexpr uint64_t chunk_bytes(uint32_t k, uint64_t most)
{
	return k < 32 && STAGE_BYTES << k < most ? STAGE_BYTES << k : most;
}

// The chunk that a list's last targets, count of them, staged when the edges
// end, are written to where its last chunk is full: just as large, in whole
// cache lines.  A small input's lists, a few targets each, then take a page
// for every 30 or so of them, not for every 7: 1,000 edges took 1.36 times
// the small floor's time with a stage's chunk each, where 1.2.0 took 1.18.
constexpr uint64_t last_chunk_bytes(uint64_t count)
{
	return round_up(count * sizeof(int32_t), LINE);
}

// ---- Blocks -------------------------------------------------------------
//
// The pool is a chain of blocks, each a mapping of its own, from which
// chunks are carved in order, so that the memory of the lists is filled
// from one end to the other.  The first touch of a fresh 4 KiB page costs
// some microseconds (the kernel zeroes it, a virtual machine's host backs
// it), where a 2 MiB page costs a thirteenth as much a byte; but a 2 MiB
// page is resident whole, and zeroed whole, from its first touch.  So the
// pool's first SMALL_POOL bytes come in 4 KiB pages, and a small input never
// waits for a 2 MiB page: a run's first 16,368 edges take 64 KiB and their
// chunks at most some hundreds more.  Past them every block is in 2 MiB
// pages, an eighth of the pool so far and at least BLOCK_LEAST, so that the
// address space stays within an eighth more than the memory, and a pool of
// 4 GiB takes some 50 mappings.

constexpr uint64_t SMALL_POOL = ADJLIST_SMALL_POOL;
constexpr uint64_t SMALL_BLOCK = ADJLIST_SMALL_BLOCK; // a test build's blocks are smaller
constexpr uint64_t BLOCK_LEAST = 8 * MIB;
constexpr uint64_t BLOCK_SHARE = 8; // an eighth of the pool
// A 32-bit machine addresses 2 GiB in one piece at most; 1 GiB blocks
// keep two within its reach.
constexpr uint64_t BLOCK_MOST = uint64_t(1) << 30;
static_assert(SMALL_BLOCK % PAGE == 0 && SMALL_POOL % SMALL_BLOCK == 0, "whole pages");
static_assert(BLOCK_LEAST % HUGE_PAGE == 0 && BLOCK_MOST % HUGE_PAGE == 0, "whole 2 MiB pages");

struct block {
	uint64_t bytes = 0; // 0: not even the least block can be had
	bool huge = false;  // in 2 MiB pages, and starting on one
};

// The next block, where the pool's blocks hold pooled bytes and a chunk of
// need bytes (its head included) is to be carved, and refused is the size
// of the last block asked for there and refused (0 if none).  A refused
// block is asked again at half its size, in 2 MiB pages while it is as
// large as one, down to the least that holds the chunk.
constexpr block next_block(uint64_t pooled, uint64_t need, uint64_t refused)
{
	uint64_t least = round_up(need + HEAD, PAGE); // the chunk, after the block's head
	block b;
	if (pooled < SMALL_POOL) {
		b = {SMALL_BLOCK, false};
	} else {
		uint64_t share = round_up(pooled / BLOCK_SHARE, HUGE_PAGE);
		b = {share < BLOCK_LEAST  ? BLOCK_LEAST
		     : share > BLOCK_MOST ? BLOCK_MOST
		                          : share,
		     true};
	}
	if (refused != 0) {
		uint64_t half = refused / 2;
		if (refused <= least)
			return block();
		if (b.huge && half >= HUGE_PAGE && half >= least)
			b = {round_down(half, HUGE_PAGE), true};
		else
			b = {half > least ? round_down(half, PAGE) : least, false};
	}
	if (b.bytes < least)
		b = {least, false};
	return b;
}

} // namespace plan
} // namespace
