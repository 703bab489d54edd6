// The server's HTTP/1.1 request reader. The input's first byte says in how many bytes at a time
// the rest arrives; the rest is what a client sends on one connection. Read whole and read in
// those pieces, it must give the same requests and the same refusal.
#include "Fuzz.h"

#include "backend/server/HttpParser.h"

#include <QList>

using backend::HttpParser;
using fuzz::exigir;

namespace {

// Bodies past this are refused, as a route's cap refuses them.
constexpr qint64 tope = 1024;

// What a reader made of the bytes, one line per head, request or refusal.
QList<QByteArray> leer(QByteArrayView bytes, qsizetype trozo) {
    HttpParser lector;
    QList<QByteArray> visto;
    qsizetype dado = 0;
    for (;;) {
        switch (lector.next()) {
        case HttpParser::Step::NeedMore:
            if (dado == bytes.size()) return visto;
            lector.feed(bytes.sliced(dado, std::min(trozo, bytes.size() - dado)));
            dado += std::min(trozo, bytes.size() - dado);
            break;
        case HttpParser::Step::Head: {
            const backend::HttpRequest& r = lector.request();
            exigir(r.path.startsWith(u'/') || r.path == u"*", "a path or *");
            exigir(lector.target().size() <= HttpParser::maxTarget, "the target is bounded");
            exigir(r.headers.size() <= HttpParser::maxHeaderLines, "the fields are bounded");
            QByteArray linea = "head " + r.method + ' ' + lector.target();
            int hosts = 0;
            for (const auto& [nombre, valor] : r.headers) {
                exigir(nombre == nombre.toLower() && !nombre.isEmpty(), "a lower-case name");
                exigir(!valor.contains('\r') && !valor.contains('\n') && !valor.contains('\0'),
                       "no line end or NUL in a value");
                hosts += nombre == "host";
                linea += '\n' + nombre + ": " + valor;
            }
            exigir(hosts == 1 || (hosts == 0 && lector.http10()), "one Host, or HTTP/1.0");
            visto.append(linea);
            lector.readBody(tope);
            break;
        }
        case HttpParser::Step::Request: {
            const bool sigue = lector.keepAlive();
            const backend::HttpRequest r = lector.takeRequest();
            exigir(r.body.size() <= tope, "the body keeps within its cap");
            visto.append("request " + r.body);
            if (!sigue) return visto;
            break;
        }
        case HttpParser::Step::Refused: {
            const int estado = lector.refusal().status;
            exigir(QList<int>{400, 413, 414, 431, 501, 505}.contains(estado), "a known refusal");
            exigir(!lector.refusal().message.isEmpty(), "a refusal says why");
            visto.append("refused " + QByteArray::number(estado));
            return visto;
        }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t largo) {
    if (largo == 0) return 0;
    const QByteArrayView bytes(reinterpret_cast<const char*>(datos) + 1, qsizetype(largo - 1));
    const qsizetype trozo = datos[0] % 16 + 1;
    exigir(leer(bytes, bytes.size() + 1) == leer(bytes, trozo), "pieces read as the whole");
    return 0;
}
