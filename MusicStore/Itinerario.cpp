// A date's order of service and its attached files.

#include "MusicStore/Itinerario.h"

#include "MusicStore/Store.h"

#include "MusicData/ErrorMusic.h"
#include "MusicData/Servidor.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QPointer>
#include <QSet>

#include <algorithm>

namespace {

using Tipo = ElementoItinerario::Tipo;

void ordenar(QList<ElementoItinerario>& items) {
    std::stable_sort(
        items.begin(), items.end(),
        [](const ElementoItinerario& a, const ElementoItinerario& b) { return a.orden < b.orden; });
}

QList<ElementoItinerario> itemsDe(const Store& store, const QString& evento,
                                  const std::optional<QDateTime>& fecha) {
    QList<ElementoItinerario> items;
    for (const ElementoItinerario& e : store.datos().itinerario)
        if (e.eventoID == evento && e.fechaInstancia == fecha) items.append(e);
    return items;
}

QList<ElementoItinerario> visibles(QList<ElementoItinerario> items) {
    ordenar(items);
    QList<ElementoItinerario> r;
    for (const ElementoItinerario& arriba : items) {
        if (arriba.padreID) continue;
        r.append(arriba);
        for (const ElementoItinerario& e : items)
            if (e.padreID == arriba.id) r.append(e);
    }
    return r;
}

const ElementoItinerario* buscar(const QList<ElementoItinerario>& items, const QString& id) {
    const auto it = std::find_if(items.begin(), items.end(),
                                 [&](const ElementoItinerario& e) { return e.id == id; });
    return it == items.end() ? nullptr : &*it;
}

bool enUso(const Store& store, const QString& ruta) {
    return std::any_of(store.datos().itinerario.begin(), store.datos().itinerario.end(),
                       [&](const ElementoItinerario& e) { return e.archivoRuta == ruta; });
}

QCoro::Task<> quitar(std::shared_ptr<Servidor> servidor, QString ruta) {
    co_await servidor->borrarArchivo(ruta);
}

// Called once a write dropping these paths succeeded: each goes unless an item still uses it.
void quitarSobrantes(const QPointer<Store>& store, const QSet<QString>& rutas) {
    if (!store) return;
    for (const QString& ruta : rutas)
        quitarArchivoSiSobra(*store, ruta);
}

} // namespace

QList<ElementoItinerario> itinerario(const Store& store, const Instancia& instancia) {
    QList<ElementoItinerario> items =
        itemsDe(store, instancia.evento.id, instancia.fechaInstancia());
    ordenar(items);
    return items;
}

QList<ElementoItinerario> ordenVisible(const Store& store, const Instancia& instancia) {
    return visibles(itemsDe(store, instancia.evento.id, instancia.fechaInstancia()));
}

ElementoItinerario nuevoElemento(const Store& store, Tipo tipo, const Instancia& instancia,
                                 std::optional<QString> dentroDe) {
    const QList<ElementoItinerario> items = itinerario(store, instancia);
    double maximo = 0;
    for (const ElementoItinerario& e : items)
        maximo = std::max(maximo, e.orden);
    ElementoItinerario e;
    e.id = store.nuevoID();
    e.eventoID = instancia.evento.id;
    e.fechaInstancia = instancia.fechaInstancia();
    if (tipo != Tipo::seccion) e.padreID = std::move(dentroDe);
    e.orden = items.isEmpty() ? 1 : maximo + 1;
    e.tipo = tipo;
    return e;
}

void guardar(Store& store, const QList<ElementoItinerario>& elementos) {
    QSet<QString> soltadas;
    store.cambiarDatos([&](DatosIglesia& datos) {
        bool cambio = false;
        for (const ElementoItinerario& e : elementos) {
            const auto it = std::find_if(datos.itinerario.begin(), datos.itinerario.end(),
                                         [&](const ElementoItinerario& x) { return x.id == e.id; });
            if (it == datos.itinerario.end()) {
                datos.itinerario.append(e);
                cambio = true;
                continue;
            }
            if (it->archivoRuta && it->archivoRuta != e.archivoRuta)
                soltadas.insert(*it->archivoRuta);
            if (*it == e) continue;
            *it = e;
            cambio = true;
        }
        return cambio;
    });
    if (elementos.isEmpty()) return;
    const QString iglesia = store.datos().iglesia.id;
    QPointer<Store> tienda(&store);
    store.enviar([elementos, iglesia, soltadas, tienda](Servidor& s) -> QCoro::Task<> {
        co_await s.guardar(elementos, iglesia);
        quitarSobrantes(tienda, soltadas);
    });
}

void guardar(Store& store, const ElementoItinerario& elemento) {
    guardar(store, QList<ElementoItinerario>{elemento});
}

void borrar(Store& store, const ElementoItinerario& elemento) {
    QStringList ids{elemento.id};
    for (const ElementoItinerario& e : store.datos().itinerario)
        if (e.padreID == elemento.id) ids.append(e.id);
    QSet<QString> rutas;
    store.cambiarDatos([&](DatosIglesia& datos) {
        const qsizetype antes = datos.itinerario.size();
        datos.itinerario.removeIf([&](const ElementoItinerario& e) {
            if (!ids.contains(e.id)) return false;
            if (e.archivoRuta) rutas.insert(*e.archivoRuta);
            return true;
        });
        return datos.itinerario.size() != antes;
    });
    QPointer<Store> tienda(&store);
    // The files go only once the items are gone on the backend: a failed delete comes back
    // with its attachments intact.
    store.enviar([ids, rutas, tienda](Servidor& s) -> QCoro::Task<> {
        co_await s.borrarItinerario(ids);
        quitarSobrantes(tienda, rutas);
    });
}

QList<ElementoItinerario> hermanos(const Store& store, const ElementoItinerario& elemento) {
    QList<ElementoItinerario> r;
    for (const ElementoItinerario& e : store.datos().itinerario)
        if (e.eventoID == elemento.eventoID && e.fechaInstancia == elemento.fechaInstancia &&
            e.padreID == elemento.padreID)
            r.append(e);
    ordenar(r);
    return r;
}

namespace {

qsizetype posicion(const QList<ElementoItinerario>& items, const QString& id) {
    for (qsizetype i = 0; i < items.size(); ++i)
        if (items[i].id == id) return i;
    return -1;
}

} // namespace

bool puedeMover(const Store& store, const ElementoItinerario& elemento, int paso) {
    const QList<ElementoItinerario> lista = hermanos(store, elemento);
    const qsizetype i = posicion(lista, elemento.id);
    return i >= 0 && i + paso >= 0 && i + paso < lista.size();
}

void mover(Store& store, const ElementoItinerario& elemento, int paso) {
    if (!puedeMover(store, elemento, paso)) return;
    const QList<ElementoItinerario> lista = hermanos(store, elemento);
    const qsizetype i = posicion(lista, elemento.id);
    ElementoItinerario movido = lista[i];
    ElementoItinerario vecino = lista[i + paso];
    const double ordenVecino = vecino.orden;
    vecino.orden = movido.orden;
    movido.orden = movido.orden == ordenVecino ? ordenVecino + paso * 0.001 : ordenVecino;
    guardar(store, QList<ElementoItinerario>{movido, vecino});
}

void colocar(Store& store, const QString& arrastrado, const QString& sobre) {
    if (arrastrado == sobre) return;
    const QList<ElementoItinerario>& todos = store.datos().itinerario;
    const ElementoItinerario* d = buscar(todos, arrastrado);
    const ElementoItinerario* t = buscar(todos, sobre);
    if (!d || !t || d->eventoID != t->eventoID || d->fechaInstancia != t->fechaInstancia) return;
    const ElementoItinerario movido = *d;
    const ElementoItinerario destino = *t;
    const QList<ElementoItinerario> items = itemsDe(store, movido.eventoID, movido.fechaInstancia);
    const QList<ElementoItinerario> vista = visibles(items);
    const qsizetype posMovido = std::max<qsizetype>(0, posicion(vista, movido.id));
    const qsizetype posDestino = std::max<qsizetype>(0, posicion(vista, destino.id));

    std::optional<QString> padre;
    std::optional<QString> ancla;
    if (movido.tipo != Tipo::seccion) {
        if (destino.tipo == Tipo::seccion)
            padre = destino.id;
        else {
            padre = destino.padreID;
            ancla = destino.id;
        }
    } else {
        ancla = destino.padreID ? destino.padreID : destino.id;
        // Dropped on its own contents.
        if (ancla == movido.id) return;
    }

    QList<ElementoItinerario> lista;
    for (const ElementoItinerario& e : items)
        if (e.padreID == padre && e.id != movido.id) lista.append(e);
    ordenar(lista);
    qsizetype indice = 0;
    if (ancla) {
        const qsizetype a = posicion(lista, *ancla);
        if (a >= 0) indice = a + (posMovido < posDestino ? 1 : 0);
    }
    indice = std::min(indice, lista.size());
    ElementoItinerario colocado = movido;
    colocado.padreID = padre;
    lista.insert(indice, colocado);

    QList<ElementoItinerario> cambiados;
    for (qsizetype i = 0; i < lista.size(); ++i) {
        ElementoItinerario e = lista[i];
        e.orden = double(i + 1);
        const ElementoItinerario* antes = buscar(todos, e.id);
        if (!antes || antes->orden != e.orden || antes->padreID != e.padreID) cambiados.append(e);
    }
    if (!cambiados.isEmpty()) guardar(store, cambiados);
}

std::optional<Instancia> fechaConItinerarioAnterior(const Store& store,
                                                    const Instancia& instancia) {
    const QList<Instancia> fechas = instancia.evento.instancias(
        instancia.evento.inicio, instancia.fecha.addSecs(-1), store.zona());
    for (auto it = fechas.rbegin(); it != fechas.rend(); ++it)
        if (!itinerario(store, *it).isEmpty()) return *it;
    return std::nullopt;
}

void copiarItinerario(Store& store, const Instancia& de, const Instancia& a) {
    const QList<ElementoItinerario> fuente = itinerario(store, de);
    QMap<QString, QString> nuevos;
    for (const ElementoItinerario& e : fuente)
        nuevos.insert(e.id, store.nuevoID());
    QList<ElementoItinerario> secciones;
    QList<ElementoItinerario> resto;
    for (const ElementoItinerario& e : fuente) {
        ElementoItinerario copia = e;
        copia.id = nuevos.value(e.id);
        copia.fechaInstancia = a.fechaInstancia();
        copia.padreID = e.padreID && nuevos.contains(*e.padreID)
                            ? std::optional<QString>(nuevos.value(*e.padreID))
                            : std::nullopt;
        (e.tipo == Tipo::seccion ? secciones : resto).append(copia);
    }
    if (fuente.isEmpty()) return;
    guardar(store, secciones + resto);
}

QCoro::Task<ArchivoSubido> subirArchivo(Store& store, QUrl local, QString elemento) {
    if (store.esDemo()) throw ErrorMusic(QStringLiteral("Sin servidor (modo demostración)."));
    const QString camino = local.toLocalFile();
    const auto pesado = [] {
        return ErrorMusic(
            QStringLiteral("El archivo pesa más de 50 MB. Prueba con uno más ligero."));
    };
    QFile archivo(camino);
    if (!archivo.open(QIODevice::ReadOnly))
        throw ErrorMusic(QStringLiteral("No se pudo leer el archivo. ") + archivo.errorString());
    // Checked before reading, so a huge file never reaches memory, and after, for a file that
    // grew meanwhile: at most one byte over the limit is ever read.
    if (QFileInfo(archivo).size() > limiteArchivo) throw pesado();
    const QByteArray datos = archivo.read(limiteArchivo + 1);
    if (archivo.error() != QFileDevice::NoError)
        throw ErrorMusic(QStringLiteral("No se pudo leer el archivo. ") + archivo.errorString());
    if (datos.size() > limiteArchivo) throw pesado();
    archivo.close();

    const QString nombre = QFileInfo(camino).fileName();
    const QMimeType mime = QMimeDatabase().mimeTypeForFile(nombre, QMimeDatabase::MatchExtension);
    const QString tipo = mime.isValid() && !mime.isDefault()
                             ? mime.name()
                             : QStringLiteral("application/octet-stream");
    const std::shared_ptr<Servidor> servidor = store.servidorCompartido();
    const QString iglesia = store.datos().iglesia.id;
    const QString ruta = co_await servidor->subirArchivo(datos, nombre, tipo, iglesia, elemento);
    co_return ArchivoSubido{ruta, nombre};
}

void quitarArchivoSiSobra(Store& store, const std::optional<QString>& ruta) {
    if (!ruta || store.esDemo() || enUso(store, *ruta)) return;
    quitar(store.servidorCompartido(), *ruta);
}

QCoro::Task<std::optional<QUrl>> enlaceArchivo(Store& store, QString ruta) {
    if (store.esDemo()) co_return std::nullopt;
    const std::shared_ptr<Servidor> servidor = store.servidorCompartido();
    QPointer<Store> tienda(&store);
    std::optional<QUrl> enlace;
    try {
        enlace = co_await servidor->enlaceArchivo(ruta);
    } catch (const std::exception&) {
        if (tienda) tienda->setError(QStringLiteral("No se pudo abrir el archivo."));
    }
    co_return enlace;
}
