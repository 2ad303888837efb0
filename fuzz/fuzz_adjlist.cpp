// Fuzz target for adjlist: the program itself, fed through its standard
// streams, against a plain model of the format.
//
// Every input must either give exactly the model's report with status 0,
// or be refused exactly as the model refuses it: status 1, nothing on
// standard output, one line on standard error.  The lists must hold memory
// only for the edges read.  Anything else traps.  The program's blocks are
// small here, so that short inputs cross many of them.  Every input is run
// through each kernel that the processor can run, the plain byte loop
// included.

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace fuzz
{
struct stopped {
	int status;
};
[[noreturn]] void stop(int status) { throw stopped{status}; }
} // namespace fuzz

#define ADJLIST_EXIT fuzz::stop
#include "../tests/program.h" // the program without its main

namespace
{

// ---- The model: the format as plainly as it can be written --------------
//
// Its messages are worded by the program's table: which message, and what
// fills its fields, are the model's.

struct outcome {
	int status;
	std::string out, err;
};

bool blank(uint8_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool digit(uint8_t c) { return c >= '0' && c <= '9'; }

std::string shown(const uint8_t *b, size_t len)
{
	std::string s;
	for (size_t i = 0; i < len && i < 32; i++) {
		char buf[8];
		if (b[i] == '"' || b[i] == '\\')
			s += '\\', s += char(b[i]);
		else if (b[i] >= 0x20 && b[i] < 0x7f)
			s += char(b[i]);
		else
			(void)std::snprintf(buf, sizeof buf, "\\x%02x", b[i]), s += buf;
	}
	return s;
}

// What follows text of len bytes that is shown cut.
std::string cut_mark(size_t len) { return len > 32 ? "..." : ""; }

// text, a wording of the program's, with its {fields} filled in order.
std::string filled(const char *text, std::initializer_list<std::string> fields)
{
	std::string out;
	auto next = fields.begin();
	for (const char *open; (open = std::strchr(text, '{')) != nullptr;) {
		if (next == fields.end())
			__builtin_trap(); // the model has a field too few
		out.append(text, open) += *next++;
		text = std::strchr(open, '}') + 1;
	}
	if (next != fields.end())
		__builtin_trap(); // ...or too many
	return out + text;
}

std::string said(enum message k, std::initializer_list<std::string> fields)
{
	return "adjlist: " + filled(wordings[k].text, fields) + "\n";
}

outcome model(const uint8_t *d, size_t size)
{
	size_t pos = 0;
	std::string err;
	auto line_of = [&](size_t at) { return std::to_string(1 + std::count(d, d + at, '\n')); };
	auto number = [&](const std::string &what, long long lo, long long hi, long long &value) {
		while (pos < size && blank(d[pos]))
			pos++;
		if (pos == size) {
			err = said(END_OF_INPUT, {line_of(size ? size - 1 : 0), what});
			return false;
		}
		size_t start = pos, q = pos;
		bool neg = d[q] == '-';
		if (d[q] == '-' || d[q] == '+')
			q++;
		size_t first = q;
		long long v = 0;
		while (q < size && digit(d[q]))
			v = std::min(v * 10 + (d[q++] - '0'), 100000000000LL);
		std::string line = line_of(start);
		if (q == first) {
			size_t end = start;
			while (end < size && !blank(d[end]))
				end++;
			err = said(NOT_A_NUMBER, {line, what, shown(d + start, end - start),
			                          cut_mark(end - start)});
			return false;
		}
		v = neg ? -v : v;
		if (v < INT32_MIN || v > INT32_MAX) {
			err = said(OUT_OF_32_BIT,
			           {line, what, shown(d + start, q - start), cut_mark(q - start)});
			return false;
		}
		if (v < lo || v > hi) {
			if (lo == INT32_MIN)
				err = said(ABOVE_LIMIT,
				           {line, what, std::to_string(v), std::to_string(hi)});
			else
				err = said(OUTSIDE, {line, what, std::to_string(v),
				                     std::to_string(lo), std::to_string(hi)});
			return false;
		}
		pos = q;
		value = v;
		return true;
	};

	std::vector<std::vector<long long>> lists(1024);
	long long vertices, edges, x, y;
	if (!number(kind_of(VERTEX_COUNT).name, INT32_MIN, 1023, vertices) ||
	    !number(kind_of(EDGE_COUNT).name, INT32_MIN, INT32_MAX, edges))
		return {1, "", err};
	for (long long k = 1; k <= edges; k++) {
		std::string edge = std::to_string(k);
		if (!number(filled(kind_of(SOURCE).name, {edge}), 0, 1023, x) ||
		    !number(filled(kind_of(TARGET).name, {edge}), INT32_MIN, INT32_MAX, y))
			return {1, "", err};
		lists[size_t(x)].push_back(y);
	}
	std::string out;
	for (long long v = 1; v <= vertices; v++) {
		out += std::to_string(v) + ": ";
		for (long long t : lists[size_t(v)])
			out += std::to_string(t) + " ";
		out += "\n";
	}
	return {0, out, ""};
}

// ---- Running the program on an input -------------------------------------

int in_fd = -1, out_fd, err_fd, saved_out, saved_err;

std::string contents(int fd)
{
	std::string s;
	char buf[4096];
	ssize_t got;
	lseek(fd, 0, SEEK_SET);
	while ((got = read(fd, buf, sizeof buf)) > 0)
		s.append(buf, size_t(got));
	return s;
}

void reset(int fd)
{
	if (ftruncate(fd, 0) != 0 || lseek(fd, 0, SEEK_SET) != 0)
		std::abort();
}

// One run of the program on an input, with kernel k, from the state it has
// before main.  Half of the inputs store with room reserved in place and
// half with ordinary growth.
outcome run(const uint8_t *data, size_t size, const kernel &k)
{
	if (in_fd < 0) {
		in_fd = memfd_create("in", 0);
		out_fd = memfd_create("out", 0);
		err_fd = memfd_create("err", 0);
		saved_out = dup(1);
		saved_err = dup(2);
		if (in_fd < 0 || out_fd < 0 || err_fd < 0 || saved_out < 0 || saved_err < 0)
			std::abort();
	}
	reset(in_fd);
	reset(out_fd);
	reset(err_fd);
	if (write(in_fd, data, size) != ssize_t(size) || lseek(in_fd, 0, SEEK_SET) != 0)
		std::abort();
	dup2(in_fd, 0);
	dup2(out_fd, 1);
	dup2(err_fd, 2);
	reset_input();
	reset_queue();
	a.reset();
	reset_output();
	kern = &k;
	int status = 0;
	try {
		read_edges(read_counts());
		write_report();
	} catch (const fuzz::stopped &s) {
		status = s.status;
	}
	dup2(saved_out, 1);
	dup2(saved_err, 2);
	// Memory follows the edges actually read, whatever count the input
	// claims: each takes some bytes of input.  Here chunks hold one stage
	// each: every list has as many as its targets fill, all but its last
	// full, and the pool's blocks of a page hold seven chunks each, in
	// order.  (A run that was stopped may have left its stages unwritten.)
	uint64_t stored = 0, chunks = 0;
	for (int x = 0; x < NMAX; x++) {
		uint64_t len = 0, count = 0;
		for (const chunk *c = a[x].first; c != nullptr; c = c->next, count++)
			len += c->len;
		bool wrong = status == 0 && (len != a[x].size() || count != (len + 127) / 128);
		if (wrong || a[x].chunks != count) {
			std::fprintf(stderr, "list %d: %llu targets in %llu chunks\n", x,
			             (unsigned long long)len, (unsigned long long)count);
			__builtin_trap();
		}
		stored += len;
		chunks += count;
	}
	if (2 * stored > size || a.pool.pooled > 4096 * ((chunks + 6) / 7)) {
		std::fprintf(
		        stderr,
		        "a pool of %llu bytes for %llu targets in %llu chunks, from %zu bytes\n",
		        (unsigned long long)a.pool.pooled, (unsigned long long)stored,
		        (unsigned long long)chunks, size);
		__builtin_trap();
	}
	return {status, contents(out_fd), contents(err_fd)};
}

std::string cut(const std::string &s) { return s.size() > 300 ? s.substr(0, 300) + "..." : s; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	outcome want = model(data, size);
	for (const kernel &k : kernels) {
		if (!k.here())
			continue;
		outcome got = run(data, size, k);
		if (got.status != want.status || got.out != want.out || got.err != want.err) {
			std::fprintf(stderr, "mismatch, kernel %s: expected status %d, got %d\n",
			             k.name, want.status, got.status);
			std::fprintf(stderr, "stdout expected: %s\n     got:      %s\n",
			             cut(want.out).c_str(), cut(got.out).c_str());
			std::fprintf(stderr, "stderr expected: %s     got:      %s\n",
			             want.err.c_str(), got.err.c_str());
			__builtin_trap();
		}
	}
	return 0;
}
