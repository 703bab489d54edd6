#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

// Helpers of the fuzz targets: a broken invariant aborts, so libFuzzer keeps the input.
namespace fuzz {

inline void exigir(bool cumple, const char* que) {
    if (cumple) return;
    std::fprintf(stderr, "invariant broken: %s\n", que);
    std::abort();
}

// The input read as text: raw UTF-16 (lone surrogates included) or UTF-8 (invalid sequences
// become U+FFFD), as `utf16` says.
inline QString texto(const uint8_t* datos, size_t largo, bool utf16) {
    if (!utf16) return QString::fromUtf8(reinterpret_cast<const char*>(datos), qsizetype(largo));
    QString t(qsizetype(largo / 2), Qt::Uninitialized);
    for (size_t i = 0; i + 1 < largo; i += 2)
        t[qsizetype(i / 2)] = QChar(char16_t(datos[i] | datos[i + 1] << 8));
    return t;
}

} // namespace fuzz
