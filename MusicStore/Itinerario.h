#pragma once

#include "MusicCore/ElementoItinerario.h"
#include "MusicCore/Instancia.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <optional>

class Store;

// A date's order of service: reading it in order, new items, saving, deleting, moving and
// dropping items, copying an earlier date's order; and the items' attached files.

// The date's items by `orden`; equal ones keep their list order.
QList<ElementoItinerario> itinerario(const Store& store, const Instancia& instancia);
// The date's top-level items by `orden`, each followed by its contents; items whose parent is
// not a top-level item of the date are left out. Shared by drag and drop and the editor.
QList<ElementoItinerario> ordenVisible(const Store& store, const Instancia& instancia);
// A blank item at the end of the date's order; a section always goes to the top level.
// Nothing is stored.
ElementoItinerario nuevoElemento(const Store& store, ElementoItinerario::Tipo tipo,
                                 const Instancia& instancia,
                                 std::optional<QString> dentroDe = std::nullopt);
// Replaces or appends each item and sends them in one write. An attachment an item no longer
// has is removed once that write succeeded and no item refers to it any more.
void guardar(Store& store, const QList<ElementoItinerario>& elementos);
void guardar(Store& store, const ElementoItinerario& elemento);
// Deletes the item and, for a section, its contents, in one write; their attachments that no
// item uses any more are removed once that write succeeded.
void borrar(Store& store, const ElementoItinerario& elemento);
// The items sharing the item's date and parent, itself included, by `orden`.
QList<ElementoItinerario> hermanos(const Store& store, const ElementoItinerario& elemento);
// Whether the item can move `paso` places (-1 up, +1 down) among its siblings.
bool puedeMover(const Store& store, const ElementoItinerario& elemento, int paso);
// Swaps the item with the sibling `paso` places away; a tie is broken by paso × 0.001.
void mover(Store& store, const ElementoItinerario& elemento, int paso);
// Drops the dragged item on the target: into a section when dropped on its header, else
// before or after the target in the target's list, which is then numbered 1..n. Only the
// items whose place changed are sent.
void colocar(Store& store, const QString& arrastrado, const QString& sobre);
// The latest earlier date of the same event with an order of service.
std::optional<Instancia> fechaConItinerarioAnterior(const Store& store, const Instancia& instancia);
// Adds copies of the source date's items to the target date (new ids, sections sent first);
// the copies share the source's attached files.
void copiarItinerario(Store& store, const Instancia& de, const Instancia& a);

// Attachments.
inline constexpr qint64 limiteArchivo = 52'428'800;
struct ArchivoSubido {
    QString ruta;
    QString nombre;
};
// Uploads a local file for the item. ErrorMusic: "Sin servidor (modo demostración)." in demo
// mode, the read failure, "El archivo pesa más de 50 MB. Prueba con uno más ligero." above
// the limit (checked before reading and again after), or the gateway's message.
QCoro::Task<ArchivoSubido> subirArchivo(Store& store, QUrl local, QString elemento);
// Removes the stored file, in a task of its own, when no item refers to it; never fails.
void quitarArchivoSiSobra(Store& store, const std::optional<QString>& ruta);
// A signed link (one hour) to the stored file, asked anew on every call; none in demo mode.
// A failure becomes the store's error "No se pudo abrir el archivo.". Never throws.
QCoro::Task<std::optional<QUrl>> enlaceArchivo(Store& store, QString ruta);
