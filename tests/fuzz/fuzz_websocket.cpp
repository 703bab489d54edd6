// The WebSocket frame reader. After the first byte, the input is what a client sent; it is read
// whole and in pieces (the first byte sets their size), and both readings must give the same
// frames: bytes that arrive later never change what came before. Every frame keeps the rules a
// server relies on, and after a failure nothing more is read.
#include "Fuzz.h"

#include "backend/server/WebSocketReader.h"

#include <QStringDecoder>
#include <vector>

using backend::WebSocketReader;
using fuzz::exigir;

namespace {

using Kind = WebSocketReader::Kind;

bool mismo(const WebSocketReader::Frame& a, const WebSocketReader::Frame& b) {
    return a.kind == b.kind && a.payload == b.payload && a.text == b.text && a.code == b.code;
}

void comprobar(const WebSocketReader::Frame& f) {
    exigir(f.payload.size() <= WebSocketReader::maxMessage, "no message past the cap");
    switch (f.kind) {
    case Kind::Ping:
    case Kind::Pong:
        exigir(f.payload.size() <= 125, "a control frame carries at most 125 bytes");
        return;
    case Kind::Close:
        exigir(f.payload.size() <= 125, "a close frame carries at most 125 bytes");
        exigir(f.payload.isEmpty() ? f.code == 1005 : WebSocketReader::validCloseCode(f.code),
               "a close frame's code is one a client may send, or none");
        return;
    case Kind::Failed:
        exigir(f.code == 1002 || f.code == 1007 || f.code == 1009,
               "a failure closes with protocol error, bad data or too much data");
        exigir(!f.text.isEmpty(), "a failure says why");
        return;
    case Kind::Text:
        exigir(f.text.size() <= WebSocketReader::maxMessage, "no text past the cap");
        return;
    default:
        return;
    }
}

// Every frame of `bytes`, appended `pieza` bytes at a time.
std::vector<WebSocketReader::Frame> leer(const QByteArray& bytes, qsizetype pieza) {
    WebSocketReader lector;
    std::vector<WebSocketReader::Frame> frames;
    for (qsizetype at = 0; at < bytes.size(); at += pieza) {
        lector.append(bytes.mid(at, pieza));
        exigir(lector.buffered() <= bytes.size(), "no more held than was sent");
        for (;;) {
            WebSocketReader::Frame f = lector.next();
            if (f.kind == Kind::NeedMore) break;
            comprobar(f);
            frames.push_back(std::move(f));
            if (frames.back().kind == Kind::Failed) {
                lector.append(bytes);
                exigir(lector.next().kind == Kind::NeedMore && lector.failed(),
                       "nothing is read after a failure");
                return frames;
            }
        }
    }
    return frames;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t largo) {
    if (largo < 1) return 0;
    const QByteArray enviado(reinterpret_cast<const char*>(datos + 1), qsizetype(largo - 1));
    const qsizetype pieza = datos[0] % 16 + 1;
    const auto entero = leer(enviado, std::max<qsizetype>(enviado.size(), 1));
    const auto partido = leer(enviado, pieza);
    exigir(entero.size() == partido.size(), "as many frames whole as in pieces");
    for (size_t i = 0; i < entero.size(); ++i)
        exigir(mismo(entero[i], partido[i]), "the same frames whole as in pieces");
    return 0;
}
