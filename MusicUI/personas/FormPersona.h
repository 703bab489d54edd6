#pragma once

#include "MusicCore/Miembro.h"
#include "MusicUI/componentes/Formularios.h"

#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QSet>
#include <QStringList>

class CampoTexto;
class QCheckBox;
class QComboBox;
class Store;

// The sheet that adds a person by hand or edits one: name, e-mail and phone; for organizers
// and admins the app role and, for an existing person, whether they are active; for a new
// person the teams and team roles they start with. A new person with a valid address is
// invited by e-mail while the church's e-mails are on. Admins remove another person from here,
// after a confirmation. Works on its own copy; an invalid entry only disables saving.
class FormPersona : public HojaFormulario {
    Q_OBJECT
public:
    FormPersona(Store& store, const Miembro& miembro, bool nueva, QWidget* padre);

    const Miembro& miembro() const { return m_; }
    bool nueva() const { return nueva_; }

    // The address as it is saved: spaces and tabs trimmed, lower case.
    static QString correoLimpio(const QString& correo);
    // The roles the signed-in member may give.
    QList<RolApp> rolesPosibles() const;
    // Another member already using the address (new people only).
    std::optional<Miembro> duplicado() const;
    bool invitara() const;

    CampoTexto* campoNombre() const { return nombre_; }
    CampoTexto* campoCorreo() const { return correo_; }
    CampoTexto* campoTelefono() const { return telefono_; }
    SeccionFormulario* seccionDatos() const { return datos_; }
    SeccionFormulario* seccionPermisos() const { return permisos_; } // nullptr below organizer
    QComboBox* selectorRol() const { return rol_; }
    QCheckBox* interruptorActiva() const { return activa_; } // nullptr when not offered
    // The team rows and, under each chosen team, its roles' rows (new people only).
    FilaEleccion* filaEquipo(const QString& equipo) const;
    FilaEleccion* filaRol(const QString& rol) const;
    QPushButton* botonQuitar() const { return quitar_; } // nullptr when not offered
    QMessageBox* confirmacion() const { return confirmacion_; }
    const QSet<QString>& equiposElegidos() const { return equipos_; }
    const QSet<QString>& rolesElegidos() const { return roles_; }

private:
    bool esYo() const;
    void alternarEquipo(const QString& equipo);
    void alternarRol(const QString& rol);
    void preguntarQuitar();
    void guardar();
    void actualizar();

    Store& store_;
    Miembro m_;
    bool nueva_;
    // The address as the sheet opened: a copy already stored does not stop other edits.
    QString correoAlAbrir_;
    QSet<QString> equipos_;
    QSet<QString> roles_;
    SeccionFormulario* datos_;
    CampoTexto* nombre_;
    CampoTexto* correo_;
    CampoTexto* telefono_;
    SeccionFormulario* permisos_ = nullptr;
    QComboBox* rol_ = nullptr;
    QCheckBox* activa_ = nullptr;
    QList<FilaEleccion*> filasEquipos_;
    QList<std::pair<QString, FilaEleccion*>> filasRoles_; // team id, row
    QPushButton* quitar_ = nullptr;
    QPointer<QMessageBox> confirmacion_;
};
