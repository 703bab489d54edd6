#include "MusicUI/personas/FormPersona.h"

#include "MusicCore/Texto.h"
#include "MusicStore/Consultas.h"
#include "MusicStore/Personas.h"
#include "MusicStore/Store.h"
#include "MusicUI/componentes/Componentes.h"
#include "MusicUI/componentes/Estilo.h"
#include "MusicUI/componentes/Etiquetas.h"
#include "MusicUI/componentes/Formato.h"
#include "MusicUI/componentes/Formularios.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

FormPersona::FormPersona(Store& store, const Miembro& miembro, bool nueva, QWidget* padre)
    : HojaFormulario(nueva ? QStringLiteral("Agregar persona") : QStringLiteral("Editar persona"),
                     nueva ? QStringLiteral("Agregar") : QStringLiteral("Guardar"), padre)
    , store_(store)
    , m_(miembro)
    , nueva_(nueva)
    , correoAlAbrir_(correoLimpio(miembro.correo)) {
    setObjectName(QStringLiteral("formPersona"));
    datos_ = agregarSeccion();
    nombre_ = new CampoTexto(QStringLiteral("Nombre"), m_.nombre, QString());
    nombre_->setObjectName(QStringLiteral("nombre"));
    datos_->agregar(nombre_);
    correo_ =
        new CampoTexto(QStringLiteral("Correo"), m_.correo, QStringLiteral("nombre@ejemplo.com"));
    correo_->setObjectName(QStringLiteral("correo"));
    correo_->campo()->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    datos_->agregar(correo_);
    telefono_ = new CampoTexto(QStringLiteral("Teléfono"), m_.telefono, QString());
    telefono_->setObjectName(QStringLiteral("telefono"));
    telefono_->campo()->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    datos_->agregar(telefono_);
    connect(nombre_, &CampoTexto::editado, this, [this](const QString& t) {
        m_.nombre = t;
        actualizar();
    });
    connect(correo_, &CampoTexto::editado, this, [this](const QString& t) {
        m_.correo = t;
        actualizar();
    });
    connect(telefono_, &CampoTexto::editado, this, [this](const QString& t) { m_.telefono = t; });

    if (puedeOrganizar(store_)) {
        permisos_ = agregarSeccion(QStringLiteral("Permisos"));
        rol_ = new QComboBox;
        rol_->setObjectName(QStringLiteral("rol"));
        rol_->setAccessibleName(QStringLiteral("Rol en la app"));
        for (const RolApp r : todosLosCasos<RolApp>())
            rol_->addItem(nombre(r), crudo(r));
        rol_->setCurrentIndex(rol_->findData(crudo(m_.rol)));
        rol_->setEnabled(nueva_ ? !esYo() : esAdmin(store_) && !esYo());
        permisos_->agregar(QStringLiteral("Rol en la app"), rol_);
        connect(rol_, &QComboBox::activated, this, [this](int i) {
            if (const auto r = desdeCrudo<RolApp>(rol_->itemData(i).toString())) m_.rol = *r;
            actualizar();
        });
        if (!nueva_ && !esYo() && m_.estado != Miembro::Estado::pendiente) {
            activa_ = new QCheckBox(QStringLiteral("Activa"));
            activa_->setObjectName(QStringLiteral("activa"));
            activa_->setChecked(m_.estado == Miembro::Estado::activo);
            activa_->setEnabled(!(m_.rol == RolApp::admin && !esAdmin(store_)));
            permisos_->agregar(activa_);
            connect(activa_, &QCheckBox::toggled, this, [this](bool si) {
                m_.estado = si ? Miembro::Estado::activo : Miembro::Estado::inactivo;
            });
        }
    }

    if (nueva_) {
        auto* seccion = agregarSeccion(QStringLiteral("Equipos y roles"));
        auto* caja = new QWidget;
        caja->setObjectName(QStringLiteral("equiposYRoles"));
        auto* filas = new QVBoxLayout(caja);
        filas->setContentsMargins(0, 0, 0, 0);
        filas->setSpacing(0);
        for (const Equipo& e : store_.datos().equipos) {
            const QString id = e.id;
            auto* fila = new FilaEleccion(
                false, [this, id] { alternarEquipo(id); }, new IconoEquipo(e, 22), e.nombre, caja);
            fila->setObjectName(QStringLiteral("equipo-") + id);
            fila->setAccessibleName(e.nombre);
            filas->addWidget(fila);
            filasEquipos_.append(fila);
            for (const RolEquipo& r : store_.datos().roles) {
                if (r.equipoID != id) continue;
                auto* nombreRol = etiquetaAjustada(r.nombre);
                nombreRol->setContentsMargins(30, 0, 0, 0);
                const QString rid = r.id;
                auto* filaRol = new FilaEleccion(
                    false, [this, rid] { alternarRol(rid); }, nombreRol, caja);
                filaRol->setObjectName(QStringLiteral("rol-") + rid);
                filaRol->setAccessibleName(r.nombre);
                filaRol->hide();
                filas->addWidget(filaRol);
                filasRoles_.append({id, filaRol});
            }
        }
        seccion->agregar(caja);
    }

    if (!nueva_ && esAdmin(store_) && !esYo()) {
        auto* seccion = agregarSeccion();
        quitar_ = new QPushButton(QStringLiteral("Quitar de la iglesia"));
        quitar_->setObjectName(QStringLiteral("quitar"));
        quitar_->setAutoDefault(false);
        quitar_->setFlat(true);
        Estilo::colorearDestructivo(quitar_);
        seccion->agregar(quitar_);
        seccion->setPie(QStringLiteral("Se borran también sus asignaciones. Si solo dejó de servir "
                                       "por un tiempo, mejor márcala como inactiva."));
        connect(quitar_, &QPushButton::clicked, this, &FormPersona::preguntarQuitar);
    }

    setAlGuardar([this] { guardar(); });
    nombre_->campo()->setFocus();
    actualizar();
}

QString FormPersona::correoLimpio(const QString& correo) {
    return recortarEspacios(correo).toLower();
}

bool FormPersona::esYo() const {
    return m_.id == store_.datos().yo;
}

QList<RolApp> FormPersona::rolesPosibles() const {
    if (esAdmin(store_)) {
        const auto todos = todosLosCasos<RolApp>();
        return QList<RolApp>(todos.begin(), todos.end());
    }
    return {RolApp::colaborador, RolApp::lider};
}

std::optional<Miembro> FormPersona::duplicado() const {
    // The address decides who the person's account is: one person per address in a church.
    const QString correo = correoLimpio(m_.correo);
    if (correo.isEmpty() || (!nueva_ && correo == correoAlAbrir_)) return std::nullopt;
    for (const Miembro& otro : store_.datos().miembros)
        if (otro.id != m_.id && correoLimpio(otro.correo) == correo) return otro;
    return std::nullopt;
}

bool FormPersona::invitara() const {
    return nueva_ && esCorreo(correoLimpio(m_.correo)) && store_.datos().iglesia.correosActivos;
}

FilaEleccion* FormPersona::filaEquipo(const QString& equipo) const {
    return findChild<FilaEleccion*>(QStringLiteral("equipo-") + equipo);
}

FilaEleccion* FormPersona::filaRol(const QString& rol) const {
    return findChild<FilaEleccion*>(QStringLiteral("rol-") + rol);
}

void FormPersona::alternarEquipo(const QString& equipo) {
    const bool elegido = !equipos_.contains(equipo);
    if (elegido) {
        equipos_.insert(equipo);
    } else {
        equipos_.remove(equipo);
        // Its roles go with it, so roles only ever belong to chosen teams.
        for (const auto& [deEquipo, fila] : filasRoles_)
            if (deEquipo == equipo) roles_.remove(fila->objectName().mid(4));
    }
    actualizar();
}

void FormPersona::alternarRol(const QString& rol) {
    if (!roles_.remove(rol)) roles_.insert(rol);
    actualizar();
}

void FormPersona::preguntarQuitar() {
    if (confirmacion_) return;
    const Pregunta p =
        preguntarDestructivo(this, QStringLiteral("confirmarQuitar"),
                             QStringLiteral("¿Quitar a ") + m_.nombre + QStringLiteral(" de ") +
                                 store_.datos().iglesia.nombre + QStringLiteral("?"),
                             QStringLiteral("Quitar"));
    confirmacion_ = p.caja;
    p.si->setObjectName(QStringLiteral("quitarSi"));
    p.no->setObjectName(QStringLiteral("quitarNo"));
    connect(p.si, &QPushButton::clicked, this, [this] {
        quitarPersona(store_, m_);
        // Closed after the confirmation has gone: this is still inside its button's signal.
        QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
    });
    confirmacion_->open();
}

void FormPersona::guardar() {
    const bool invitar = invitara();
    m_.nombre = recortarEspacios(m_.nombre);
    m_.correo = correoLimpio(m_.correo);
    if (!nueva_) {
        guardarPersona(store_, m_);
        return;
    }
    if (!rolesPosibles().contains(m_.rol)) m_.rol = RolApp::colaborador;
    // Teams in the church's order, roles in the role list's: the same data always send alike.
    QStringList equipos, roles;
    for (const Equipo& e : store_.datos().equipos)
        if (equipos_.contains(e.id)) equipos.append(e.id);
    for (const RolEquipo& r : store_.datos().roles)
        if (roles_.contains(r.id)) roles.append(r.id);
    crear(store_, m_, equipos, roles, invitar);
}

void FormPersona::actualizar() {
    const QString correo = correoLimpio(m_.correo);
    const bool valido = correo.isEmpty() || esCorreo(correo);
    const std::optional<Miembro> otro = duplicado();
    setPuedeGuardar(!recortarEspacios(m_.nombre).isEmpty() && valido && !otro);
    if (nueva_)
        botonGuardar()->setText(invitara() ? QStringLiteral("Enviar invitación")
                                           : QStringLiteral("Agregar"));
    const bool activos = store_.datos().iglesia.correosActivos;
    QString pie;
    if (otro)
        pie =
            QStringLiteral("Ya hay una persona con ese correo: ") + otro->nombre + QLatin1Char('.');
    else if (nueva_ && !activos)
        pie = QStringLiteral("Los correos de la iglesia están apagados: se agrega sin mandar "
                             "invitación.");
    else if (nueva_ && esCorreo(correo))
        pie = QStringLiteral(
            "Le llega un correo para crear su cuenta. Desde ahora puedes asignarla.");
    else if (nueva_)
        pie = QStringLiteral("Con su correo, le llega la invitación para crear su cuenta. Sin "
                             "correo, solo queda en Personas.");
    datos_->setPie(pie);

    if (permisos_) {
        QString texto = QStringLiteral(
            "Colaborador: ve y confirma. Líder: además arma el orden del servicio. Organizador: "
            "crea eventos, equipos y personas. Admin: todo, incluidos los permisos.");
        if (nueva_ && !rolesPosibles().contains(m_.rol))
            texto += QStringLiteral(" Solo un admin puede dar ese rol.");
        if (!nueva_ && !esAdmin(store_)) texto += QStringLiteral(" Solo un admin cambia el rol.");
        permisos_->setPie(texto);
    }
    for (FilaEleccion* fila : filasEquipos_)
        fila->setElegido(equipos_.contains(fila->objectName().mid(7)));
    for (const auto& [equipo, fila] : filasRoles_) {
        fila->setVisible(equipos_.contains(equipo));
        fila->setElegido(roles_.contains(fila->objectName().mid(4)));
    }
}
