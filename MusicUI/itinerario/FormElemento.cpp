#include "MusicUI/itinerario/FormElemento.h"

#include "MusicCore/Acordes.h"
#include "MusicCore/Texto.h"
#include "MusicStore/Consultas.h"
#include "MusicStore/Itinerario.h"
#include "MusicStore/Store.h"
#include "MusicUI/canciones/Biblioteca.h"
#include "MusicUI/canciones/FormCancion.h"
#include "MusicUI/componentes/CampoLineas.h"
#include "MusicUI/componentes/CapaDeItems.h"
#include "MusicUI/componentes/Componentes.h"
#include "MusicUI/componentes/Estilo.h"
#include "MusicUI/componentes/Etiquetas.h"
#include "MusicUI/componentes/FilaPulsable.h"
#include "MusicUI/componentes/Formato.h"
#include "MusicUI/componentes/Formularios.h"
#include "MusicUI/componentes/Iconos.h"
#include "MusicUI/componentes/ListaExacta.h"
#include "MusicUI/componentes/ResultadosDeBusqueda.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace {

using Tipo = ElementoItinerario::Tipo;

constexpr int kCantantes = 40;

QComboBox* nuevaLista(const QString& nombre, const QString& titulo) {
    auto* lista = new ListaExacta;
    lista->setObjectName(nombre);
    lista->setAccessibleName(titulo);
    lista->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    lista->setMaximumWidth(320);
    return lista;
}

// Fills a choice list with (text, value) entries, shown literally, and selects `actual`. A stored
// value that is no entry shows as one more entry that cannot be picked again, and stays until the
// user chooses another.
void llenar(QComboBox* lista, const QList<std::pair<QString, QString>>& entradas,
            const QString& actual, const QString& fuera) {
    const QSignalBlocker bloqueo(lista);
    lista->clear();
    for (const auto& [texto, valor] : entradas)
        lista->addItem(texto, valor);
    int i = lista->findData(actual);
    if (i < 0) {
        lista->addItem(fuera, actual);
        i = lista->count() - 1;
        if (auto* modelo = qobject_cast<QStandardItemModel*>(lista->model()))
            modelo->item(i)->setEnabled(false);
    }
    lista->setCurrentIndex(i);
}

QWidget* tituloYArtista(const Cancion& c, QFont::Weight peso, QWidget* padre) {
    auto* w = new QWidget(padre);
    auto* columna = new QVBoxLayout(w);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(1);
    QLabel* titulo = etiquetaAjustada(c.titulo, w);
    titulo->setObjectName(QStringLiteral("tituloCancion"));
    titulo->setFont(Estilo::fuente(Estilo::Texto::body, peso));
    columna->addWidget(titulo);
    if (!c.artista.isEmpty()) {
        QLabel* artista = etiquetaAjustada(c.artista, w);
        artista->setFont(Estilo::fuente(Estilo::Texto::subheadline));
        Estilo::colorear(artista, Estilo::Nivel::secundario);
        columna->addWidget(artista);
    }
    return w;
}

} // namespace

QString FormElemento::tituloPara(Tipo tipo, bool nuevo) {
    return (nuevo ? QStringLiteral("Agregar ") : QStringLiteral("Editar ")) +
           nombre(tipo).toLower();
}

QList<Miembro> FormElemento::personas(const Store& store, const Instancia& instancia) {
    QSet<QString> deEquipos;
    for (const Integrante& i : store.datos().integrantes)
        if (instancia.evento.equipoIDs.contains(i.equipoID)) deEquipos.insert(i.miembroID);
    QList<Miembro> primero;
    QList<Miembro> resto;
    for (const Miembro& m : store.datos().miembros) {
        if (m.estado != Miembro::Estado::activo) continue;
        (deEquipos.contains(m.id) ? primero : resto).append(m);
    }
    return primero + resto;
}

QList<Cancion> FormElemento::cancionesPara(const QList<Cancion>& biblioteca,
                                           const QString& buscar) {
    // No trimming: a search of spaces only is a search.
    const qsizetype maximo = buscar.isEmpty() ? 6 : 12;
    const QString buscada = plegarBusqueda(buscar);
    QList<Cancion> r;
    for (const Cancion& c : biblioteca) {
        if (r.size() == maximo) break;
        if (!c.activa) continue;
        if (buscar.isEmpty() || plegarBusqueda(c.titulo).contains(buscada) ||
            plegarBusqueda(c.artista).contains(buscada))
            r.append(c);
    }
    return r;
}

bool FormElemento::valido(const ElementoItinerario& e) {
    if (e.tipo == Tipo::cancion) return e.cancionID.has_value();
    return !recortarEspacios(e.titulo).isEmpty();
}

FormElemento::FormElemento(Store& store, const ElementoItinerario& elemento, bool nuevo,
                           const Instancia& instancia, QWidget* padre)
    : HojaFormulario(tituloPara(elemento.tipo, nuevo),
                     nuevo ? QStringLiteral("Agregar") : QStringLiteral("Guardar"), padre)
    , store_(store)
    , el_(elemento)
    , nuevo_(nuevo)
    , instancia_(instancia)
    , rutaOriginal_(elemento.archivoRuta)
    , duracion_(elemento.duracionMin ? QString::number(*elemento.duracionMin) : QString())
    , subidas_(std::make_shared<SubidasFormulario>()) {
    setObjectName(QStringLiteral("formElemento"));
    construir();
    setAlGuardar([this] { guardar(); });
    setAlCerrar([this] { irse(); });
    // Queued: the lists change while a click on one of their rows is still running.
    connect(&store_, &Store::datosCambiados, this, &FormElemento::programar);
    refrescar();
}

FormElemento::~FormElemento() {
    // The frame's own closing hook would run after this object is gone.
    irse();
    setAlCerrar({});
}

void FormElemento::construir() {
    const bool esCancion = el_.tipo == Tipo::cancion;
    const bool esSeccion = el_.tipo == Tipo::seccion;

    // 1. The song and its key, or the title.
    if (esCancion) {
        SeccionFormulario* bloque = agregarSeccion(QStringLiteral("Canción"));
        bloqueCancion_ = new QWidget;
        auto* columna = new QVBoxLayout(bloqueCancion_);
        columna->setContentsMargins(0, 6, 0, 6);
        columna->setSpacing(4);
        buscarCampo_ = new QLineEdit(bloqueCancion_);
        buscarCampo_->setObjectName(QStringLiteral("buscar"));
        buscarCampo_->setPlaceholderText(QStringLiteral("Buscar en la biblioteca"));
        buscarCampo_->setAccessibleName(QStringLiteral("Buscar en la biblioteca"));
        buscarCampo_->setClearButtonEnabled(true);
        columna->addWidget(buscarCampo_);
        auto* resultados = new QWidget(bloqueCancion_);
        resultados->setObjectName(QStringLiteral("resultados"));
        filasCancion_ = new QVBoxLayout(resultados);
        filasCancion_->setContentsMargins(0, 0, 0, 0);
        filasCancion_->setSpacing(0);
        columna->addWidget(resultados);
        enlazarResultados(buscarCampo_, resultados);
        bloque->agregar(bloqueCancion_);
        connect(buscarCampo_, &QLineEdit::textEdited, this, [this](const QString& texto) {
            buscar_ = texto;
            llenarCancion();
        });

        SeccionFormulario* clave = agregarSeccion();
        tono_ = nuevaLista(QStringLiteral("tono"), QStringLiteral("Tono para este evento"));
        clave->agregar(QStringLiteral("Tono para este evento"), tono_);
        connect(tono_, &QComboBox::activated, this,
                [this](int i) { el_.tono = tono_->itemData(i).toString(); });
    } else {
        SeccionFormulario* bloque = agregarSeccion();
        titulo_ = esSeccion ? new CampoTexto(QStringLiteral("Nombre"), el_.titulo,
                                             QStringLiteral("p. ej. Alabanza"))
                            : new CampoTexto(QStringLiteral("Título"), el_.titulo, QString());
        titulo_->setObjectName(QStringLiteral("titulo"));
        bloque->agregar(titulo_);
        connect(titulo_, &CampoTexto::editado, this, [this](const QString& texto) {
            el_.titulo = texto;
            actualizarGuardar();
        });
    }

    // 2. Minutes, section and person in charge.
    SeccionFormulario* datos = agregarSeccion();
    datos_ = datos;
    duracionCampo_ = new CampoNumero(QStringLiteral("Duración (minutos)"), duracion_);
    duracionCampo_->setObjectName(QStringLiteral("duracion"));
    datos->agregar(duracionCampo_);
    connect(duracionCampo_, &CampoTexto::editado, this,
            [this](const QString& texto) { duracion_ = texto; });
    // Shown while the date has sections (llenarListas follows them).
    if (!esSeccion) {
        dentroDe_ = nuevaLista(QStringLiteral("dentroDe"), QStringLiteral("Dentro de"));
        filaDentroDe_ = datos->agregar(QStringLiteral("Dentro de"), dentroDe_);
        connect(dentroDe_, &QComboBox::activated, this, [this](int i) {
            const QString id = dentroDe_->itemData(i).toString();
            el_.padreID = id.isEmpty() ? std::nullopt : std::optional<QString>(id);
        });
    }
    responsable_ = nuevaLista(QStringLiteral("responsable"), QStringLiteral("Responsable"));
    datos->agregar(QStringLiteral("Responsable"), responsable_);
    connect(responsable_, &QComboBox::activated, this, [this](int i) {
        const QString id = responsable_->itemData(i).toString();
        el_.responsableID = id.isEmpty() ? std::nullopt : std::optional<QString>(id);
    });

    // 3. Singers.
    if (esCancion) {
        cantantes_ = agregarSeccion(QStringLiteral("Cantantes"));
        cajaCantantes_ = new QWidget;
        cajaCantantes_->setObjectName(QStringLiteral("cantantes"));
        auto* filas = new QVBoxLayout(cajaCantantes_);
        filas->setContentsMargins(0, 0, 0, 0);
        filas->setSpacing(0);
        cantantes_->agregar(cajaCantantes_);
    }

    // 4. Notes.
    SeccionFormulario* seccionNotas = agregarSeccion(QStringLiteral("Notas"));
    notas_ = new CampoLineas(2, 5);
    notas_->setObjectName(QStringLiteral("notas"));
    notas_->setPlaceholderText(QStringLiteral("Indicaciones para el equipo"));
    notas_->setAccessibleName(QStringLiteral("Indicaciones para el equipo"));
    notas_->setPlainText(el_.notas);
    seccionNotas->agregar(notas_);
    connect(notas_, &CampoLineas::textChanged, this, [this] { el_.notas = notas_->toPlainText(); });

    // 5. The attachment.
    if (!esSeccion) {
        archivo_ = new SeccionArchivo(store_, subidas_);
        archivo_->setElemento(el_);
        agregarBloque(archivo_);
        connect(archivo_, &SeccionArchivo::cambiado, this,
                [this](std::optional<QString> ruta, std::optional<QString> nombre) {
                    el_.archivoRuta = std::move(ruta);
                    el_.archivoNombre = std::move(nombre);
                });
        connect(archivo_, &SeccionArchivo::subiendoCambiado, this, [this](bool subiendo) {
            subiendo_ = subiendo;
            actualizarGuardar();
        });
    }

    // 6. Removal of an existing item.
    if (!nuevo_) {
        SeccionFormulario* fin = agregarSeccion();
        auto* borrar = new QPushButton(esSeccion ? QStringLiteral("Borrar sección y su contenido")
                                                 : QStringLiteral("Quitar del itinerario"));
        borrar->setObjectName(QStringLiteral("borrar"));
        borrar->setAutoDefault(false);
        borrar->setFlat(true);
        Estilo::colorearDestructivo(borrar);
        fin->agregar(borrar);
        connect(borrar, &QPushButton::clicked, this, &FormElemento::preguntarBorrar);
    }
}

void FormElemento::programar() {
    refresco_.pedir();
}

void FormElemento::refrescar() {
    if (el_.tipo == Tipo::cancion) {
        llenarCancion();
        llenarCantantes();
        ordenarCampos();
    }
    llenarListas();
    actualizarGuardar();
}

void FormElemento::llenarCancion() {
    vaciarCapa(filasCancion_);
    const std::optional<Cancion> elegida = cancion(store_, el_.cancionID);
    buscarCampo_->setVisible(!elegida);
    if (elegida) {
        auto* fila = new QWidget;
        fila->setObjectName(QStringLiteral("cancionElegida"));
        auto* linea = new QHBoxLayout(fila);
        linea->setContentsMargins(0, 4, 0, 4);
        linea->setSpacing(10);
        auto* nota = new QLabel(fila);
        nota->setPixmap(
            pixmapSimbolo(QStringLiteral("music.note"), 18, colorVelkaro(), devicePixelRatioF()));
        linea->addWidget(nota);
        linea->addWidget(tituloYArtista(*elegida, QFont::Medium, fila), 1);
        auto* cambiar = new QPushButton(QStringLiteral("Cambiar"), fila);
        cambiar->setObjectName(QStringLiteral("cambiarCancion"));
        cambiar->setAutoDefault(false);
        linea->addWidget(cambiar);
        // Only the song goes: the key and the search stay as they are.
        connect(cambiar, &QPushButton::clicked, this, [this] {
            el_.cancionID.reset();
            programar();
        });
        filasCancion_->addWidget(fila);
    } else {
        for (const Cancion& c : cancionesPara(store_.datos().canciones, buscar_)) {
            auto* fila = new FilaPulsable;
            fila->setObjectName(QStringLiteral("cancion-") + c.id);
            auto* linea = new QHBoxLayout(fila);
            linea->setContentsMargins(6, 5, 6, 5);
            linea->addWidget(tituloYArtista(c, QFont::Normal, fila), 1);
            linea->addWidget(new Tono(c.tono, fila));
            const QString id = c.id;
            const QString tono = c.tono;
            fila->setAlPulsar([this, id, tono] {
                el_.cancionID = id;
                el_.tono = tono;
                buscar_.clear();
                buscarCampo_->clear();
                // On to the key, the one thing left to choose: Return there adds the song.
                tono_->setFocus(Qt::OtherFocusReason);
                // The row is still in its click: the list is rebuilt afterwards.
                programar();
            });
            filasCancion_->addWidget(fila);
        }
    }
    // The key list follows the song: choosing one puts its key in.
    QList<std::pair<QString, QString>> tonos{{QStringLiteral("Original"), QString()}};
    bool entre = el_.tono.isEmpty();
    for (QStringView t : Acordes::tonos) {
        tonos.append({t.toString(), t.toString()});
        entre = entre || t == el_.tono;
    }
    // A key outside the twelve (a minor key) is listed too, and stays chosen.
    if (!entre) tonos.append({el_.tono, el_.tono});
    llenar(tono_, tonos, el_.tono, el_.tono);
}

void FormElemento::llenarCantantes() {
    vaciarCapa(cajaCantantes_->layout());
    const QList<Miembro> todos = personas(store_, instancia_);
    for (qsizetype i = 0; i < std::min<qsizetype>(todos.size(), kCantantes); ++i) {
        const Miembro& m = todos[i];
        const QString id = m.id;
        auto* fila = new FilaEleccion(
            el_.cantantes.contains(id), [this, id] { alternarCantante(id); }, new Avatar(m, 22),
            m.nombre);
        fila->setObjectName(QStringLiteral("cantante-") + id);
        cajaCantantes_->layout()->addWidget(fila);
    }
}

void FormElemento::alternarCantante(const QString& id) {
    // Removing takes the first occurrence; adding goes last, so the order of choice stays.
    if (!el_.cantantes.removeOne(id)) el_.cantantes.append(id);
    if (auto* fila = cajaCantantes_->findChild<FilaEleccion*>(QStringLiteral("cantante-") + id))
        fila->setElegido(el_.cantantes.contains(id));
}

void FormElemento::llenarListas() {
    const QList<Miembro> gente = personas(store_, instancia_);
    QList<std::pair<QString, QString>> responsables{{QStringLiteral("Nadie"), QString()}};
    for (const Miembro& m : gente)
        responsables.append({m.nombre, m.id});
    const std::optional<Miembro> actual = miembro(store_, el_.responsableID);
    llenar(responsable_, responsables, el_.responsableID.value_or(QString()),
           actual ? actual->nombre : QStringLiteral("Otra persona"));
    if (dentroDe_) {
        QList<std::pair<QString, QString>> secciones{
            {QStringLiteral("Ninguna sección"), QString()}};
        for (const ElementoItinerario& e : itinerario(store_, instancia_))
            if (e.tipo == Tipo::seccion && e.id != el_.id) secciones.append({e.titulo, e.id});
        llenar(dentroDe_, secciones, el_.padreID.value_or(QString()),
               QStringLiteral("Sección que ya no está"));
        datos_->setFilaVisible(filaDentroDe_, secciones.size() > 1);
    }
}

void FormElemento::actualizarGuardar() {
    setPuedeGuardar(valido(el_) && !subiendo_);
}

void FormElemento::guardar() {
    el_.titulo = recortarEspacios(el_.titulo);
    // A whole number with an optional sign, as the song form reads its tempo.
    el_.duracionMin = FormCancion::leerBpm(duracion_);
    if (el_.tipo == Tipo::cancion) {
        const std::optional<Cancion> c = cancion(store_, el_.cancionID);
        if (c && c->tono == el_.tono) el_.tono.clear();
    }
    if (el_.tipo == Tipo::seccion) el_.padreID.reset();
    // The store removes the attachment this item had before once the write has succeeded and
    // nothing refers to it any more: a failed save never leaves the item on a deleted file.
    ::guardar(store_, el_);
    guardado_ = true;
    // Uploads of this opening that the item does not keep were never saved anywhere.
    for (const QString& ruta : subidas_->rutas)
        if (ruta != el_.archivoRuta) quitarArchivoSiSobra(store_, ruta);
}

void FormElemento::irse() {
    if (ido_) return;
    ido_ = true;
    subidas_->cerrado = true;
    if (guardado_) return;
    for (const QString& ruta : subidas_->rutas)
        quitarArchivoSiSobra(store_, ruta);
}

void FormElemento::preguntarBorrar() {
    if (nuevo_ || pregunta_) return;
    const Pregunta p =
        preguntarDestructivo(this, QStringLiteral("preguntaBorrar"),
                             QStringLiteral("¿Quitar del itinerario?"), QStringLiteral("Quitar"));
    pregunta_ = p.caja;
    QPushButton* quitar = p.si;
    quitar->setObjectName(QStringLiteral("confirmarQuitar"));
    connect(quitar, &QPushButton::clicked, this, [this] {
        borrar(store_, el_);
        // Closed after the dialog's own click has ended.
        QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
    });
    pregunta_->open();
}
