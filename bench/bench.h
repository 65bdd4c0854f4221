#pragma once

#include <QStringList>

#include <cstddef>
#include <cstdint>

namespace quillon::bench {

// Each command takes the arguments after its name and returns the exit status.
int parse_command(const QStringList& args);
int generate_command(const QStringList& args);
int resave_command(const QStringList& args);
// Needs a QApplication: drives the real edit form offscreen.
int editsave_command(int argc, char** argv);

// The cards of every file under the paths (folders: their .vcf files); false, with a
// message, when one cannot be read. bytes grows by the size of what was read.
bool read_cards(const QStringList& paths, QStringList& cards, qint64& bytes);
int sync_command(const QStringList& args);
int cache_command(const QStringList& args);
int backup_command(const QStringList& args);  // needs a QGuiApplication
// Needs a QApplication, so it takes the raw arguments and makes its own.
int list_command(int argc, char** argv);
int list_window_command(int argc, char** argv);  // the window half of list, in a child
int credentials_command(int argc, char** argv);

// Names of the generated contacts (umlauts, accents and other scripts on purpose).
inline const char* const GIVEN_NAMES[] = {
    "Anna",   "Jürgen", "Lena",   "Max",  "Sophie", "Björn",     "Zoë",   "Mehmet", "Chloé",  "Paul",
    "Günter", "Marie",  "Øyvind", "Ines", "Jörg",   "Katharina", "Lukas", "Élodie", "Tobias", "Francesca"};
inline const char* const FAMILY_NAMES[] = {
    "Müller", "Schröder", "Meier", "Weiß",     "Öztürk",  "Bäcker", "Krüger",  "Dubois", "Rossi",
    "Smith",  "Nguyen",   "Groß",  "Hoffmann", "Fischer", "Wagner", "Schäfer", "Jäger",  "Lindqvist"};

// A fixed generator so generated data is the same on every machine (the standard
// distributions are not specified bit for bit).
class Rng {
  public:
    explicit Rng(uint64_t seed) : state_(seed) {}
    uint64_t next() {
        // splitmix64
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    int below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }
    bool chance(int percent) { return below(100) < percent; }
    template <typename T, size_t N>
    const T& pick(const T (&items)[N]) {
        return items[below(static_cast<int>(N))];
    }

  private:
    uint64_t state_;
};

}  // namespace quillon::bench
