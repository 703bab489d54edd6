// The REST query grammar of the local server, behind a stand-in database: this program's own
// PQconnectdb, PQexec and PQexecParams take the place of libpq's (the rest of libpq builds the
// answers), record every statement with its parameters and answer catalogue questions with
// one made-up table and function whatever the name. Every statement is then read as SQL: a
// user value may only travel as a bound parameter or inside a quoted identifier.
//
// Input: "METHOD path?query" on the first line, header lines up to an empty line, then the
// body. The first byte chooses the caller's role.
#include "Fuzz.h"

#include "backend/server/Rest.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

#include <libpq-fe.h>

#include <utility>

using fuzz::exigir;
using namespace backend;

namespace {

struct Sentencia {
    QByteArray sql;
    std::vector<std::optional<QByteArray>> parametros;
};
// The register that joins the two halves of the test: PQexecParams appends to it while the service
// handles a request, and the fuzz entry point empties it before that request and reads it
// afterwards.
std::vector<Sentencia>& registro() {
    static std::vector<Sentencia> sentencias;
    return sentencias;
}

// Builds a real PGresult with rows, which the caller owns. Each row must hold at least `columnas`
// strings, and none may be a null pointer because qstrlen measures them; a cell "null" is
// therefore four letters of text, not an SQL NULL.
PGresult* respuesta(const std::vector<std::vector<const char*>>& filas, int columnas) {
    PGresult* r = PQmakeEmptyPGresult(nullptr, PGRES_TUPLES_OK);
    std::vector<PGresAttDesc> descripcion(static_cast<size_t>(columnas));
    std::vector<QByteArray> nombres;
    // The descriptions keep pointers into these names, so the names must stay alive until
    // PQsetResultAttrs has copied them.
    nombres.reserve(static_cast<size_t>(columnas));
    for (int c = 0; c < columnas; ++c) {
        nombres.push_back("c" + QByteArray::number(c));
        descripcion[size_t(c)] = PGresAttDesc{nombres.back().data(), 0, 0, 0, 25, -1, -1};
    }
    PQsetResultAttrs(r, columnas, descripcion.data());
    // PQsetvalue adds a row only when its index equals the current row count, so the rows have to
    // be filled from 0 upwards.
    for (size_t f = 0; f < filas.size(); ++f)
        for (int c = 0; c < columnas; ++c)
            PQsetvalue(r, int(f), c, const_cast<char*>(filas[f][size_t(c)]),
                       int(qstrlen(filas[f][size_t(c)])));
    return r;
}

// The made-up schema: every table has these columns, the first its key.
const std::vector<std::vector<const char*>> columnas{
    {"id", "uuid", "r", "t"},          {"iglesia_id", "uuid", "r", "f"},
    {"titulo", "text", "r", "f"},      {"bpm", "bigint", "r", "f"},
    {"etiquetas", "text[]", "r", "f"}, {"creado", "timestamp with time zone", "r", "f"},
    {"datos", "jsonb", "r", "f"},      {"activa", "boolean", "r", "f"}};
// Every function: one overload returning rows, with a required and an optional argument.
const std::vector<std::vector<const char*>> funciones{
    {"1", "t", "record", "p", "2", "1", R"(["p_iglesia","p_datos"])", "null",
     R"(["uuid","text[]"])", R"(["U","A"])"},
    {"2", "f", "void", "p", "1", "0", R"(["p_iglesia"])", "null", R"(["uuid"])", R"(["U"])"}};

// The words and literals the server writes itself, and the made-up catalogue's type names.
struct Vocabulario {
    // Compared with case. The words come from the whole source text, comments and strings
    // included, so a word counts even if the server uses it outside SQL.
    QSet<QString> palabras;
    // The joined text of the sources, in which string literals are looked up with their quotes.
    QString fuentes;
};
const Vocabulario& vocabulario() {
    // Built on the first call and kept for the process, since reading the sources for every input
    // would slow the fuzzing down.
    static const Vocabulario v = [] {
        Vocabulario v;
        const QDir dir(QStringLiteral(VELKARO_FUENTES_SERVIDOR));
        for (const QString& nombre : dir.entryList({"*.cpp", "*.h"})) {
            QFile f(dir.filePath(nombre));
            exigir(f.open(QIODevice::ReadOnly), "the server's sources are readable");
            v.fuentes += QString::fromUtf8(f.readAll());
        }
        static const QRegularExpression palabra(QStringLiteral("[A-Za-z_][A-Za-z0-9_]*"));
        for (auto it = palabra.globalMatch(v.fuentes); it.hasNext();)
            v.palabras.insert(it.next().captured());
        // A type name can be several words: "timestamp with time zone" gives four, while "text[]"
        // gives "text" and an empty string, which matches no word because a scanned word has at
        // least one letter or underscore.
        for (const auto& fila : columnas)
            for (const QString& p : QString::fromLatin1(fila[1]).split(QRegularExpression("\\W+")))
                v.palabras.insert(p);
        for (const char* tipo : {"uuid", "text", "jsonb", "void", "record"})
            v.palabras.insert(QString::fromLatin1(tipo));
        // A wrong folder gives an empty file list and no error; this stops there instead of
        // blaming the first statement for an unknown word.
        exigir(v.palabras.contains("SELECT"), "the server's sources were found");
        return v;
    }();
    return v;
}

// Reads one statement: quoted identifiers and $n are skipped; string literals must be the
// server's own; every bare word must be one the server writes; nothing else may be text.
void comprobarSentencia(const Sentencia& s) {
    const QString sql = QString::fromUtf8(s.sql);
    exigir(!sql.contains(QChar(0)), "no NUL in a statement");
    for (const auto& p : s.parametros)
        exigir(!p || !p->contains('\0'), "no NUL in a bound value (libpq would cut it)");
    // Each branch consumes one whole token and leaves `i` just after it, so the checks on signs in
    // the last branch never see what is inside quotes.
    for (qsizetype i = 0; i < sql.size();) {
        const QChar c = sql[i];
        if (c == u'"') {
            qsizetype j = i + 1;
            for (; j < sql.size(); ++j) {
                if (sql[j] != u'"') continue;
                // A doubled quote is part of the name. In "a""b" the quote at 2 is followed by
                // another at 3, so both are skipped and the name ends at 5.
                if (j + 1 < sql.size() && sql[j + 1] == u'"') {
                    ++j;
                    continue;
                }
                break;
            }
            exigir(j < sql.size(), "a quoted identifier is closed");
            i = j + 1;
        } else if (c == u'\'') {
            // A missing close gives -1 and fails the next check. A doubled quote is not joined
            // here: 'it''s' is read as 'it' and then 's', and each piece must be found in the
            // sources.
            const qsizetype j = sql.indexOf(u'\'', i + 1);
            exigir(j > i, "a string literal is closed");
            exigir(vocabulario().fuentes.contains(sql.mid(i, j - i + 1)),
                   "a string literal is the server's own");
            i = j + 1;
        } else if (c == u'$') {
            qsizetype j = i + 1;
            while (j < sql.size() && sql[j].isDigit())
                ++j;
            // This also refuses dollar-quoted strings: in $$ no digit follows the first sign.
            exigir(j > i + 1, "$ only before a parameter number");
            // A number too large to convert gives 0, which the lower bound refuses. With two
            // parameters bound, $2 passes and $3 does not.
            const qsizetype n = sql.mid(i + 1, j - i - 1).toLongLong();
            exigir(n >= 1 && n <= qsizetype(s.parametros.size()), "a parameter that is bound");
            i = j;
        } else if (c.isLetter() || c == u'_') {
            // Letters outside ASCII are taken into the word too, and then fail the lookup, because
            // the vocabulary is gathered with an ASCII pattern.
            qsizetype j = i + 1;
            while (j < sql.size() && (sql[j].isLetterOrNumber() || sql[j] == u'_'))
                ++j;
            const QString palabra = sql.mid(i, j - i);
            // Printed before the check because exigir aborts with a fixed message that cannot name
            // the word.
            if (!vocabulario().palabras.contains(palabra))
                std::fprintf(stderr, "unknown word %s in: %s\n", qPrintable(palabra),
                             s.sql.constData());
            exigir(vocabulario().palabras.contains(palabra), "a bare word the server writes");
            i = j;
        } else {
            exigir(c.unicode() < 0x80 &&
                       (c.isDigit() || c.isSpace() || c.isPunct() || c.isSymbol()),
                   "only numbers, spaces and signs outside quotes");
            exigir(!(c == u'-' && i + 1 < sql.size() && sql[i + 1] == u'-'), "no comment");
            exigir(!(c == u'/' && i + 1 < sql.size() && sql[i + 1] == u'*'), "no comment");
            exigir(c != u';', "one statement");
            ++i;
        }
    }
}

// Turns the input into a request without refusing anything, so that mutated inputs still reach the
// service. With no space in the first line the method is GET and the whole line is the address.
HttpRequest pedido(const QByteArray& entrada) {
    HttpRequest r;
    const qsizetype finPrimera = entrada.indexOf('\n');
    const QByteArray primera = finPrimera < 0 ? entrada : entrada.first(finPrimera);
    const qsizetype espacio = primera.indexOf(' ');
    r.method = (espacio < 0 ? QByteArray("GET") : primera.first(espacio)).toUpper();
    const QByteArray direccion = espacio < 0 ? primera : primera.sliced(espacio + 1);
    // The address is split before it is decoded, so %3F in the path and %26 or %3D in a parameter
    // stay data instead of becoming separators.
    const qsizetype pregunta = direccion.indexOf('?');
    r.path = QUrl::fromPercentEncoding(pregunta < 0 ? direccion : direccion.first(pregunta));
    if (pregunta >= 0)
        for (const QByteArray& par : direccion.sliced(pregunta + 1).split('&')) {
            // Only the first "=" separates: a=b=c gives the key "a" and the value "b=c".
            const qsizetype igual = par.indexOf('=');
            const QByteArray clave = igual < 0 ? par : par.first(igual);
            const QByteArray valor = igual < 0 ? QByteArray() : par.sliced(igual + 1);
            // "+" becomes a space before percent decoding; the other way round, a %2B would end up
            // as a space as well.
            r.query.append({QUrl::fromPercentEncoding(QByteArray(clave).replace('+', ' ')),
                            QUrl::fromPercentEncoding(QByteArray(valor).replace('+', ' '))});
        }
    if (finPrimera < 0) return r;
    qsizetype linea = finPrimera + 1;
    while (linea < entrada.size()) {
        const qsizetype fin = entrada.indexOf('\n', linea);
        const QByteArray texto = entrada.mid(linea, fin < 0 ? -1 : fin - linea);
        // Moved on before the test for an empty line, so that line is consumed and the body starts
        // after it. Without an empty line this reaches the end and the body is empty.
        linea = fin < 0 ? entrada.size() : fin + 1;
        if (texto.trimmed().isEmpty()) break;
        const qsizetype dos = texto.indexOf(':');
        // A line without a colon, or with nothing before it, is dropped.
        if (dos > 0)
            r.headers.append(
                {texto.first(dos).trimmed().toLower(), texto.sliced(dos + 1).trimmed()});
    }
    r.body = entrada.sliced(linea);
    return r;
}

} // namespace

// The stand-in database.
extern "C" {
PGconn* PQconnectdb(const char*) {
    static char conexion;
    return reinterpret_cast<PGconn*>(&conexion);
}
ConnStatusType PQstatus(const PGconn*) {
    return CONNECTION_OK;
}
void PQfinish(PGconn*) {}
int PQsetClientEncoding(PGconn*, const char*) {
    return 0;
}
char* PQerrorMessage(const PGconn*) {
    static char nada[] = "";
    return nada;
}
// Reports success without rows and records nothing: comprobarSentencia reads only what passes
// through PQexecParams.
PGresult* PQexec(PGconn*, const char*) {
    return PQmakeEmptyPGresult(nullptr, PGRES_COMMAND_OK);
}
PGresult* PQexecParams(PGconn*, const char* texto, int n, const Oid*, const char* const* valores,
                       const int* largos, const int*, int) {
    Sentencia s{QByteArray(texto), {}};
    // The length is taken from `largos`, not from a terminator, so a NUL inside a value is kept
    // for comprobarSentencia to find. The caller must pass lengths whenever a value is not null.
    for (int i = 0; i < n; ++i)
        s.parametros.push_back(valores[i]
                                   ? std::optional<QByteArray>(QByteArray(valores[i], largos[i]))
                                   : std::nullopt);
    registro().push_back(s);
    // The catalogue questions are recognised first, because the general test below would answer a
    // SELECT among them with the wrong columns. The widths 4 and 10 are those of the made-up rows.
    if (s.sql.contains("pg_catalog.pg_class")) return respuesta(columnas, 4);
    if (s.sql.contains("pg_catalog.pg_proc")) return respuesta(funciones, 10);
    if (s.sql.startsWith("SELECT") || s.sql.contains("RETURNING") || s.sql.startsWith("WITH"))
        return respuesta({{"[]", "0"}}, 2);
    return PQmakeEmptyPGresult(nullptr, PGRES_COMMAND_OK);
}
// The server sends a statement and then reads its results: the answer waits here until read.
PGTransactionStatusType PQtransactionStatus(const PGconn*) {
    return PQTRANS_IDLE;
}
int PQsocket(const PGconn*) {
    return -1;
}
int PQconsumeInput(PGconn*) {
    return 1;
}
// There is one slot for all connections, so an answer has to be read before the next statement is
// sent.
static PGresult* pendiente = nullptr;
int PQsendQueryParams(PGconn* conexion, const char* texto, int n, const Oid* tipos,
                      const char* const* valores, const int* largos, const int* formatos,
                      int formato) {
    // Going through PQexecParams records the statement and chooses its answer in the same way on
    // both paths.
    pendiente = PQexecParams(conexion, texto, n, tipos, valores, largos, formatos, formato);
    return 1;
}
PGresult* PQgetResult(PGconn*) {
    // Hands the answer over once, and ownership with it. The next call gives null, which is how
    // libpq says a statement has no more results and what ends a loop that reads until then.
    return std::exchange(pendiente, nullptr);
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t largo) {
    if (largo < 1) return 0;
    // Built once and kept between inputs, so whatever the service remembers from one request is
    // still there for the next.
    static Config config;
    static Connection pedidos("fuzz");
    static Connection catalogo("fuzz");
    static RestService servicio(config, pedidos, catalogo);

    const HttpRequest r =
        pedido(QByteArray(reinterpret_cast<const char*>(datos + 1), qsizetype(largo - 1)));
    // The server refuses U+0000 anywhere in the request before any handler reads it.
    if (hasNul(r.path)) return 0;
    for (const auto& [clave, valor] : r.query)
        if (hasNul(clave) || hasNul(valor)) return 0;
    for (const auto& h : r.headers)
        if (h.second.contains('\0')) return 0;

    Caller llamante;
    // The remainder chooses the role: a first byte of 7 gives 1, "authenticated", the one role
    // that also gets a user id and claims.
    llamante.role = QStringList{"anon", "authenticated", "service_role"}[datos[0] % 3];
    if (datos[0] % 3 == 1) {
        llamante.userId = QStringLiteral("6f1c2a4e-0d2b-4c1e-9a51-3d8f0c7b2e11");
        llamante.claims = QJsonObject{{"sub", llamante.userId}, {"role", "authenticated"}};
    }
    // Cleared after the service exists, so statements from its construction or from the previous
    // input are not counted for this one.
    registro().clear();
    // The prefix is 9 characters long. A path without it is passed as it is, so an input need not
    // contain it to reach a table.
    const QString ruta = r.path.startsWith(QLatin1String("/rest/v1/")) ? r.path.mid(9) : r.path;
    const HttpResponse respuesta = servicio.handle(r, ruta, llamante);
    exigir(respuesta.status >= 200 && respuesta.status < 600, "an HTTP status");
    // VELKARO_FUZZ_SQL=1 shows the statements of an input (to read a finding).
    static const bool mostrar = qEnvironmentVariableIsSet("VELKARO_FUZZ_SQL");
    // Runs whatever the status was: a request answered with an error may have sent statements too.
    for (const Sentencia& s : registro()) {
        // Shown before the check, which aborts, so the statement at fault is the last one printed.
        if (mostrar) std::fprintf(stderr, "%s\n", s.sql.constData());
        comprobarSentencia(s);
    }
    return 0;
}
