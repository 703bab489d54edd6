#include "MusicUI/actualizaciones/PaqueteActualizacion.h"

#include "MusicCore/JsonEstricto.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QStringList>

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <variant>

namespace PaqueteActualizacion {

namespace {

// Whether 32 bytes encode a point of small order: one of the curve's eight torsion points, in
// any encoding (the sign bit is ignored, and y may be written as y + p). OpenSSL accepts such a
// key: with it a "signature" made without any private key verifies for a share of all files.
bool ordenPequeno(const QByteArray& punto) {
    static const std::array<QByteArray, 7> conocidos{
        QByteArray(32, '\0'),                         // order 4 (y = 0)
        QByteArray("\x01", 1) + QByteArray(31, '\0'), // the identity (y = 1)
        // The two values of y of the points of order 8.
        QByteArray::fromHex("26e8958fc2b227b045c3f489f2ef98f0d5dfac05d3c63339b13802886d53fc05"),
        QByteArray::fromHex("c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac037a"),
        QByteArray("\xec", 1) + QByteArray(30, '\xff') + "\x7f", // order 2 (y = p - 1)
        QByteArray("\xed", 1) + QByteArray(30, '\xff') + "\x7f", // y = 0 written as p
        QByteArray("\xee", 1) + QByteArray(30, '\xff') + "\x7f", // y = 1 written as p + 1
    };
    if (punto.size() != 32) return false;
    QByteArray sinSigno = punto;
    sinSigno[31] = char(sinSigno[31] & 0x7f);
    return std::find(conocidos.begin(), conocidos.end(), sinSigno) != conocidos.end();
}

} // namespace

bool firmaValida(const QString& archivo, const QByteArray& firma, const QByteArray& clavePublica) {
    if (firma.size() != 64 || clavePublica.size() != 32) return false;
    // Neither the key nor the signature's R may lie in the small subgroup.
    if (ordenPequeno(clavePublica) || ordenPequeno(firma.left(32))) return false;
    QFile entrada(archivo);
    if (!entrada.open(QIODevice::ReadOnly)) return false;
    QCryptographicHash resumen(QCryptographicHash::Sha256);
    if (!resumen.addData(&entrada)) return false;
    const QByteArray digest = resumen.result();

    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> clave(
        EVP_PKEY_new_raw_public_key(
            EVP_PKEY_ED25519, nullptr,
            reinterpret_cast<const unsigned char*>(clavePublica.constData()),
            size_t(clavePublica.size())),
        &EVP_PKEY_free);
    if (!clave) return false;
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> contexto(EVP_MD_CTX_new(),
                                                                           &EVP_MD_CTX_free);
    if (!contexto) return false;
    // Ed25519 signs the message itself (no pre-hash of its own): here the archive's digest.
    if (EVP_DigestVerifyInit(contexto.get(), nullptr, nullptr, nullptr, clave.get()) != 1)
        return false;
    return EVP_DigestVerify(
               contexto.get(), reinterpret_cast<const unsigned char*>(firma.constData()),
               size_t(firma.size()), reinterpret_cast<const unsigned char*>(digest.constData()),
               size_t(digest.size())) == 1;
}

namespace {

constexpr qint64 kBloque = 512;
// Long names and extended headers are small; anything larger is not ours.
constexpr qint64 kMaxMetadatos = 64 * 1024;

struct Entrada {
    QStringList ruta; // components, without "." and empty ones
    char tipo = '0';
    QString enlace; // link target as written
    qint64 modo = 0;
    std::optional<QByteArray> datos; // the manifest's bytes, for that one entry
};

std::optional<qint64> leerOctal(const char* campo, int largo) {
    // Base-256 (GNU) for values too large for octal: the first byte's high bit is set.
    if (static_cast<unsigned char>(campo[0]) & 0x80) {
        qint64 valor = static_cast<unsigned char>(campo[0]) & 0x7f;
        for (int i = 1; i < largo; ++i) {
            if (valor > (std::numeric_limits<qint64>::max() >> 8)) return std::nullopt;
            valor = (valor << 8) | static_cast<unsigned char>(campo[i]);
        }
        return valor;
    }
    qint64 valor = 0;
    int i = 0;
    while (i < largo && campo[i] == ' ')
        ++i;
    bool digitos = false;
    for (; i < largo && campo[i] >= '0' && campo[i] <= '7'; ++i) {
        if (valor > (std::numeric_limits<qint64>::max() >> 3)) return std::nullopt;
        valor = valor * 8 + (campo[i] - '0');
        digitos = true;
    }
    for (; i < largo; ++i)
        if (campo[i] != ' ' && campo[i] != '\0') return std::nullopt;
    if (!digitos) return std::nullopt;
    return valor;
}

// The bytes an entry's data take in the archive, whole blocks; nothing for a size so near the
// largest number that rounding it up would overflow.
std::optional<qint64> enBloques(qint64 tamano) {
    if (tamano < 0 || tamano > std::numeric_limits<qint64>::max() - (kBloque - 1))
        return std::nullopt;
    return (tamano + kBloque - 1) / kBloque * kBloque;
}

QString campoTexto(const char* campo, int largo) {
    return QString::fromUtf8(campo, qstrnlen(campo, largo));
}

bool sumaCorrecta(const QByteArray& cabecera) {
    const std::optional<qint64> escrita = leerOctal(cabecera.constData() + 148, 8);
    if (!escrita) return false;
    qint64 suma = 0;
    for (int i = 0; i < kBloque; ++i)
        suma += (i >= 148 && i < 156) ? ' ' : static_cast<unsigned char>(cabecera[i]);
    return suma == *escrita;
}

// Splits a path into components; nothing for an absolute one or one with "..".
std::optional<QStringList> componentes(const QString& ruta) {
    if (ruta.startsWith(u'/')) return std::nullopt;
    QStringList partes;
    for (const QString& parte : ruta.split(u'/')) {
        if (parte.isEmpty() || parte == QLatin1String(".")) continue;
        if (parte == QLatin1String("..")) return std::nullopt;
        partes.append(parte);
    }
    return partes;
}

// A whole number written with the digits 0-9 only, within qint64.
std::optional<qint64> decimal(const QByteArray& texto) {
    if (texto.isEmpty() || texto.size() > 18) return std::nullopt;
    qint64 valor = 0;
    for (const char c : texto) {
        if (c < '0' || c > '9') return std::nullopt;
        valor = valor * 10 + (c - '0');
    }
    return valor;
}

// The pax records "len key=value\n" of an extended header; nothing when one does not read.
std::optional<QHash<QString, QString>> registrosPax(const QByteArray& datos) {
    QHash<QString, QString> registros;
    qsizetype i = 0;
    while (i < datos.size()) {
        const qsizetype espacio = datos.indexOf(' ', i);
        if (espacio < 0) return std::nullopt;
        const std::optional<qint64> largo = decimal(datos.mid(i, espacio - i));
        if (!largo || *largo <= espacio - i + 1 || *largo > datos.size() - i ||
            datos[i + *largo - 1] != '\n')
            return std::nullopt;
        const QByteArray registro = datos.mid(espacio + 1, i + *largo - espacio - 2);
        const qsizetype igual = registro.indexOf('=');
        // tar reads a value as a C string: a NUL would hide the rest of a name from it.
        if (igual <= 0 || registro.contains('\0')) return std::nullopt;
        registros.insert(QString::fromUtf8(registro.left(igual)),
                         QString::fromUtf8(registro.mid(igual + 1)));
        i += *largo;
    }
    return registros;
}

// The pax keys this check reads: name, link and size change what tar writes and where the next
// header starts; times and owners change neither. tar obeys keys this check would not see
// (GNU.sparse.name renames an entry, sparse maps reshape its data, a charset rereads its name),
// so any other key makes the archive unreadable here.
bool clavePaxConocida(const QString& clave) {
    static const QSet<QString> conocidas{QStringLiteral("path"),  QStringLiteral("linkpath"),
                                         QStringLiteral("size"),  QStringLiteral("mtime"),
                                         QStringLiteral("atime"), QStringLiteral("ctime"),
                                         QStringLiteral("uid"),   QStringLiteral("gid"),
                                         QStringLiteral("uname"), QStringLiteral("gname")};
    return conocidas.contains(clave);
}

// Reads every header; a problem, or the entries. Only plain layouts are read (what GNU tar
// writes, in its own format or as pax), so that this check and tar never disagree on a name, a link
// or where the next header starts: an entry has at most one extended header, or else at most one
// GNU long name and one long link (tar would obey the last of two, and a pax name over a GNU one),
// and only regular files carry data (tar reads whatever a link's or folder's size covers as
// headers).
std::variant<QString, QList<Entrada>> leerEntradas(QFile& tar) {
    QList<Entrada> entradas;
    std::optional<QString> nombreLargo;
    std::optional<QString> enlaceLargo;
    std::optional<qint64> tamanoPax;
    bool conPax = false;
    bool conNombreGnu = false;
    bool conEnlaceGnu = false;
    while (true) {
        const QByteArray cabecera = tar.read(kBloque);
        if (cabecera.size() != kBloque) return QStringLiteral("el paquete termina antes de tiempo");
        if (cabecera.count('\0') == kBloque) {
            if (conPax || conNombreGnu || conEnlaceGnu)
                return QStringLiteral("cabecera extendida sin entrada");
            break;
        }
        if (!sumaCorrecta(cabecera)) return QStringLiteral("cabecera dañada");
        const char* c = cabecera.constData();
        std::optional<qint64> tamano = leerOctal(c + 124, 12);
        std::optional<qint64> relleno = tamano ? enBloques(*tamano) : std::nullopt;
        if (!relleno) return QStringLiteral("tamaño ilegible");
        const char tipo = c[156];

        if (tipo == 'L' || tipo == 'K' || tipo == 'x') {
            if (conPax || (tipo == 'x' && (conNombreGnu || conEnlaceGnu)) ||
                (tipo == 'L' && conNombreGnu) || (tipo == 'K' && conEnlaceGnu))
                return QStringLiteral("cabeceras extendidas repetidas o mezcladas");
            conPax = conPax || tipo == 'x';
            conNombreGnu = conNombreGnu || tipo == 'L';
            conEnlaceGnu = conEnlaceGnu || tipo == 'K';
            if (*tamano > kMaxMetadatos) return QStringLiteral("metadatos demasiado grandes");
            const QByteArray datos = tar.read(*relleno);
            if (datos.size() != *relleno)
                return QStringLiteral("el paquete termina antes de tiempo");
            const QByteArray util = datos.left(*tamano);
            if (tipo == 'L') {
                nombreLargo = QString::fromUtf8(util.left(qstrnlen(util.constData(), util.size())));
            } else if (tipo == 'K') {
                enlaceLargo = QString::fromUtf8(util.left(qstrnlen(util.constData(), util.size())));
            } else {
                const std::optional<QHash<QString, QString>> pax = registrosPax(util);
                if (!pax) return QStringLiteral("cabecera extendida ilegible");
                for (auto it = pax->begin(); it != pax->end(); ++it)
                    if (!clavePaxConocida(it.key()))
                        return QStringLiteral("clave extendida no admitida: ") + it.key();
                if (pax->contains(QStringLiteral("path"))) nombreLargo = pax->value("path");
                if (pax->contains(QStringLiteral("linkpath"))) enlaceLargo = pax->value("linkpath");
                if (pax->contains(QStringLiteral("size"))) {
                    tamanoPax = decimal(pax->value("size").toLatin1());
                    if (!tamanoPax) return QStringLiteral("tamaño ilegible");
                }
            }
            continue;
        }
        conPax = conNombreGnu = conEnlaceGnu = false;
        // tar reads an entry's data by the size its extended header gives.
        if (tamanoPax) {
            tamano = tamanoPax;
            relleno = enBloques(*tamano);
            tamanoPax.reset();
            if (!relleno) return QStringLiteral("tamaño ilegible");
        }

        Entrada entrada;
        QString nombre = campoTexto(c, 100);
        // POSIX ustar keeps a prefix of long names; GNU's own format uses those bytes otherwise.
        if (QByteArray(c + 257, 6) == QByteArray("ustar\0", 6)) {
            const QString prefijo = campoTexto(c + 345, 155);
            if (!prefijo.isEmpty()) nombre = prefijo + u'/' + nombre;
        }
        if (nombreLargo) nombre = *nombreLargo;
        entrada.enlace = enlaceLargo ? *enlaceLargo : campoTexto(c + 157, 100);
        nombreLargo.reset();
        enlaceLargo.reset();
        entrada.tipo = tipo == '\0' || tipo == '7' ? '0' : tipo;
        if (entrada.tipo != '0' && entrada.tipo != '1' && entrada.tipo != '2' &&
            entrada.tipo != '5')
            return QStringLiteral("entrada de un tipo no admitido: ") + nombre;
        // tar makes a folder of a file whose name ends in "/", and then skips no data.
        if (entrada.tipo == '0' && nombre.endsWith(u'/'))
            return QStringLiteral("archivo con nombre de carpeta: ") + nombre;
        if (entrada.tipo != '0' && *tamano != 0)
            return QStringLiteral("enlace o carpeta con datos: ") + nombre;
        const std::optional<QStringList> ruta = componentes(nombre);
        if (!ruta) return QStringLiteral("ruta fuera de la carpeta: ") + nombre;
        entrada.ruta = *ruta;
        entrada.modo = leerOctal(c + 100, 8).value_or(0);
        if (entrada.tipo == '0' && entrada.ruta == QStringList{QStringLiteral("manifest.json")} &&
            *tamano <= kMaxMetadatos) {
            const QByteArray datos = tar.read(*relleno);
            if (datos.size() != *relleno)
                return QStringLiteral("el paquete termina antes de tiempo");
            entrada.datos = datos.left(*tamano);
        } else if (*relleno > tar.size() - tar.pos() || !tar.seek(tar.pos() + *relleno)) {
            // Compared before adding: the position plus a huge size would overflow.
            return QStringLiteral("el paquete termina antes de tiempo");
        }
        entradas.append(entrada);
    }
    return entradas;
}

// Follows `destino` from the folder `desde` without the file system: false when it leaves the
// top folder or passes through a symbolic link of the archive (which could lead anywhere).
bool quedaDentro(QStringList desde, const QString& destino, const QSet<QString>& enlaces) {
    if (destino.isEmpty() || destino.startsWith(u'/')) return false;
    const QStringList partes = destino.split(u'/');
    for (qsizetype i = 0; i < partes.size(); ++i) {
        const QString& parte = partes[i];
        if (parte.isEmpty() || parte == QLatin1String(".")) continue;
        if (parte == QLatin1String("..")) {
            if (desde.isEmpty()) return false;
            desde.removeLast();
            continue;
        }
        desde.append(parte);
        const bool ultima = i == partes.size() - 1;
        if (!ultima && enlaces.contains(desde.join(u'/'))) return false;
    }
    return true;
}

} // namespace

Contenido revisarPaquete(const QString& tar, const QString& programa) {
    Contenido contenido;
    QFile archivo(tar);
    if (!archivo.open(QIODevice::ReadOnly)) {
        contenido.problema = archivo.errorString();
        return contenido;
    }
    const auto leidas = leerEntradas(archivo);
    if (const QString* problema = std::get_if<QString>(&leidas)) {
        contenido.problema = *problema;
        return contenido;
    }
    const QList<Entrada>& entradas = std::get<QList<Entrada>>(leidas);

    QSet<QString> enlaces;
    QHash<QString, int> veces;
    for (const Entrada& entrada : entradas) {
        const QString nombre = entrada.ruta.join(u'/');
        veces[nombre] += 1;
        if (entrada.tipo == '2') enlaces.insert(nombre);
    }
    const auto fallar = [&contenido](const QString& problema) {
        contenido.problema = problema;
        return contenido;
    };
    const QString rutaPrograma = QStringLiteral("bin/") + programa;
    for (const Entrada& entrada : entradas) {
        const QString nombre = entrada.ruta.join(u'/');
        // A name given twice where one is a link: the second could write through the first.
        if (enlaces.contains(nombre) && veces.value(nombre) > 1)
            return fallar(QStringLiteral("enlace repetido: ") + nombre);
        QStringList carpeta;
        for (qsizetype i = 0; i + 1 < entrada.ruta.size(); ++i) {
            carpeta.append(entrada.ruta[i]);
            if (enlaces.contains(carpeta.join(u'/')))
                return fallar(QStringLiteral("entrada bajo un enlace: ") + nombre);
        }
        if (entrada.tipo == '2' && !quedaDentro(carpeta, entrada.enlace, enlaces))
            return fallar(QStringLiteral("enlace hacia fuera: ") + nombre);
        // A hard link names another entry of the archive, from the top.
        if (entrada.tipo == '1' &&
            (!componentes(entrada.enlace) || !quedaDentro({}, entrada.enlace, enlaces)))
            return fallar(QStringLiteral("enlace hacia fuera: ") + nombre);
        if (veces.value(nombre) == 1) {
            if (entrada.datos) contenido.manifiesto = entrada.datos;
            if (nombre == rutaPrograma && entrada.tipo == '0' && (entrada.modo & 0100))
                contenido.programa = true;
        }
    }
    return contenido;
}

std::optional<Manifiesto> leerManifiesto(const QByteArray& json) {
    const QJsonDocument documento = QJsonDocument::fromJson(json);
    if (!documento.isObject()) return std::nullopt;
    LectorJson lector(documento.object());
    Manifiesto leido;
    leido.id = lector.texto(QStringLiteral("id"));
    leido.version = lector.texto(QStringLiteral("version"));
    leido.compilacion = lector.entero(QStringLiteral("compilacion"));
    if (!lector.ok()) return std::nullopt;
    return leido;
}

std::optional<Manifiesto> leerManifiestoDe(const QString& carpeta) {
    QFile archivo(QDir(carpeta).filePath(QStringLiteral("manifest.json")));
    if (!archivo.open(QIODevice::ReadOnly) || archivo.size() > kMaxMetadatos) return std::nullopt;
    return leerManifiesto(archivo.readAll());
}

} // namespace PaqueteActualizacion
