// SPDX-License-Identifier: MIT
// pinned_copy.cpp -- a second copy of frame_rate pinned to a few cores, measuring round for round in turn with this one.
#include "bench/pinned_copy.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <vector>

extern char** environ;

namespace frame_rate {

// the pinned copy started, reading commands; pid -1 when it could not be
Child spawn_pinned(const Options& opt, const std::string& dir)
{
    Child ch;
    cpu_set_t mine, pinned;
    CPU_ZERO(&mine);
    CPU_ZERO(&pinned);
    sched_getaffinity(0, sizeof mine, &mine);
    for (int c = CPU_SETSIZE - 1, left = opt.pinned_cores; c >= 0 && left > 0; c--)
        if (CPU_ISSET(c, &mine)) {
            CPU_SET(c, &pinned);
            left--;
        }

    std::vector<std::string> args = {"frame_rate", PINNED_CHILD_FLAG, "--rounds", std::to_string(opt.rounds)};
    if (opt.mallopt)
        args.push_back("--mallopt");
    args.push_back(dir);
    std::vector<std::string> env = {"LP_NUM_THREADS=" + std::to_string(opt.pinned_cores)};
    for (char** e = environ; *e; e++)
        if (std::strncmp(*e, "LP_NUM_THREADS=", 15) != 0)
            env.push_back(*e);
    // everything exec needs is built before fork: the child only makes system calls
    std::vector<char*> argv, envp;
    for (std::string& a : args)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    for (std::string& e : env)
        envp.push_back(&e[0]);
    envp.push_back(nullptr);

    signal(SIGPIPE, SIG_IGN);  // a child that died is noticed by write, not by a signal
    int down[2], up[2];
    if (pipe2(down, O_CLOEXEC) != 0)
        return ch;
    if (pipe2(up, O_CLOEXEC) != 0) {
        close(down[0]);
        close(down[1]);
        return ch;
    }
    ch.pid = fork();
    if (ch.pid == 0) {
        dup2(down[0], STDIN_FILENO);
        dup2(up[1], STDOUT_FILENO);
        sched_setaffinity(0, sizeof pinned, &pinned);
        execve("/proc/self/exe", argv.data(), envp.data());
        _exit(127);
    }
    close(down[0]);
    close(up[1]);
    if (ch.pid < 0) {
        close(down[1]);
        close(up[0]);
        return ch;
    }
    ch.to = down[1];
    ch.from = fdopen(up[0], "r");
    return ch;
}

namespace {

// the child still answers: a child that failed to start or went away is let go
bool child_alive(const Child& ch) { return ch.from != nullptr; }


// a command to the child; a dead child is let go
void tell(Child& ch, const char* command)
{
    if (child_alive(ch) && write(ch.to, command, std::strlen(command)) != (ssize_t)std::strlen(command)) {
        fclose(ch.from);
        ch.from = nullptr;
    }
}

// the child's lines up to one equal to last, each handed to take; EOF lets the child go
template <typename Take>
void read_until(Child& ch, const char* last, Take take)
{
    char line[512];
    while (child_alive(ch)) {
        if (!fgets(line, sizeof line, ch.from)) {
            fclose(ch.from);
            ch.from = nullptr;
            return;
        }
        line[strcspn(line, "\n")] = '\0';
        if (std::strcmp(line, last) == 0)
            return;
        take(line);
    }
}

// the child's description of itself, as this_run gives it
void take_run_line(const char* line, RunInfo& info)
{
    char text[400];
    int n = 0;
    if (sscanf(line, "cores %d %399s", &n, text) == 2) {
        info.cores = n;
        info.core_list = text;
    } else if (sscanf(line, "lp_threads %399s", text) == 1) {
        info.lp_threads = text;
    } else if (sscanf(line, "replay_ok %d", &n) == 1) {
        info.replay_ok = n != 0;
    } else if (std::strncmp(line, "renderer ", 9) == 0) {
        info.renderer = line + 9;
    }
}

// the child's medians, "result kind set ms faults cpu_ms"
void take_result_line(const char* line, Results& out)
{
    int k = -1, s = -1;
    Result r;
    if (sscanf(line, "result %d %d %lf %lf %lf", &k, &s, &r.ms, &r.faults, &r.cpu_ms) == 5 && k >= 0 &&
        k < KIND_COUNT && s >= 0 && s < SET_COUNT)
        out[k][s] = r;
}


}  // namespace

// the child's side: describe itself, then a round per "round" line, the
// medians on "quit"
int serve_as_child(const RunInfo& info)
{
    printf("cores %d %s\nlp_threads %s\nreplay_ok %d\nrenderer %s\nready\n", info.cores,
           info.core_list.c_str(), info.lp_threads.c_str(), info.replay_ok ? 1 : 0, info.renderer.c_str());
    fflush(stdout);
    Samples samples;
    char line[64];
    while (fgets(line, sizeof line, stdin) && std::strncmp(line, "round", 5) == 0) {
        run_round(samples);
        printf("done\n");
        fflush(stdout);
    }
    Results results;
    reduce(samples, results);
    for (int k = 0; k < KIND_COUNT; k++)
        for (int s = 0; s < SET_COUNT; s++)
            printf("result %d %d %.6f %.4f %.6f\n", k, s, results[k][s].ms, results[k][s].faults,
                   results[k][s].cpu_ms);
    printf("end\n");
    fflush(stdout);
    return 0;
}

// the frame rounds here and in the pinned child in turn
void measure_frames(Report& rep, Child& child)
{
    if (child_alive(child))
        read_until(child, "ready", [&](const char* l) { take_run_line(l, rep.pinned); });
    rep.pinned.ran = child_alive(child);
    Samples samples;
    for (int r = 0; r < rep.options.rounds; r++) {
        run_round(samples);
        tell(child, "round\n");
        read_until(child, "done", [](const char*) {});
    }
    reduce(samples, rep.all_results);
    tell(child, "quit\n");
    read_until(child, "end", [&](const char* l) { take_result_line(l, rep.pinned_results); });
    rep.pinned.ran = rep.pinned.ran && child_alive(child);
    if (child.from)
        fclose(child.from);
    if (child.to >= 0)
        close(child.to);
    if (child.pid > 0)
        waitpid(child.pid, nullptr, 0);
}

}  // namespace frame_rate
