// File storage (members' photos, attachments of the service order) and the e-mail log.
#include "MusicCore/Texto.h"
#include "MusicData/ErrorMusic.h"
#include "MusicData/Servidor.h"

#include <QUuid>

namespace {

const QString cubeta = QStringLiteral("archivos");
constexpr qint64 vigenciaFotos = 86400;
constexpr qint64 vigenciaArchivo = 3600;
constexpr qsizetype largoNombre = 80;

// Eight lower-case hexadecimal digits, new for every upload.
QString etiqueta() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).left(8).toLower();
}

// An id that becomes one part of a path: it may not add parts or step out of its folder.
QString parte(const QString& id) {
    if (id.isEmpty() || id.contains(QLatin1Char('/')) || id == QLatin1String(".") ||
        id == QLatin1String(".."))
        throw ErrorMusic(
            QStringLiteral("El identificador «%1» no sirve para guardar un archivo.").arg(id));
    return id;
}

// Where this member's photos live in this church: "<iglesia>/fotos/<miembro>-".
QString prefijoFoto(const QString& iglesia, const QString& miembro) {
    return iglesia + QStringLiteral("/fotos/") + miembro + QLatin1Char('-');
}

// A path of the member's own photo form, with nothing after the file name.
bool esFotoDe(const QString& ruta, const QString& iglesia, const QString& miembro) {
    const QString prefijo = prefijoFoto(iglesia, miembro);
    return ruta.startsWith(prefijo) && ruta.size() > prefijo.size() &&
           !ruta.mid(prefijo.size()).contains(QLatin1Char('/'));
}

// Sets the member's photo path and returns the member's church id. A member row the user may
// not change comes back empty: that is a refusal, not a success.
QCoro::Task<QString> fijarFoto(supabase::Client& cliente, QString miembro, QJsonValue ruta) {
    // Built apart: g++ 12 cannot keep a braced list alive across co_await.
    const QJsonObject valores{{QStringLiteral("foto_ruta"), ruta}};
    auto consulta = cliente.from(QStringLiteral("miembros"));
    consulta.update(valores).eq(QStringLiteral("id"), miembro).select(QStringLiteral("iglesia_id"));
    const auto respuesta = co_await consulta.execute();
    const QJsonArray filas = LecturaFila::arregloDeFilas(respuesta.body);
    if (filas.isEmpty())
        throw ErrorMusic(QStringLiteral(
            "No tienes permiso para hacer este cambio. Pídeselo a un líder u organizador."));
    co_return LecturaFila::requerido<QString>(filas.first().toObject(),
                                              QLatin1StringView("iglesia_id"));
}

QCoro::Task<> quitarSinFallar(supabase::StorageBucket archivos, QString ruta) {
    try {
        co_await archivos.remove(QStringList(ruta));
    } catch (...) {
        // A file the removal missed simply stays.
    }
}

} // namespace

QString Servidor::nombreLimpio(const QString& nombre) {
    // Case and diacritics folded: decomposed, marks dropped, recomposed, lower-cased.
    const QString descompuesto = nombre.normalized(QString::NormalizationForm_D);
    QString sinMarcas;
    sinMarcas.reserve(descompuesto.size());
    for (const char32_t c : descompuesto.toUcs4()) {
        if (QChar::category(c) == QChar::Mark_NonSpacing) continue;
        sinMarcas += QString::fromUcs4(&c, 1);
    }
    const QString plegado = sinMarcas.normalized(QString::NormalizationForm_C).toLower();

    QStringList limpio;
    for (const QString& g : grafemas(plegado)) {
        const char32_t primero = g.toUcs4().value(0);
        const bool letraONumero = QChar::isLetterOrNumber(primero);
        const bool permitido =
            g == QLatin1String(".") || g == QLatin1String("-") || g == QLatin1String("_");
        limpio.append(letraONumero || permitido ? g : QStringLiteral("-"));
    }
    if (limpio.size() > largoNombre) limpio = limpio.mid(limpio.size() - largoNombre);
    return limpio.join(QString());
}

QCoro::Task<QString> Servidor::subirFoto(QByteArray jpeg, QString iglesia, QString miembro,
                                         std::optional<QString> anterior) {
    const QString ruta =
        prefijoFoto(parte(iglesia), parte(miembro)) + etiqueta() + QStringLiteral(".jpg");
    const supabase::StorageBucket archivos = cliente_->bucket(cubeta);
    try {
        supabase::FileOptions opciones;
        opciones.contentType = QStringLiteral("image/jpeg");
        opciones.cacheControl = QStringLiteral("31536000");
        co_await archivos.upload(ruta, std::move(jpeg), opciones);
    } catch (const std::exception& e) {
        throw ErrorMusic(QStringLiteral("No se pudo subir la foto. ") + descripcion(e), e);
    }
    std::optional<ErrorMusic> fallo;
    try {
        co_await fijarFoto(*cliente_, miembro, ruta);
    } catch (const ErrorMusic& e) {
        fallo = e;
    } catch (const std::exception& e) {
        fallo = ErrorMusic(mensajeServidor(e), e);
    }
    if (fallo) {
        // Nothing names the new file: do not leave it behind.
        co_await quitarSinFallar(archivos, ruta);
        throw *fallo;
    }
    // Only this member's earlier photo in this church; the path came from a row members edit.
    if (anterior && esFotoDe(*anterior, iglesia, miembro) && *anterior != ruta)
        co_await quitarSinFallar(archivos, *anterior);
    co_return ruta;
}

QCoro::Task<> Servidor::quitarFoto(QString miembro, QString ruta) {
    QString iglesia;
    try {
        iglesia = co_await fijarFoto(*cliente_, miembro, QJsonValue());
    } catch (const ErrorMusic&) {
        throw;
    } catch (const std::exception& e) {
        throw ErrorMusic(mensajeServidor(e), e);
    }
    // The path came from a row members edit: remove only that member's own photo.
    if (esFotoDe(ruta, iglesia, miembro)) co_await quitarSinFallar(cliente_->bucket(cubeta), ruta);
}

QCoro::Task<QMap<QString, QUrl>> Servidor::enlaces(QStringList rutas) {
    QMap<QString, QUrl> enlaces;
    if (rutas.isEmpty()) co_return enlaces;
    try {
        const QList<supabase::SignedUrl> firmadas =
            co_await cliente_->bucket(cubeta).createSignedUrls(rutas, vigenciaFotos);
        for (const supabase::SignedUrl& f : firmadas) {
            if (f.url) enlaces.insert(f.path, *f.url);
        }
    } catch (...) {
        // Members then simply show no photo.
        enlaces.clear();
    }
    co_return enlaces;
}

QCoro::Task<QString> Servidor::subirArchivo(QByteArray datos, QString nombre, QString tipo,
                                            QString iglesia, QString elemento) {
    const QString ruta = parte(iglesia) + QStringLiteral("/itinerario/") + parte(elemento) +
                         QLatin1Char('-') + etiqueta() + QLatin1Char('-') + nombreLimpio(nombre);
    try {
        supabase::FileOptions opciones;
        opciones.contentType = tipo;
        opciones.cacheControl = QStringLiteral("3600");
        co_await cliente_->bucket(cubeta).upload(ruta, std::move(datos), opciones);
    } catch (const std::exception& e) {
        throw ErrorMusic(QStringLiteral("No se pudo subir el archivo. ") + descripcion(e), e);
    }
    co_return ruta;
}

QCoro::Task<> Servidor::borrarArchivo(QString ruta) {
    co_await quitarSinFallar(cliente_->bucket(cubeta), ruta);
}

QCoro::Task<QUrl> Servidor::enlaceArchivo(QString ruta) {
    co_return co_await cliente_->bucket(cubeta).createSignedUrl(ruta, vigenciaArchivo);
}

QCoro::Task<QList<CorreoEnviado>> Servidor::correosEnviados(QString iglesia, qint64 limite) {
    const auto respuesta = co_await cliente_->from(QStringLiteral("correos_enviados"))
                               .select()
                               .eq(QStringLiteral("iglesia_id"), iglesia)
                               .neq(QStringLiteral("correo"), QStringLiteral("push"))
                               .order(QStringLiteral("enviado"), false)
                               .limit(limite)
                               .execute();
    co_return LecturaFila::lista<CorreoEnviado>(respuesta.body);
}
