// The storage's rules, asked questions: a table of cases, each a question to
// a rule of plan.h and the answer it must give; and whole runs played
// through the rules alone, the pool carved as the storage carves it but
// with no memory behind it, so that inputs far larger than a test can
// afford (2^31 - 1 edges) are held to the memory rule at every chunk they
// carve, and their address space to an eighth more than the pool fills.
//
// usage: adjlist-plan   (prints each failing case; exits 1 if any)

#include "program.h" // the program without its main

#include <functional>
#include <string>
#include <vector>

namespace
{

using plan::HUGE_PAGE;
using plan::MIB;

constexpr uint64_t KIB = plan::KIB, GIB = uint64_t(1) << 30;
constexpr uint64_t MOST = plan::chunk_most(NMAX);

// ---- The table of cases --------------------------------------------------

struct rule_case {
	const char *name;
	uint64_t got, want;
};

plan::block block(uint64_t pooled, uint64_t need, uint64_t refused = 0)
{
	return plan::next_block(pooled, need, refused);
}
uint64_t huge_bytes(plan::block b) { return b.huge ? b.bytes : ~uint64_t(0); }
uint64_t small_bytes(plan::block b) { return b.huge ? ~uint64_t(0) : b.bytes; }

const uint64_t NEED = plan::HEAD + plan::STAGE_BYTES; // a first chunk

const rule_case cases[] = {
        // Chunks: a stage, then twice the one before, up to 8 KiB.
        {"a list's first chunk holds one stage", plan::chunk_bytes(0, MOST), 512},
        {"its second two", plan::chunk_bytes(1, MOST), 1024},
        {"its fourth 4 KiB", plan::chunk_bytes(3, MOST), 4 * KIB},
        {"its fifth the largest", plan::chunk_bytes(4, MOST), 8 * KIB},
        {"and every one after it", plan::chunk_bytes(5, MOST), 8 * KIB},
        {"even past the width of a shift", plan::chunk_bytes(4000000, MOST), 8 * KIB},
        {"1024 lists take chunks up to 8 KiB", plan::chunk_most(1024), 8 * KIB},
        {"the rule would allow them 32 KiB", plan::chunk_allowed(1024), 32 * KIB},
        {"fewer lists would be allowed larger ones", plan::chunk_allowed(256), 128 * KIB},
        // Near where 32 KiB no longer fits, each term of the slack counts:
        // the heads, the blocks' ends and the last 2 MiB page.
        {"1370 lists would be allowed 32 KiB", plan::chunk_allowed(1370), 32 * KIB},
        {"1390 lists, with the heads and the pool's ends, 16 KiB", plan::chunk_allowed(1390),
         16 * KIB},
        {"more lists take smaller ones", plan::chunk_most(16384), 2 * KIB},
        {"a chunk's heads, one to a chunk, up to the largest", plan::heads_to(32 * KIB), 7 * 64},
        // Blocks: the first MiB in 4 KiB pages, then 2 MiB pages.
        {"the first block is the small pool, in 4 KiB pages", small_bytes(block(0, NEED)), MIB},
        {"the next is the least block, in 2 MiB pages", huge_bytes(block(MIB, NEED)), 8 * MIB},
        {"up to 64 MiB a block is the least", huge_bytes(block(64 * MIB, NEED)), 8 * MIB},
        {"then an eighth of the pool, in whole 2 MiB pages", huge_bytes(block(100 * MIB, NEED)),
         14 * MIB},
        {"at most 1 GiB", huge_bytes(block(16 * GIB, NEED)), GIB},
        {"a small pool short of a chunk still takes it", small_bytes(block(0, 64 * KIB)), MIB},
        // Refusals: half as much each time, down to the least that holds
        // the chunk, then none.
        {"a refused block is asked again at half", huge_bytes(block(MIB, NEED, 8 * MIB)), 4 * MIB},
        {"in 2 MiB pages while it is as large as one", huge_bytes(block(MIB, NEED, 4 * MIB)),
         2 * MIB},
        {"and below them in 4 KiB pages", small_bytes(block(MIB, NEED, 2 * MIB)), MIB},
        {"a refused 2 MiB page leaves 4 KiB pages of a largest chunk",
         small_bytes(block(MIB, plan::HEAD + MOST, 32 * KIB)), 16 * KIB},
        {"down to the least page that holds the chunk", small_bytes(block(0, NEED, 8 * KIB)),
         4 * KIB},
        {"and not below it", block(0, NEED, 4 * KIB).bytes, 0},
        {"nor for a larger chunk", block(0, plan::HEAD + MOST, 12 * KIB).bytes, 0},
        {"an odd refusal halves to whole pages", small_bytes(block(0, NEED, 100 * KIB)), 48 * KIB},
        // The rule itself.
        {"16 MiB in all up to 16,368 edges", plan::memory_most(16368), 16 * MIB},
        {"then 4.4 bytes an edge and 64 MiB", plan::memory_most(1000000), 4400000 + 64 * MIB},
        {"from the next edge on", plan::memory_most(16369), 16369 * 44 / 10 + 64 * MIB},
};

// ---- Whole runs ----------------------------------------------------------
//
// A run is played a stage at a time: each event writes one list's full
// stage to its last chunk, carving the next chunk where the last is full,
// as table::write_stage does, and blocks as chunk_pool::grow maps them.
// The pool's resident memory is what it has carved, in whole pages of its
// blocks (4 KiB or 2 MiB): at most, since a page of a chunk's unfilled part
// is only resident in a 2 MiB page.  Edges read are counted low, as the
// stages written alone, so that the rule is held at its strictest.

struct pool_model {
	struct list_model {
		uint32_t chunks = 0;
		uint64_t room = 0; // bytes left in its last chunk
	};
	std::vector<list_model> lists = std::vector<list_model>(NMAX);
	uint64_t pooled = 0, left = 0; // all blocks; what is left of the last
	uint64_t resident = 0;         // of the blocks before the last
	uint64_t carved = 0;           // of the last block, its head included
	bool huge = false;             // the last block's pages
	uint64_t blocks = 0, edges = 0;
	std::string wrong;

	uint64_t page() const { return huge ? HUGE_PAGE : plan::PAGE; }
	uint64_t now_resident() const { return resident + plan::round_up(carved, page()); }

	void carve(uint64_t bytes)
	{
		if (left < bytes) {
			if (blocks > 0)
				resident += plan::round_up(carved, page());
			plan::block b = plan::next_block(pooled, bytes, 0);
			pooled += b.bytes;
			left = b.bytes - plan::HEAD;
			carved = plan::HEAD;
			huge = b.huge;
			blocks++;
		}
		left -= bytes;
		carved += bytes;
	}

	// List x's next full stage.
	void stage(int x)
	{
		list_model &l = lists[size_t(x)];
		edges += plan::STAGE;
		if (l.room == 0) {
			uint64_t bytes = plan::chunk_bytes(l.chunks++, MOST);
			carve(plan::HEAD + bytes);
			l.room = bytes;
			check();
		}
		l.room -= plan::STAGE_BYTES;
	}

	void check()
	{
		if (!wrong.empty())
			return;
		uint64_t most = plan::memory_most(edges) - plan::PROGRAM_MOST;
		if (edges <= plan::SMALL_EDGES)
			most = plan::SMALL_POOL; // and no 2 MiB page
		if (now_resident() > most || (edges <= plan::SMALL_EDGES && huge))
			wrong = "a pool of " + std::to_string(now_resident()) + " bytes after " +
			        std::to_string(edges) + " edges, where the rule leaves " +
			        std::to_string(most);
	}

	// At the end: the address space within an eighth more than the pool
	// holds, and a least block with its 2 MiB page; at most BLOCKS_MOST
	// blocks.
	void check_end()
	{
		uint64_t filled = resident + carved;
		if (wrong.empty() && pooled > filled + filled / 8 + plan::BLOCK_LEAST + HUGE_PAGE)
			wrong = "address space of " + std::to_string(pooled) + " bytes for " +
			        std::to_string(filled);
		if (wrong.empty() && blocks > plan::BLOCKS_MOST)
			wrong = std::to_string(blocks) + " blocks";
	}
};

struct run_case {
	const char *name;
	std::function<void(pool_model &)> play;
};

constexpr uint64_t ALL_EDGES = INT32_MAX;
constexpr uint64_t STAGES_MOST = ALL_EDGES / plan::STAGE;

const run_case runs[] = {
        {"2^31 - 1 edges over all the lists, a stage of each in turn",
         [](pool_model &p) {
	         for (uint64_t i = 0; i < STAGES_MOST; i++)
		         p.stage(int(i % (NMAX - 1)) + 1);
         }},
        {"2^31 - 1 edges of one list",
         [](pool_model &p) {
	         for (uint64_t i = 0; i < STAGES_MOST; i++)
		         p.stage(1);
         }},
        // Each list stops just past a chunk's start, its k-th for list k
        // mod 8: as much unfilled as there can be, at every size at once.
        {"every list with a chunk just begun",
         [](pool_model &p) {
	         for (int x = 0; x < NMAX; x++) {
		         uint64_t stages = 1;
		         for (uint32_t k = 0; k < uint32_t(x % 8); k++)
			         stages += plan::chunk_bytes(k, MOST) / plan::STAGE_BYTES;
		         for (uint64_t i = 0; i < stages; i++)
			         p.stage(x);
	         }
         }},
        // A stage for each of 991 lists, then 32 heavy lists in turn: the
        // shape of a graph whose memory once broke the rule for a moment.
        {"991 short lists, then 32 heavy ones in turn",
         [](pool_model &p) {
	         for (int x = 33; x < NMAX; x++)
		         p.stage(x);
	         for (uint64_t i = 0; i < 20000000 / plan::STAGE; i++)
		         p.stage(1 + int(i % 32));
         }},
        {"a list of the largest chunks beside 1022 of one stage",
         [](pool_model &p) {
	         for (int x = 1; x < NMAX; x++)
		         p.stage(x);
	         for (uint64_t i = 0; i < 100000000 / plan::STAGE; i++)
		         p.stage(0);
         }},
};

// ---- The table that carries them out --------------------------------------
//
// The program's own table, a, given edges as the reading loop gives them:
// its count of the targets stored, which names the edge that runs out of
// memory, after every run of list 2's edges, and each list's chain, once
// the lists end,
// against the targets it was given.  List 1 takes half the edges, through
// every chunk size; list 2 a third, in runs as a sorted input has them;
// list 5 exactly two stages, so that its last stage fills its second chunk
// when the lists end; list 0, never written, a target now and then, as
// lists 100 to 999 do, never a whole stage.  Run first as a refused input
// stops it, before the lists end, then whole after a reset, as the fuzz
// target runs the program.
std::string table_run(bool whole)
{
	a.reset();
	std::vector<std::vector<int32_t>> want(NMAX);
	std::vector<int32_t> run;
	uint64_t count = 0;
	auto give = [&](int32_t x, int32_t y) {
		want[size_t(x)].push_back(y);
		count++;
	};
	for (int32_t i = 0; i < 300000; i++) {
		if (i % 2 == 0) {
			a.store(1, i);
			give(1, i);
		} else if (i % 3 == 0) {
			run.insert(run.end(), {2, -i});
			give(2, -i);
		} else if (i < 256 * 6 && i % 6 == 1) {
			a.store(5, i);
			give(5, i);
		} else {
			int32_t x = i % 901 == 0 ? 0 : 100 + i % 900;
			a.store(x, i);
			give(x, i);
		}
		if (run.size() == 40 || i == 299999) {
			const int32_t *end = run.data() + run.size();
			if (a.store_edges(run.data(), end) != end)
				return "a run of list 2 not stored whole";
			run.clear();
		}
		if (run.empty() && a.stored() != count)
			return "after " + std::to_string(count) + " targets, " +
			       std::to_string(a.stored()) + " counted as stored";
	}
	if (!whole)
		return "";
	a.end_lists();
	if (a.stored() != count)
		return "once the lists end, " + std::to_string(a.stored()) + " of " +
		       std::to_string(count) + " targets counted as stored";
	for (int x = 0; x < NMAX; x++) {
		std::vector<int32_t> got;
		for (const chunk *c = a[x].first; c != nullptr; c = c->next)
			got.insert(got.end(), c->targets(), c->targets() + c->len);
		if (got != want[size_t(x)] || a[x].size() != got.size())
			return "list " + std::to_string(x) + ": " + std::to_string(got.size()) +
			       " targets in its chunks, " + std::to_string(a[x].size()) +
			       " counted, of " + std::to_string(want[size_t(x)].size()) + " given";
	}
	return "";
}

} // namespace

int main()
{
	int passed = 0, failed = 0;
	auto report = [&](const char *name, const std::string &wrong) {
		if (wrong.empty()) {
			passed++;
			return;
		}
		failed++;
		std::printf("FAIL %s\n     %s\n", name, wrong.c_str());
	};
	for (const rule_case &c : cases)
		report(c.name, c.got == c.want ? ""
		                               : "expected " + std::to_string(c.want) + ", got " +
		                                         std::to_string(c.got));
	for (const run_case &c : runs) {
		pool_model p;
		c.play(p);
		p.check_end();
		report(c.name, p.wrong);
	}
	report("the table counts every target of a run stopped short", table_run(false));
	report("and counts and keeps every target of a whole run after a reset", table_run(true));
	a.reset();
	std::printf("%d passed, %d failed\n", passed, failed);
	return failed ? 1 : 0;
}
