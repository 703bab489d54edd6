// Runs a fuzz target once over every file of the folders it is given, in name order: the test
// build replays each target's seeds under its sanitizers, so an input that once found a fault
// keeps its fix. Exploring new inputs is libFuzzer's work (scripts/fuzz).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t largo);

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    std::vector<fs::path> entradas;
    for (int i = 1; i < argc; ++i) {
        std::error_code error;
        for (const fs::directory_entry& e : fs::directory_iterator(argv[i], error))
            if (e.is_regular_file()) entradas.push_back(e.path());
        if (error) {
            std::fprintf(stderr, "cannot read %s: %s\n", argv[i], error.message().c_str());
            return 2;
        }
    }
    if (entradas.empty()) {
        std::fprintf(stderr, "no inputs to replay\n");
        return 2;
    }
    std::sort(entradas.begin(), entradas.end());
    for (const fs::path& p : entradas) {
        std::ifstream archivo(p, std::ios::binary);
        const std::vector<uint8_t> datos{std::istreambuf_iterator<char>(archivo), {}};
        LLVMFuzzerTestOneInput(datos.data(), datos.size());
    }
    std::printf("%zu inputs replayed\n", entradas.size());
    return 0;
}
