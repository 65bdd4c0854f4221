#include "bench/bench.h"

namespace quillon::bench {

int sync_command(const QStringList&) { return 2; }

}  // namespace quillon::bench
