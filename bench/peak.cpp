// Runs a command and prints, as the last line on standard error, its wall
// time in seconds and its peak resident memory in KiB.  A child forked
// straight from the benchmark's Python would count the interpreter's pages
// as its own, so the command is forked from here; and as this only waits
// in wait4, nothing polls on the CPU the command is pinned to.
//
// The command runs in a process group of its own, which is killed after
// -t SECONDS (the last line then says so, and the status is 124) or when
// this is sent SIGINT, SIGTERM or SIGHUP, so that stopping the benchmark
// leaves nothing running.
//
// usage: adjlist-peak [-t SECONDS] COMMAND [ARG...]
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

static volatile sig_atomic_t ended; // the signal that ended the command
static volatile pid_t command;

static void end_command(int sig)
{
	ended = sig;
	if (command > 0)
		kill(-command, SIGKILL);
}

static double now()
{
	struct timespec t;
	clock_gettime(CLOCK_MONOTONIC, &t);
	return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

int main(int argc, char **argv)
{
	double timeout = 0;
	int first = 1;
	if (argc > 2 && std::strcmp(argv[1], "-t") == 0) {
		char *end;
		timeout = std::strtod(argv[2], &end);
		first = *end || !(timeout > 0) ? argc : 3;
	}
	if (first >= argc) {
		std::fprintf(stderr, "usage: adjlist-peak [-t SECONDS] COMMAND [ARG...]\n");
		return 2;
	}

	// The signals stay blocked until the command's group exists, so that
	// none comes between the fork and the handler's knowing whom to end.
	// Those ignored from the start (SIGHUP under nohup) stay ignored.
	const int ending[] = {SIGINT, SIGTERM, SIGHUP, SIGALRM};
	sigset_t set, none;
	sigemptyset(&set);
	sigemptyset(&none);
	for (int sig : ending)
		sigaddset(&set, sig);
	sigprocmask(SIG_SETMASK, &set, nullptr);
	struct sigaction act = {}, old;
	act.sa_handler = end_command;
	sigemptyset(&act.sa_mask);
	for (int sig : ending)
		if (sigaction(sig, nullptr, &old) == 0 &&
		    (old.sa_handler != SIG_IGN || sig == SIGALRM))
			sigaction(sig, &act, nullptr);

	double start = now();
	pid_t pid = fork();
	if (pid < 0) {
		std::perror("adjlist-peak: fork");
		return 2;
	}
	if (pid == 0) {
		setpgid(0, 0);
		sigprocmask(SIG_SETMASK, &none, nullptr);
		execvp(argv[first], argv + first);
		std::fprintf(stderr, "adjlist-peak: %s: %s\n", argv[first], std::strerror(errno));
		_exit(127);
	}
	// Both sides set the group, so that it exists whichever runs first.
	setpgid(pid, pid);
	command = pid;
	if (timeout > 0) {
		long long us = (long long)(timeout * 1e6) + 1; // never 0, which disarms
		struct itimerval timer = {};
		timer.it_value.tv_sec = time_t(us / 1000000);
		timer.it_value.tv_usec = suseconds_t(us % 1000000);
		setitimer(ITIMER_REAL, &timer, nullptr);
	}
	sigprocmask(SIG_SETMASK, &none, nullptr);

	int status;
	struct rusage usage;
	while (wait4(pid, &status, 0, &usage) < 0)
		if (errno != EINTR) {
			std::perror("adjlist-peak: wait4");
			return 2;
		}
	double wall = now() - start;
	command = 0;
	if (ended == SIGALRM) {
		std::fprintf(stderr, "adjlist-peak: timed out after %g s\n", timeout);
		return 124;
	}
	if (ended) {
		signal(ended, SIG_DFL);
		raise(ended);
		return 128 + ended;
	}
	std::fprintf(stderr, "%.6f %ld\n", wall, usage.ru_maxrss);
	return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
