/*
 * Checks JSON grammar over a range of bytes without building any value from them. A single cursor
 * moves forward through the text: strictJsonText decides from the next byte which kind of value
 * starts, and Reader's methods move the cursor past the token they accept. The containers still
 * open are kept on an explicit stack, which tells what may follow each finished value. A failed
 * method can leave the cursor partway through a token, so the first false has to end the whole
 * check.
 */
#include "backend/server/Json.h"

#include <cstring>
#include <vector>

namespace backend {
namespace {

// Reads one JSON text from the front; each step leaves `at` after what it accepted.
struct Reader {
    // Both point into the caller's bytes, which must outlive the Reader; `end` is one past the
    // last byte.
    const char* at;
    const char* end;

    bool more() const { return at < end; }
    bool next(char c) const { return at < end && *at == c; }
    static bool digit(char c) { return c >= '0' && c <= '9'; }

    void space() {
        while (at < end && (*at == ' ' || *at == '\t' || *at == '\n' || *at == '\r'))
            ++at;
    }

    // The length test comes first, so a cut-off "tru" fails without reading past `end`. What
    // follows the word is left to the caller: in "truex" the x is refused there.
    bool literal(const char* word) {
        const size_t n = std::strlen(word);
        if (size_t(end - at) < n || std::memcmp(at, word, n) != 0) return false;
        at += n;
        return true;
    }

    bool digits() {
        if (!more() || !digit(*at)) return false;
        while (more() && digit(*at))
            ++at;
        return true;
    }

    bool number() {
        if (next('-')) ++at;
        // A leading zero stands alone: "01" stops before the 1, which strictJsonText then refuses
        // as neither a comma nor a closer.
        if (next('0'))
            ++at;
        else if (!digits())
            return false;
        if (next('.')) {
            ++at;
            if (!digits()) return false;
        }
        if (next('e') || next('E')) {
            ++at;
            if (next('+') || next('-')) ++at;
            if (!digits()) return false;
        }
        return true;
    }

    // The four hex digits of a \u escape, `at` on the first.
    bool hex4(unsigned& unit) {
        if (end - at < 4) return false;
        unit = 0;
        for (int i = 0; i < 4; ++i, ++at) {
            const char c = *at;
            const int v = digit(c)               ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
            if (v < 0) return false;
            // Each digit shifts the earlier ones up by four bits: "00e9" gives 14 * 16 + 9 = 233.
            unit = unit * 16 + unsigned(v);
        }
        return true;
    }

    // Must be called with `at` on the opening quote, and leaves it past the closing one.
    bool string() {
        ++at; // the opening quote
        while (more()) {
            // Where char is signed, UTF-8 bytes from 0x80 up would be negative and fail the
            // control character test below.
            const auto c = static_cast<unsigned char>(*at);
            if (c == '"') {
                ++at;
                return true;
            }
            if (c < 0x20) return false;
            ++at;
            if (c != '\\') continue;
            if (!more()) return false;
            const char e = *at++;
            // strchr also finds the terminating NUL of its list, so a NUL byte after the backslash
            // has to be ruled out first.
            if (e != '\0' && std::strchr("\"\\/bfnrt", e)) continue;
            if (e != 'u') return false;
            unsigned unit = 0;
            if (!hex4(unit)) return false;
            if (unit >= 0xdc00 && unit <= 0xdfff) return false;
            if (unit >= 0xd800 && unit <= 0xdbff) {
                unsigned low = 0;
                if (!literal("\\u") || !hex4(low) || low < 0xdc00 || low > 0xdfff) return false;
            }
        }
        return false;
    }

    // A member's name and its colon.
    bool name() {
        if (!next('"') || !string()) return false;
        space();
        if (!next(':')) return false;
        ++at;
        space();
        return true;
    }
};

} // namespace

bool strictJsonText(const QByteArray& text) {
    Reader r{text.constData(), text.constData() + text.size()};
    std::vector<char> open; // the containers around the reading point: '[' or '{'
    r.space();
    for (;;) {
        // A value starts here.
        if (!r.more()) return false;
        const char c = *r.at;
        if (c == '[' || c == '{') {
            ++r.at;
            r.space();
            // An empty container is already a finished value, so it is not pushed and goes
            // straight on to the loop below.
            if (r.next(c == '[' ? ']' : '}')) {
                ++r.at;
            } else {
                open.push_back(c);
                if (c == '{' && !r.name()) return false;
                continue;
            }
        } else if (c == '"') {
            if (!r.string()) return false;
        } else if (c == 't' || c == 'f' || c == 'n') {
            if (!r.literal(c == 't' ? "true" : c == 'f' ? "false" : "null")) return false;
        } else if (c == '-' || Reader::digit(c)) {
            if (!r.number()) return false;
        } else {
            return false;
        }
        // After a value: containers close, or a comma leads to the next value.
        for (;;) {
            r.space();
            // With no container open the text's one value is complete, and only the whitespace
            // just skipped may follow it.
            if (open.empty()) return !r.more();
            if (!r.more()) return false;
            const char top = open.back();
            if (*r.at == (top == '[' ? ']' : '}')) {
                ++r.at;
                open.pop_back();
                continue;
            }
            if (*r.at != ',') return false;
            ++r.at;
            r.space();
            if (top == '{' && !r.name()) return false;
            // Back to the outer loop, which demands a value: "[1,]" fails there, because ']'
            // starts none.
            break;
        }
    }
}

} // namespace backend
