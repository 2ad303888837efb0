// The report's number formatting against snprintf: the plain put_uint and
// put_field, and the word-at-a-time ways (eight_digits, put_small_field,
// put_small_fields, put_long_field, put_wide_fields), over the edge values of each length and
// sign and a run of random ones; and each kernel's own way of writing a
// part's fields (put_fields in its row), where the processor runs it.
//
// usage: adjlist-format   (prints each failing case; exits 1 if any)

#include "program.h" // the program without its main

#include <random>
#include <string>

namespace
{

int failed = 0;

void check(const char *what, int64_t value, const std::string &got, const std::string &want)
{
	if (got == want)
		return;
	failed++;
	std::printf("FAIL %s of %lld: \"%s\", not \"%s\"\n", what, static_cast<long long>(value),
	            got.c_str(), want.c_str());
}

std::string printed(const char *format, int64_t value)
{
	char text[32];
	int len = std::snprintf(text, sizeof text, format, static_cast<long long>(value));
	return std::string(text, size_t(len));
}

// Bytes to write a field into, wider than any way's stores, filled with 'x'
// first, so that an end given past the field's last byte shows.
struct scratch {
	char bytes[64];
	scratch() { std::memset(bytes, 'x', sizeof bytes); }
	std::string upto(const char *end) const { return std::string(bytes, end); }
};

// The values of every length and sign: 0, 1, each power of ten and the
// numbers either side of it, the limits of 32 bits and their neighbours.
std::vector<int64_t> edge_values()
{
	std::vector<int64_t> values = {0,
	                               1,
	                               2,
	                               9,
	                               SMALL - 1,
	                               SMALL,
	                               SMALL + 1,
	                               INT32_MAX - 1,
	                               INT32_MAX,
	                               int64_t(1) << 31,
	                               UINT32_MAX - 1,
	                               UINT32_MAX};
	for (uint64_t p = 10; p <= UINT32_MAX; p *= 10) {
		values.push_back(int64_t(p) - 1);
		values.push_back(int64_t(p));
		values.push_back(int64_t(p) + 1);
	}
	size_t unsigned_ones = values.size();
	for (size_t i = 0; i < unsigned_ones; i++)
		values.push_back(-values[i]);
	return values;
}

// One value, each way that takes it.
void check_value(int64_t v)
{
	if (v >= 0 && v <= UINT32_MAX) {
		scratch r;
		check("put_uint", v, r.upto(put_uint(r.bytes, uint32_t(v))), printed("%lld", v));
		if (LITTLE_ENDIAN_WORDS && v >= 10000000) {
			scratch l;
			check("put_long_field", v, l.upto(put_long_field(l.bytes, uint32_t(v))),
			      printed("%lld ", v));
		}
	}
	if (v >= INT32_MIN && v <= INT32_MAX) {
		scratch f;
		check("put_field", v, f.upto(put_field(f.bytes, int32_t(v))), printed("%lld ", v));
		if (LITTLE_ENDIAN_WORDS) {
			int32_t one[] = {int32_t(v)};
			scratch w;
			check("put_wide_fields", v, w.upto(put_wide_fields(w.bytes, one, one + 1)),
			      printed("%lld ", v));
			// In each place of a group of four, among long ones, which
			// are formatted four at a time.
			for (int i = 0; i < 4; i++) {
				int32_t four[] = {-1234567890, 2000000000, 87654321, -10000000};
				four[i] = int32_t(v);
				std::string want;
				for (int32_t y : four)
					want += printed("%lld ", y);
				scratch g;
				check("put_wide_fields in four", v,
				      g.upto(put_wide_fields(g.bytes, four, four + 4)), want);
			}
		}
	}
	if (LITTLE_ENDIAN_WORDS && v >= 0 && v < 100000000) {
		uint64_t digits = eight_digits(uint32_t(v));
		char text[8];
		std::memcpy(text, &digits, 8);
		check("eight_digits", v, std::string(text, 8), printed("%08lld", v));
	}
}

// The fields of the targets t by kernel k's put_fields, in room of FIELD
// bytes for each and no more, against snprintf: what is written, and that
// nothing is written past the room.
void check_kernel_run(const kernel &k, const char *what, int64_t value,
                      const std::vector<int32_t> &t)
{
	std::string want;
	for (int32_t y : t)
		want += printed("%lld ", y);
	size_t bytes = FIELD * t.size();
	std::vector<char> out(bytes + 64, 'x');
	std::string got(out.data(), k.put_fields(out.data(), t.data(), t.data() + t.size(), 0));
	if (std::count(out.begin() + ptrdiff_t(bytes), out.end(), 'x') != 64) {
		failed++;
		std::printf("FAIL %s %s of %lld: written past the room of %zu fields\n", k.name,
		            what, static_cast<long long>(value), t.size());
	}
	if (got == want)
		return;
	failed++;
	size_t at = size_t(std::mismatch(got.begin(), got.end(), want.begin(), want.end()).first -
	                   got.begin());
	std::printf("FAIL %s %s of %lld (%zu fields): differs at byte %zu, \"%s\", not \"%s\"\n",
	            k.name, what, static_cast<long long>(value), t.size(), at,
	            got.substr(at, 40).c_str(), want.substr(at, 40).c_str());
}

// Kernel k's put_fields, which writes groups of up to sixteen targets,
// small ones and others each their own way: every edge value in each place
// of a group of every length, among small targets and among long and
// signed ones, then whole runs of targets.
void check_kernel_fields(const kernel &k, const std::vector<int64_t> &values,
                         const std::vector<std::vector<int32_t>> &runs)
{
	const int32_t wide[] = {-1234567890, 2000000000, 87654321, -10000000, INT32_MIN, -7, 42};
	for (int64_t v : values) {
		if (v < INT32_MIN || v > INT32_MAX)
			continue;
		for (size_t len = 1; len <= 17; len++)
			for (size_t at = 0; at < len; at++) {
				std::vector<int32_t> small(len, 7), others(len);
				for (size_t i = 0; i < len; i++)
					others[i] = wide[i % std::size(wide)];
				small[at] = others[at] = int32_t(v);
				check_kernel_run(k, "among small ones", v, small);
				check_kernel_run(k, "among long ones", v, others);
			}
	}
	for (const std::vector<int32_t> &run : runs)
		check_kernel_run(k, "a run", int64_t(run.size()), run);
}

} // namespace

int main()
{
	std::vector<int64_t> values = edge_values();
	for (int64_t v : values)
		check_value(v);
	// Every number of the small table, and random ones of every length:
	// the magnitude's bit length is drawn first, so that short numbers
	// are as common as long ones.
	if (LITTLE_ENDIAN_WORDS)
		for (uint32_t v = 0; v < SMALL; v++) {
			scratch r;
			check("put_small_field", v, r.upto(put_small_field(r.bytes, v)),
			      printed("%lld ", v));
		}
	std::mt19937 random(2024);
	std::vector<int32_t> targets;
	for (int i = 0; i < 200000; i++) {
		uint32_t bits = random() % 33;
		uint64_t v = bits == 0 ? 0 : random() >> (32 - bits);
		check_value(int64_t(v));
		check_value(-int64_t(v));
		targets.push_back(int32_t(uint32_t(random())));
	}
	for (int64_t v : values)
		if (v >= INT32_MIN && v <= INT32_MAX)
			targets.push_back(int32_t(v));

	// A run of fields one after another, as a list is written: the fields
	// must follow each other with nothing left over between them.
	if (LITTLE_ENDIAN_WORDS) {
		std::vector<int32_t> small;
		std::string want;
		for (int i = 0; i < 1001; i++) {
			small.push_back(int32_t(random() % SMALL >> random() % 12));
			want += printed("%lld ", small.back());
		}
		std::vector<char> out(small.size() * 8);
		std::string got(out.data(), put_small_fields(out.data(), small.data(),
		                                             small.data() + small.size()));
		check("put_small_fields of a run", int64_t(small.size()), got, want);
	}
	if (LITTLE_ENDIAN_WORDS) {
		std::vector<char> out(targets.size() * FIELD);
		std::string want;
		for (int32_t y : targets)
			want += printed("%lld ", y);
		char *end = put_wide_fields(out.data(), targets.data(),
		                            targets.data() + targets.size());
		std::string got(out.data(), end);
		if (got != want) {
			failed++;
			size_t at = size_t(
			        std::mismatch(got.begin(), got.end(), want.begin(), want.end())
			                .first -
			        got.begin());
			std::printf("FAIL put_wide_fields of %zu targets: differs at byte %zu\n",
			            targets.size(), at);
		}
	}
	// The kernels' ways, on the edge values, the random targets, random
	// ones of every length and a run of small ones mixed with others.
	std::vector<std::vector<int32_t>> runs = {targets, {}, {}};
	for (int i = 0; i < 100000; i++) {
		uint32_t bits = random() % 33;
		auto v = int32_t(bits == 0 ? 0 : random() >> (32 - bits));
		runs[1].push_back(random() % 2 ? v : int32_t(0u - uint32_t(v)));
		runs[2].push_back(random() % 64 ? int32_t(random() % SMALL) : v);
	}
	for (const kernel &k : kernels) {
		if (!k.put_fields)
			continue;
		if (k.here())
			check_kernel_fields(k, values, runs);
		else
			std::printf("not checked: the fields of the %s kernel, which this processor"
			            " cannot run\n",
			            k.name);
	}
	if (failed != 0)
		std::printf("%d failed\n", failed);
	return failed == 0 ? 0 : 1;
}
