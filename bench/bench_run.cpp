// Timing runner of the benchmark: runs a few commands in turn (A B C A B C ...),
// after warm-up rounds, and reports per command the median wall time, the
// median of the per-round ratios against the first command, the peak resident
// size and what the command wrote.
//
// It is linked statically and keeps its buffers small because a child's peak
// resident size starts from the anonymous memory it inherits at fork: a large
// runner would inflate the figures it is there to measure. Commands are split
// into words here, with no shell in between, so no shell's start-up is timed.
// Standard output of each command is drained through a pipe (not /dev/null,
// which lets GNU grep stop at its first match) and its bytes and lines counted.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

enum {
    MAX_COMMANDS = 12,
    MAX_WORDS = 64,
    MAX_RUNS = 101,
    WORD_SPACE = 4096,
    DRAIN_SIZE = 65536
};

struct Command {
    const char* label;
    const char* text;
    char words[WORD_SPACE];
    char* argv[MAX_WORDS + 1];
    double wall[MAX_RUNS];
    double cpu[MAX_RUNS];
    long rss_kib[MAX_RUNS];
    unsigned long long out_bytes;
    unsigned long long out_lines;
    int status;             // exit status of the last run, or 128 + signal
    int status_varies;
};

static Command Commands[MAX_COMMANDS];
static int CommandCount;
static char Drain[DRAIN_SIZE];

// Splits `text` into words: blanks separate, '...' and "..." keep what they
// enclose as it is. Returns 0, or -1 when the words do not fit.
static int SplitWords(Command* c) {
    const char* s = c->text;
    char* out = c->words;
    char* out_end = c->words + WORD_SPACE;
    int n = 0;
    for (;;) {
        while (*s == ' ' || *s == '\t') s++;
        if (!*s) break;
        if (n == MAX_WORDS) return -1;
        c->argv[n++] = out;
        while (*s && *s != ' ' && *s != '\t') {
            if (*s == '\'' || *s == '"') {
                char quote = *s++;
                while (*s && *s != quote) {
                    if (out + 1 >= out_end) return -1;
                    *out++ = *s++;
                }
                if (*s) s++;
            } else {
                if (out + 1 >= out_end) return -1;
                *out++ = *s++;
            }
        }
        if (out + 1 >= out_end) return -1;
        *out++ = 0;
    }
    c->argv[n] = 0;
    return n ? 0 : -1;
}

static double Now() {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

// Runs one command once; fills slot `run` of its figures (when run >= 0).
static int RunOnce(Command* c, int run) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return -1;
    double start = Now();
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        int null_fd = open("/dev/null", O_RDWR);
        dup2(pipe_fds[1], 1);
        if (null_fd >= 0) {
            dup2(null_fd, 0);
            dup2(null_fd, 2);
        }
        close(pipe_fds[0]);
        close(pipe_fds[1]);
        execvp(c->argv[0], c->argv);
        _exit(127);
    }
    close(pipe_fds[1]);
    unsigned long long bytes = 0, lines = 0;
    for (;;) {
        ssize_t got = read(pipe_fds[0], Drain, sizeof Drain);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        bytes += (unsigned long long)got;
        const char* p = Drain;
        const char* end = Drain + got;
        while ((p = (const char*)memchr(p, '\n', (size_t)(end - p))) != 0) {
            lines++;
            p++;
        }
    }
    close(pipe_fds[0]);
    int status = 0;
    struct rusage usage;
    while (wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR) return -1;
    }
    double wall = Now() - start;
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (run < 0) return 0;
    if (run > 0 && code != c->status) c->status_varies = 1;
    c->status = code;
    c->wall[run] = wall;
    c->cpu[run] = (double)usage.ru_utime.tv_sec + usage.ru_utime.tv_usec * 1e-6 +
                  (double)usage.ru_stime.tv_sec + usage.ru_stime.tv_usec * 1e-6;
    c->rss_kib[run] = usage.ru_maxrss;
    c->out_bytes = bytes;
    c->out_lines = lines;
    return 0;
}

static int CompareDoubles(const void* a, const void* b) {
    double x = *(const double*)a, y = *(const double*)b;
    return x < y ? -1 : x > y ? 1 : 0;
}

static double Median(const double* values, int n) {
    double sorted[MAX_RUNS];
    memcpy(sorted, values, sizeof(double) * (size_t)n);
    qsort(sorted, (size_t)n, sizeof(double), CompareDoubles);
    return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
}

static void Usage() {
    fprintf(stderr,
            "usage: bench_run [-n RUNS] [-w WARMUP] [-o TSV] -c CASE LABEL=COMMAND...\n"
            "  Runs the commands in turn, WARMUP rounds uncounted, then RUNS rounds.\n"
            "  The first command is the subject: ratios are first/other per round.\n"
            "  -o appends one tab-separated row per command to TSV.\n");
}

int main(int argc, char** argv) {
    int runs = 7, warmup = 1;
    const char* tsv_path = 0;
    const char* case_name = "";
    int i = 1;
    for (; i < argc && argv[i][0] == '-'; i++) {
        if (i + 1 >= argc) {
            Usage();
            return 2;
        }
        if (!strcmp(argv[i], "-n")) runs = atoi(argv[++i]);
        else if (!strcmp(argv[i], "-w")) warmup = atoi(argv[++i]);
        else if (!strcmp(argv[i], "-o")) tsv_path = argv[++i];
        else if (!strcmp(argv[i], "-c")) case_name = argv[++i];
        else {
            Usage();
            return 2;
        }
    }
    if (runs < 1 || runs > MAX_RUNS || warmup < 0 || i >= argc) {
        Usage();
        return 2;
    }
    for (; i < argc; i++) {
        if (CommandCount == MAX_COMMANDS) {
            fprintf(stderr, "bench_run: at most %d commands\n", MAX_COMMANDS);
            return 2;
        }
        Command* c = &Commands[CommandCount];
        char* eq = strchr(argv[i], '=');
        if (!eq) {
            Usage();
            return 2;
        }
        *eq = 0;
        c->label = argv[i];
        c->text = eq + 1;
        if (SplitWords(c) != 0) {
            fprintf(stderr, "bench_run: cannot split: %s\n", c->text);
            return 2;
        }
        CommandCount++;
    }
    signal(SIGPIPE, SIG_IGN);

    for (int round = 0; round < warmup; round++)
        for (int k = 0; k < CommandCount; k++)
            if (RunOnce(&Commands[k], -1) != 0) {
                perror("bench_run");
                return 1;
            }
    for (int round = 0; round < runs; round++)
        for (int k = 0; k < CommandCount; k++)
            if (RunOnce(&Commands[k], round) != 0) {
                perror("bench_run");
                return 1;
            }

    FILE* tsv = tsv_path ? fopen(tsv_path, "a") : 0;
    if (tsv_path && !tsv) {
        perror(tsv_path);
        return 1;
    }
    const Command* subject = &Commands[0];
    printf("case %s: %d runs after %d warm-up\n", case_name, runs, warmup);
    printf("  %-8s %9s %9s %9s %9s %9s %12s %6s  %s\n", "command", "median_s", "min_s",
           "max_s", "cpu_s", "ratio", "peak_KiB", "exit", "output lines");
    for (int k = 0; k < CommandCount; k++) {
        const Command* c = &Commands[k];
        double ratios[MAX_RUNS];
        double rss[MAX_RUNS];
        double lo = c->wall[0], hi = c->wall[0];
        long peak = 0;
        for (int r = 0; r < runs; r++) {
            ratios[r] = subject->wall[r] / c->wall[r];
            rss[r] = (double)c->rss_kib[r];
            if (c->wall[r] < lo) lo = c->wall[r];
            if (c->wall[r] > hi) hi = c->wall[r];
            if (c->rss_kib[r] > peak) peak = c->rss_kib[r];
        }
        double median = Median(c->wall, runs);
        double ratio = Median(ratios, runs);
        printf("  %-8s %9.4f %9.4f %9.4f %9.4f %9.3f %12ld %5d%s  %llu\n", c->label, median, lo,
               hi, Median(c->cpu, runs), ratio, peak, c->status, c->status_varies ? "*" : " ",
               c->out_lines);
        if (tsv)
            fprintf(tsv, "%s\t%s\t%.5f\t%.5f\t%.5f\t%.4f\t%ld\t%.0f\t%d\t%llu\t%llu\t%s\n", case_name,
                    c->label, median, lo, hi, ratio, peak, Median(rss, runs), c->status,
                    c->out_lines, c->out_bytes, c->text);
    }
    for (int k = 0; k < CommandCount; k++) printf("  %-8s %s\n", Commands[k].label, Commands[k].text);
    fflush(stdout);
    if (tsv) fclose(tsv);
    return 0;
}
