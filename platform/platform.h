#pragma once

// The per-OS layer: one header, a Linux and a Windows source chosen by the build.
// Qt-free on purpose, so the Windows source can be syntax-checked with a cross compiler.
#include <string>

namespace quillon::platform {

// Absolute folder of the running executable, UTF-8; works before any Qt object exists.
std::string executable_dir();

}  // namespace quillon::platform
