/*
 * Builds the sheet that edits a private copy of a role, r_, and writes it to the store on saving
 * or deletes it there. The name and the combinable roles go into r_ as they change, followed by
 * actualizar(), which refreshes the save button and the row marks. The maximum is kept as typed
 * text and turned into a number by leerMaximo() when guardar() runs.
 */
#include "MusicUI/equipos/FormRol.h"

#include "MusicCore/Texto.h"
#include "MusicStore/Equipos.h"
#include "MusicStore/Store.h"
#include "MusicUI/componentes/Estilo.h"

#include <QLineEdit>
#include <QPushButton>

#include <limits>

FormRol::FormRol(Store& store, const RolEquipo& rol, bool nuevo, QWidget* padre)
    : HojaFormulario(nuevo ? QStringLiteral("Nuevo rol") : QStringLiteral("Editar rol"),
                     nuevo ? QStringLiteral("Crear") : QStringLiteral("Guardar"), padre)
    , store_(store)
    , r_(rol)
    , nuevo_(nuevo)
    , textoMaximo_(rol.maximo ? QString::number(*rol.maximo) : QString()) {
    setObjectName(QStringLiteral("formRol"));
    // Raises the minimum height the base sheet has set, and never lowers it.
    setMinimumHeight(std::max(minimumHeight(), 300));

    auto* datos = agregarSeccion();
    nombre_ =
        new CampoTexto(QStringLiteral("Nombre"), r_.nombre, QStringLiteral("p. ej. Voz, Guitarra"));
    nombre_->setObjectName(QStringLiteral("nombre"));
    datos->agregar(nombre_);
    maximo_ = new CampoNumero(QStringLiteral("Máximo por evento"), textoMaximo_);
    maximo_->setObjectName(QStringLiteral("maximo"));
    datos->agregar(maximo_);
    datos->setPie(
        QStringLiteral("Déjalo vacío si no hay límite. Al asignar, avisa cuando ya se llenó."));

    // A team's first role has no other role to offer: the section keeps its header and footer,
    // and its card stays hidden while it has no row.
    auto* combinar = agregarSeccion(QStringLiteral("Se puede combinar con"));
    for (const RolEquipo& otro : rolesDe(store_, r_.equipoID)) {
        // A role is not offered as a combination with itself.
        if (otro.id == r_.id) continue;
        const QString id = otro.id;
        auto* fila = new FilaEleccion(
            r_.combinables.contains(id), [this, id] { alternar(id); }, otro.nombre);
        fila->setObjectName(QStringLiteral("combina-") + id);
        combinar->agregar(fila);
        // filas_ and idsFilas_ grow together: actualizar() pairs row i with id i, so neither may
        // be changed alone.
        filas_.append(fila);
        idsFilas_.append(id);
    }
    combinar->setPie(QStringLiteral(
        "Roles de este equipo que la misma persona puede cubrir a la vez en un evento, por "
        "ejemplo Voz y Guitarra. Al auto-asignar, solo se le dan dos roles a alguien si se "
        "pueden combinar."));

    if (!nuevo_) {
        auto* seccion = agregarSeccion();
        borrar_ = new QPushButton(QStringLiteral("Borrar rol"));
        borrar_->setObjectName(QStringLiteral("borrarRol"));
        borrar_->setAutoDefault(false);
        borrar_->setFlat(true);
        Estilo::colorearDestructivo(borrar_);
        seccion->agregar(borrar_);
        seccion->setPie(QStringLiteral(
            "Las personas pierden este rol; sus asignaciones pasadas se conservan sin rol."));
        connect(borrar_, &QPushButton::clicked, this, [this] {
            borrar(store_, r_);
            reject();
        });
    }

    connect(nombre_, &CampoTexto::editado, this, [this](const QString& texto) {
        r_.nombre = texto;
        actualizar();
    });
    // Keeps the raw text; an unreadable maximum does not block saving, it is saved as no limit.
    connect(maximo_, &CampoTexto::editado, this,
            [this](const QString& texto) { textoMaximo_ = texto; });
    setAlGuardar([this] { guardar(); });
    nombre_->campo()->setFocus();
    actualizar();
}

std::optional<qint64> FormRol::leerMaximo(const QString& texto) {
    QString digitos;
    // Drops whatever is not numeric, so "1.200" reads as 1200 and "-3" as 3. isNumber() also
    // accepts characters such as "½", which the next loop turns into no limit.
    for (const QChar c : texto)
        if (c.isNumber()) digitos += c;
    if (digitos.isEmpty()) return std::nullopt;
    for (const QChar c : digitos)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
    bool ok = false;
    const qint64 valor = digitos.toLongLong(&ok);
    // toLongLong() reports failure for more digits than 64 bits hold; the range check then rejects
    // 0 and anything from 2147483648 up.
    if (!ok || valor < 1 || valor > std::numeric_limits<qint32>::max()) return std::nullopt;
    return valor;
}

// Changes only this role's own list; nothing reaches the store until the sheet is saved.
void FormRol::alternar(const QString& otro) {
    const qsizetype i = r_.combinables.indexOf(otro);
    if (i >= 0)
        r_.combinables.removeAt(i);
    else
        r_.combinables.append(otro);
    actualizar();
}

void FormRol::actualizar() {
    setPuedeGuardar(!recortarEspacios(r_.nombre).isEmpty());
    for (qsizetype i = 0; i < filas_.size(); ++i)
        filas_.at(i)->setElegido(r_.combinables.contains(idsFilas_.at(i)));
}

// The name and maximum are normalized in r_ first, since r_ is what the store receives.
void FormRol::guardar() {
    r_.nombre = recortarEspacios(r_.nombre);
    r_.maximo = leerMaximo(textoMaximo_);
    ::guardar(store_, r_);
}
