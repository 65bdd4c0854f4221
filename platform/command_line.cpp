#include "platform/platform.h"

namespace quillon::platform {

namespace {

// UTF-8 continuation bytes never equal an ASCII byte, so the rules work byte-wise.
void append_quoted(std::string& cmd, const std::string& arg) {
    if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) {
        cmd += arg;
        return;
    }
    cmd += '"';
    for (auto it = arg.begin();; ++it) {
        std::size_t backslashes = 0;
        while (it != arg.end() && *it == '\\') {
            ++it;
            ++backslashes;
        }
        if (it == arg.end()) {
            // Doubled, so the closing quote is not taken as an escaped one.
            cmd.append(backslashes * 2, '\\');
            break;
        }
        if (*it == '"') {
            cmd.append(backslashes * 2 + 1, '\\');
        } else {
            cmd.append(backslashes, '\\');
        }
        cmd += *it;
    }
    cmd += '"';
}

}  // namespace

std::string windows_command_line(const std::vector<std::string>& args) {
    std::string cmd;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i > 0) {
            cmd += ' ';
        }
        append_quoted(cmd, args[i]);
    }
    return cmd;
}

}  // namespace quillon::platform
