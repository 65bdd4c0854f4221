#pragma once

namespace quillon {

// The program entry: start-up in its fixed order, then the event loop.
int run_application(int argc, char** argv);

}  // namespace quillon
