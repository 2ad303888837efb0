// adjlist's messages: every line the program writes on standard error, and
// the writing of it.  Included by adjlist.cpp before everything that can
// refuse or fail, the storage among them, which reports through die<K>()
// and needs nothing else of the file that includes it.

#ifndef ADJLIST_MESSAGES_H // included by adjlist.cpp and by storage.h
#define ADJLIST_MESSAGES_H

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#ifndef ADJLIST_EXIT
#define ADJLIST_EXIT std::exit // a fuzz target returns to its driver instead
#endif

namespace // NOLINT(cert-dcl59-cpp): included once, by adjlist.cpp alone
{

// Whether each row of a table indexed by an enum is the row of its index.
template <class Row, size_t N> constexpr bool rows_in_order(const Row (&rows)[N])
{
	for (size_t i = 0; i < N; i++)
		if (size_t(rows[i].id) != i)
			return false;
	return true;
}

// A standard stream may have been left in non-blocking mode by whoever
// opened it; it is then waited on here.  Its flags are shared with other
// processes, so they are left as they are.  Returns false, with errno set,
// if the wait itself fails.
bool wait_for(int fd, short events)
{
	struct pollfd ready = {fd, events, 0};
	int got;
	while ((got = poll(&ready, 1, -1)) < 0 && errno == EINTR) {
	}
	return got >= 0;
}

// Writes the len bytes at p to fd: the rest after a short write, again
// after a signal, and after a wait where the stream is full and
// non-blocking.  Returns false, with errno set, on any other failure.
bool write_all(int fd, const char *p, size_t len)
{
	while (len > 0) {
		ssize_t put = write(fd, p, len);
		if (put >= 0) {
			p += put;
			len -= size_t(put);
		} else if (errno == EAGAIN || errno == EWOULDBLOCK) {
			if (!wait_for(fd, POLLOUT))
				return false;
		} else if (errno != EINTR) {
			return false;
		}
	}
	return true;
}

// The messages, one line on standard error each, after "adjlist: ".  A
// message's wording is written here and nowhere else in the program: each
// {name} in it is a field, filled in order by the arguments of die<K>(), a
// text as it is or a number in decimal.  The tests check the README's and
// the manual page's tables of messages, and the models, against this table,
// by the names of its rows.
enum message {
	END_OF_INPUT,  // where a number is due
	NOT_A_NUMBER,  // text other than a number where one is due
	OUT_OF_32_BIT, // a number outside -2^31 to 2^31 - 1
	ABOVE_LIMIT,   // a number above its limit, which has none below
	OUTSIDE,       // a number outside its limits
	ARGUMENTS,     // an argument given
	READ_ERROR,    // standard input cannot be read
	WRITE_ERROR,   // standard output cannot be written
	OUT_OF_MEMORY, // a list cannot grow
};

struct wording {
	enum message id;  // cppcheck-suppress unusedStructMember ; read by constant expressions
	const char *name; // cppcheck-suppress unusedStructMember ; for the tests
	const char *text;
};
constexpr wording wordings[] = {
        {END_OF_INPUT, "end-of-input", "line {line}: expected {what}, found end of input"},
        {NOT_A_NUMBER, "not-a-number", "line {line}: expected {what}, found \"{text}{cut}\""},
        {OUT_OF_32_BIT, "out-of-32-bit",
         "line {line}: expected {what}, found \"{text}{cut}\" (out of the 32-bit range)"},
        {ABOVE_LIMIT, "above-limit",
         "line {line}: expected {what}, found {value} (above the limit of {hi})"},
        {OUTSIDE, "outside", "line {line}: expected {what}, found {value} (outside {lo} to {hi})"},
        {ARGUMENTS, "arguments",
         "unexpected argument \"{text}{cut}\": the graph is read from standard input,"
         " as in adjlist < graph.txt (try 'adjlist --help')"},
        {READ_ERROR, "read-error", "read error: {reason}"},
        {WRITE_ERROR, "write-error", "write error: {reason}"},
        {OUT_OF_MEMORY, "out-of-memory", "out of memory storing edge {edge}"},
};
static_assert(rows_in_order(wordings) && std::size(wordings) == OUT_OF_MEMORY + 1);

// The fields of a wording, or -1 if a { is not closed before the next.
constexpr int field_count(const char *text)
{
	int count = 0;
	bool open = false;
	for (; *text != 0; text++) {
		if (*text == '{' && open)
			return -1;
		if (*text == '{' || *text == '}')
			open = *text == '{';
		count += *text == '{';
	}
	return open ? -1 : count;
}

// A field of a message, as text: a text as given, or a number in decimal.
struct field {
	const char *text = nullptr; // or null, and the number is in digits
	char digits[24] = {};

	// Not explicit: each argument of die<K>() is made a field.
	// cppcheck-suppress noExplicitConstructor
	field(const char *s) : text(s) {}
	template <class T, class = std::enable_if_t<std::is_integral_v<T>>>
	// cppcheck-suppress noExplicitConstructor
	field(T v)
	{
		if constexpr (std::is_signed_v<T>)
			(void)std::snprintf(digits, sizeof digits, "%lld", (long long)v);
		else
			(void)std::snprintf(digits, sizeof digits, "%llu", (unsigned long long)v);
	}
	const char *str() const { return text ? text : digits; }
};

// Writes text at out, which has room for size bytes, with its fields filled
// from fields, and a NUL after it; returns the bytes written before the
// NUL, cut to size - 1.  Every message and every name of a number is made
// here.
size_t fill(char *out, size_t size, const char *text, const field *fields, size_t count)
{
	size_t len = 0, next = 0;
	auto put = [&](const char *s, size_t n) {
		n = std::min(n, size - 1 - len);
		std::memcpy(out + len, s, n);
		len += n;
	};
	for (const char *open; (open = std::strchr(text, '{')) != nullptr;) {
		put(text, size_t(open - text));
		const char *s = next < count ? fields[next++].str() : "";
		put(s, std::strlen(s));
		text = std::strchr(open, '}') + 1;
	}
	put(text, std::strlen(text));
	out[len] = 0;
	return len;
}

// Writes message k, with its fields, as one line on standard error, and
// ends the run with status 1.
[[noreturn]] void say(enum message k, const field *fields, size_t count)
{
	char msg[512];
	size_t len = fill(msg, sizeof msg - 1, "adjlist: ", nullptr, 0);
	len += fill(msg + len, sizeof msg - 1 - len, wordings[k].text, fields, count);
	msg[len++] = '\n';
	// In one write where it can be, so that the line is not interleaved
	// with anything else.  Where standard error cannot take it at all, a
	// pipe with no reader included, the status still tells.
	(void)std::signal(SIGPIPE, SIG_IGN);
	(void)write_all(STDERR_FILENO, msg, len);
	ADJLIST_EXIT(1);
}

// Every message goes through here: die<K>(fields...), with as many fields
// as the wording of K has, which the compiler checks.  It is called where
// a run ends, and kept out of the paths that call it, as a variadic
// function would be.
template <enum message K, class... Fields>
[[noreturn]] __attribute__((cold, noinline)) void die(const Fields &...f)
{
	static_assert(field_count(wordings[K].text) == sizeof...(Fields),
	              "a field for each {name} of the wording");
	const field fields[] = {field(f)...};
	say(K, fields, sizeof...(Fields));
}

} // namespace

#endif // ADJLIST_MESSAGES_H
