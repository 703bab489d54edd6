// The signed-in member's notice preferences and photo.

#include "MusicStore/Perfil.h"

#include "MusicStore/Consultas.h"
#include "MusicStore/Store.h"

#include "MusicData/Servidor.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <libheif/heif.h>

#include <dlfcn.h>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace {

// libheif, opened on the first HEIC photo rather than linked: loading it (and the codecs it
// pulls in) cost every start of the application about a tenth of its time to the first paint.
struct Heif {
    decltype(&heif_check_filetype) check_filetype = nullptr;
    decltype(&heif_context_alloc) context_alloc = nullptr;
    decltype(&heif_context_free) context_free = nullptr;
    decltype(&heif_context_read_from_memory_without_copy) read_from_memory = nullptr;
    decltype(&heif_context_get_primary_image_handle) primary_image_handle = nullptr;
    decltype(&heif_image_handle_release) image_handle_release = nullptr;
    decltype(&heif_image_handle_get_width) image_handle_get_width = nullptr;
    decltype(&heif_image_handle_get_height) image_handle_get_height = nullptr;
    decltype(&heif_decode_image) decode_image = nullptr;
    decltype(&heif_image_release) image_release = nullptr;
    decltype(&heif_image_get_plane_readonly) image_get_plane_readonly = nullptr;
    decltype(&heif_image_get_width) image_get_width = nullptr;
    decltype(&heif_image_get_height) image_get_height = nullptr;

    // The library of the headers built against, or null when it is missing or incomplete.
    static const Heif* cargada() {
        static_assert(LIBHEIF_NUMERIC_VERSION >> 24 == 1, "the library's name below is major 1");
        static const std::optional<Heif> heif = []() -> std::optional<Heif> {
            void* biblioteca = dlopen("libheif.so.1", RTLD_NOW | RTLD_LOCAL);
            if (!biblioteca) return std::nullopt;
            Heif h;
            bool completa = true;
            const auto buscar = [&](auto& funcion, const char* nombre) {
                funcion = reinterpret_cast<std::remove_reference_t<decltype(funcion)>>(
                    dlsym(biblioteca, nombre));
                completa = completa && funcion;
            };
            buscar(h.check_filetype, "heif_check_filetype");
            buscar(h.context_alloc, "heif_context_alloc");
            buscar(h.context_free, "heif_context_free");
            buscar(h.read_from_memory, "heif_context_read_from_memory_without_copy");
            buscar(h.primary_image_handle, "heif_context_get_primary_image_handle");
            buscar(h.image_handle_release, "heif_image_handle_release");
            buscar(h.image_handle_get_width, "heif_image_handle_get_width");
            buscar(h.image_handle_get_height, "heif_image_handle_get_height");
            buscar(h.decode_image, "heif_decode_image");
            buscar(h.image_release, "heif_image_release");
            buscar(h.image_get_plane_readonly, "heif_image_get_plane_readonly");
            buscar(h.image_get_width, "heif_image_get_width");
            buscar(h.image_get_height, "heif_image_get_height");
            // Kept open for the process's life: its functions stay in use.
            if (!completa) return std::nullopt;
            return h;
        }();
        return heif ? &*heif : nullptr;
    }
};

// Decodes HEIC/HEIF with libheif (Qt has no reader for it), orientation applied. Refuses an
// image larger than Qt's own allocation limit would let through.
QImage decodificarHeif(const QByteArray& bytes) {
    if (bytes.size() < 12) return {};
    const Heif* heif = Heif::cargada();
    if (!heif) return {};
    const heif_filetype_result tipo =
        heif->check_filetype(reinterpret_cast<const uint8_t*>(bytes.constData()),
                             int(qMin<qsizetype>(bytes.size(), 64)));
    if (tipo == heif_filetype_no || tipo == heif_filetype_yes_unsupported) return {};
    std::unique_ptr<heif_context, decltype(&heif_context_free)> contexto(heif->context_alloc(),
                                                                         heif->context_free);
    if (!contexto) return {};
    if (heif->read_from_memory(contexto.get(), bytes.constData(), size_t(bytes.size()), nullptr)
            .code != heif_error_Ok)
        return {};
    heif_image_handle* h = nullptr;
    if (heif->primary_image_handle(contexto.get(), &h).code != heif_error_Ok) return {};
    std::unique_ptr<heif_image_handle, decltype(&heif_image_handle_release)> manija(
        h, heif->image_handle_release);
    const qint64 ancho = heif->image_handle_get_width(manija.get());
    const qint64 alto = heif->image_handle_get_height(manija.get());
    const qint64 limite = qint64(QImageReader::allocationLimit()) * 1024 * 1024;
    if (ancho <= 0 || alto <= 0 || (limite > 0 && ancho * alto * 4 > limite)) return {};
    heif_image* i = nullptr;
    if (heif->decode_image(manija.get(), &i, heif_colorspace_RGB, heif_chroma_interleaved_RGBA,
                           nullptr)
            .code != heif_error_Ok)
        return {};
    std::unique_ptr<heif_image, decltype(&heif_image_release)> imagen(i, heif->image_release);
    int paso = 0;
    const uint8_t* pixeles =
        heif->image_get_plane_readonly(imagen.get(), heif_channel_interleaved, &paso);
    const int w = heif->image_get_width(imagen.get(), heif_channel_interleaved);
    const int hh = heif->image_get_height(imagen.get(), heif_channel_interleaved);
    if (!pixeles || w <= 0 || hh <= 0) return {};
    // A deep copy: the pixels belong to the libheif image.
    return QImage(pixeles, w, hh, paso, QImage::Format_RGBA8888).copy();
}

QImage decodificar(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader lector(&buffer);
    lector.setAutoTransform(true);
    QImage imagen = lector.read();
    if (!imagen.isNull()) return imagen;
    return decodificarHeif(bytes);
}

// Changes the member `id` in the shown data (`cambio` says whether it changed anything);
// false when the data hold no such member.
bool cambiarMiembro(Store& store, const QString& id, const std::function<bool(Miembro&)>& cambio) {
    bool hay = false;
    store.cambiarDatos([&](DatosIglesia& datos) {
        for (Miembro& m : datos.miembros) {
            if (m.id != id) continue;
            hay = true;
            return cambio(m);
        }
        return false;
    });
    return hay;
}

} // namespace

QString mensajeImagenIlegible() {
    return QStringLiteral("No pude leer esa imagen. Prueba con otra (JPG, PNG o HEIC).");
}

void guardarAvisos(Store& store, const Avisos& avisos) {
    const QString yo = store.datos().yo;
    const bool hay = cambiarMiembro(store, yo, [&](Miembro& m) {
        if (m.avisos == avisos) return false;
        m.avisos = avisos;
        return true;
    });
    if (!hay) return;
    store.enviar([avisos, yo](Servidor& s) { return s.guardar(avisos, yo); });
}

std::optional<QByteArray> reducir(const QByteArray& bytes, int lado) {
    if (lado <= 0) return std::nullopt;
    QImage imagen = decodificar(bytes);
    if (imagen.isNull()) return std::nullopt;
    // The thumbnail: the longer side at most twice the final side, never enlarged.
    const int maximo = 2 * lado;
    if (imagen.width() > maximo || imagen.height() > maximo)
        imagen = imagen.scaled(maximo, maximo, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (imagen.isNull()) return std::nullopt;
    const int s = qMin(imagen.width(), imagen.height());
    const QImage cuadro = imagen.copy((imagen.width() - s) / 2, (imagen.height() - s) / 2, s, s);
    if (!cuadro.isNull()) imagen = cuadro;
    if (imagen.width() > lado || imagen.height() > lado)
        imagen = imagen.scaled(lado, lado, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // JPEG has no alpha: transparent parts become white, not black.
    if (imagen.hasAlphaChannel()) {
        QImage fondo(imagen.size(), QImage::Format_RGB32);
        fondo.fill(Qt::white);
        QImage opaca = imagen.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < fondo.height(); ++y) {
            auto* destino = reinterpret_cast<QRgb*>(fondo.scanLine(y));
            const auto* origen = reinterpret_cast<const QRgb*>(opaca.constScanLine(y));
            for (int x = 0; x < fondo.width(); ++x) {
                const QRgb p = origen[x];
                const int a = qAlpha(p);
                destino[x] = qRgb(qRed(p) + 255 - a, qGreen(p) + 255 - a, qBlue(p) + 255 - a);
            }
        }
        imagen = fondo;
    }
    QByteArray jpeg;
    QBuffer salida(&jpeg);
    if (!salida.open(QIODevice::WriteOnly)) return std::nullopt;
    QImageWriter escritor(&salida, "jpeg");
    escritor.setQuality(82);
    if (!escritor.write(imagen)) return std::nullopt;
    return jpeg;
}

QCoro::Task<> ponerFoto(Store& store, QByteArray bytes) {
    if (store.esDemo()) co_return;
    const std::optional<Miembro> m = yo(store);
    if (!m) co_return;
    QPointer<Store> vivo(&store);
    // Decoding a large photo takes a while: off the main thread (QImage only). (Arguments of a
    // co_await are named objects: g++ 12 may destroy a temporary there twice.)
    QFuture<std::optional<QByteArray>> reduccion =
        QtConcurrent::run([bytes] { return reducir(bytes, 600); });
    const std::optional<QByteArray> jpeg = co_await reduccion;
    if (!vivo) co_return;
    if (!jpeg) {
        vivo->setError(mensajeImagenIlegible());
        co_return;
    }
    const std::shared_ptr<Servidor> servidor = vivo->servidorCompartido();
    if (!servidor) co_return;
    const QString iglesia = vivo->datos().iglesia.id;
    const QByteArray archivo = *jpeg;
    const QString id = m->id;
    const std::optional<QString> anterior = m->fotoRuta;
    QString ruta;
    try {
        ruta = co_await servidor->subirFoto(archivo, iglesia, id, anterior);
    } catch (...) {
        if (vivo) vivo->setError(descripcion(std::current_exception()));
        co_return;
    }
    if (!vivo) co_return;
    cambiarMiembro(*vivo, id, [&](Miembro& x) {
        if (x.fotoRuta == ruta) return false;
        x.fotoRuta = ruta;
        return true;
    });
    // The new path has no link yet: this fetches it and merges it into fotos.
    co_await vivo->cargarFotos();
}

QCoro::Task<> ponerFotoDeArchivo(Store& store, QString ruta) {
    if (store.esDemo() || !yo(store)) co_return;
    QFile archivo(ruta);
    if (QFileInfo(archivo).size() > kMaximoArchivoFoto) {
        store.setError(mensajeImagenIlegible());
        co_return;
    }
    if (!archivo.open(QIODevice::ReadOnly)) co_return;
    // Read at most one byte past the limit: the file may have grown since it was measured.
    const QByteArray bytes = archivo.read(kMaximoArchivoFoto + 1);
    if (archivo.error() != QFileDevice::NoError) co_return;
    if (bytes.size() > kMaximoArchivoFoto) {
        store.setError(mensajeImagenIlegible());
        co_return;
    }
    co_await ponerFoto(store, bytes);
}

void quitarFoto(Store& store) {
    const std::optional<Miembro> m = yo(store);
    if (!m || !m->fotoRuta) return;
    const QString id = m->id;
    const QString ruta = *m->fotoRuta;
    cambiarMiembro(store, id, [](Miembro& x) {
        x.fotoRuta.reset();
        return true;
    });
    store.enviar([id, ruta](Servidor& s) { return s.quitarFoto(id, ruta); });
}
