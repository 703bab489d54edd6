#pragma once

#include <QByteArray>

namespace backend {

// True when `text` is one JSON value exactly as RFC 8259 writes it: no raw control character
// inside a string, only the escapes the grammar names (a \u escape of a surrogate only as a
// high-low pair), numbers and literals by the grammar, only JSON's four whitespace characters,
// no byte order mark. UTF-8 validity is left to the decoder. Linear, and without recursion
// whatever the nesting depth.
bool strictJsonText(const QByteArray& text);

} // namespace backend
