#include "bench/bench.h"

namespace quillon::bench {

int parse_command(const QStringList&) { return 2; }
int generate_command(const QStringList&) { return 2; }

}  // namespace quillon::bench
