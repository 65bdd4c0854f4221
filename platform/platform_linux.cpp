#include "platform/platform.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

namespace quillon::platform {

std::string executable_dir() {
    char buf[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    if (n <= 0) {
        return ".";
    }
    std::string path(buf, static_cast<size_t>(n));
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".")
                                      : (slash == 0 ? std::string("/") : path.substr(0, slash));
}

std::string current_user_name() {
    const uid_t uid = getuid();
    std::vector<char> buf(16384);
    passwd pw{};
    passwd* result = nullptr;
    if (getpwuid_r(uid, &pw, buf.data(), buf.size(), &result) == 0 && result != nullptr && result->pw_name &&
        result->pw_name[0] != '\0') {
        return result->pw_name;
    }
    return std::to_string(static_cast<unsigned long>(uid));
}

void set_app_user_model_id(const std::string&) {}

bool set_blur_behind(std::uintptr_t, bool) {
    return false;
}

void show_info_message(const std::string& caption, const std::string& text) {
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    std::fflush(stderr);
}

bool process_is_running(std::int64_t pid) {
    if (pid <= 0 || static_cast<pid_t>(pid) != pid) {
        return false;
    }
    // EPERM (another user's process) counts as gone, as an OpenProcess refusal does on Windows:
    // our lock file lives in our own data folder, so such a PID was reused.
    return kill(static_cast<pid_t>(pid), 0) == 0;
}

bool start_detached_hidden(const std::string& program, const std::vector<std::string>& args,
                           const std::string& working_dir) {
    std::vector<std::string> storage;
    storage.reserve(args.size() + 1);
    storage.push_back(program);
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& s : storage) {
        argv.push_back(s.data());
    }
    argv.push_back(nullptr);
    // The pipe reports a failed exec; it closes unread when exec succeeds.
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        return false;
    }
    // Double fork so the started program is never left as our zombie.
    const pid_t child = fork();
    if (child < 0) {
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    if (child == 0) {
        close(fds[0]);
        setsid();
        const pid_t grandchild = fork();
        if (grandchild == 0) {
            if (!working_dir.empty() && chdir(working_dir.c_str()) != 0) {
                const int err = errno;
                ssize_t ignored = write(fds[1], &err, sizeof(err));
                (void)ignored;
                _exit(127);
            }
            execv(program.c_str(), argv.data());
            const int err = errno;
            ssize_t ignored = write(fds[1], &err, sizeof(err));
            (void)ignored;
            _exit(127);
        }
        _exit(grandchild < 0 ? 1 : 0);
    }
    close(fds[1]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int err = 0;
    ssize_t got;
    do {
        got = read(fds[0], &err, sizeof(err));
    } while (got < 0 && errno == EINTR);
    close(fds[0]);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && got == 0;
}

ProxySettings user_proxy_settings() {
    return ProxySettings();  // the environment variables are the system's settings here
}

bool open_folder_in_shell(const std::string& path) {
    if (path.empty()) {
        return false;
    }
    // A relative path starting with "-" would read as an option.
    const std::string arg = path[0] == '-' ? "./" + path : path;
    const pid_t child = fork();
    if (child < 0) {
        return false;
    }
    if (child == 0) {
        // Detached through a grandchild, so the program never waits for the file manager.
        setsid();
        const pid_t grandchild = fork();
        if (grandchild == 0) {
            const int null_fd = open("/dev/null", O_RDWR);
            if (null_fd >= 0) {
                dup2(null_fd, STDIN_FILENO);
                dup2(null_fd, STDOUT_FILENO);
                dup2(null_fd, STDERR_FILENO);
            }
            std::vector<char*> argv = {const_cast<char*>("xdg-open"), const_cast<char*>(arg.c_str()),
                                       nullptr};
            execvp("xdg-open", argv.data());
            _exit(127);
        }
        _exit(grandchild < 0 ? 1 : 0);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace quillon::platform
